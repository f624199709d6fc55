#pragma once

#include <clocale>
#include <string>

namespace testing_support
{
    /*  The C library's locale (setlocale (LC_ALL, ...)) for the length of a scope, as a
        host built on GTK sets the user's locale: the character classes (iswalnum,
        iswspace) then follow it. The previous locale comes back when it goes.
    */
    class ScopedCLocale
    {
    public:
        explicit ScopedCLocale (const char* name)
        {
            if (const auto* current = std::setlocale (LC_ALL, nullptr))
                previous = current;

            installed = std::setlocale (LC_ALL, name) != nullptr;
        }

        ~ScopedCLocale() { std::setlocale (LC_ALL, previous.c_str()); }

        ScopedCLocale (const ScopedCLocale&) = delete;
        ScopedCLocale& operator= (const ScopedCLocale&) = delete;

        bool active() const { return installed; }

    private:
        std::string previous = "C";
        bool installed = false;
    };
} // namespace testing_support
