#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "SkipOrFailInCi.h"

#include <clocale>
#include <cstdlib>
#include <locale>
#include <stdexcept>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
 #define MIRELLUX_TEST_HAS_LSAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
  #define MIRELLUX_TEST_HAS_LSAN 1
 #endif
#endif

#if MIRELLUX_TEST_HAS_LSAN
 #include <sanitizer/lsan_interface.h>
#endif

namespace testing_support
{
    /*  A German number locale (decimal comma, "." between thousands) compiled with
        localedef into a temporary folder and made the process's global C++ locale, as a
        host or another plug-in in the same process may do with std::locale::global. A
        named global C++ locale also becomes the C library's locale, so printf-style
        formatting writes commas too. The previous C++ and C locales, LOCPATH and the
        folder are restored or removed when it goes.
    */
    class CommaLocale
    {
    public:
        CommaLocale()
        {
            if (const auto* c = std::setlocale (LC_ALL, nullptr))
                previousCLocale = c;

            if (const auto* p = std::getenv ("LOCPATH"))
            {
                hadLocPath = true;
                previousLocPath = p;
            }

            if (! folder.createDirectory())
            {
                failure = "cannot create " + folder.getFullPathName();
                return;
            }

            juce::ChildProcess localedef;
            const auto target = folder.getChildFile ("de_DE.UTF-8");

            if (! localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                                       target.getFullPathName() }))
            {
                failure = "localedef could not be started";
                return;
            }

            const auto output = localedef.readAllProcessOutput();

            if (! target.getChildFile ("LC_NUMERIC").existsAsFile())
            {
                failure = "localedef made no de_DE locale (is the locales package installed?): " + output;
                return;
            }

            ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);

            try
            {
                // glibc's newlocale loses its copy of LOCPATH: not ours to report.
                [[maybe_unused]] const LeakCheckPause pause;
                previousGlobal = std::locale::global (std::locale ("de_DE.UTF-8"));
                installed = true;
            }
            catch (const std::runtime_error& e)
            {
                failure = juce::String ("std::locale refused the built locale: ") + e.what();
            }
        }

        ~CommaLocale()
        {
            if (installed)
                std::locale::global (previousGlobal);

            std::setlocale (LC_ALL, previousCLocale.c_str());

            if (hadLocPath)
                ::setenv ("LOCPATH", previousLocPath.c_str(), 1);
            else
                ::unsetenv ("LOCPATH");

            folder.deleteRecursively();
        }

        CommaLocale (const CommaLocale&) = delete;
        CommaLocale& operator= (const CommaLocale&) = delete;

        bool active() const { return installed; }

        juce::String failure;

    private:
        struct LeakCheckPause
        {
           #if MIRELLUX_TEST_HAS_LSAN
            LeakCheckPause() { __lsan_disable(); }
            ~LeakCheckPause() { __lsan_enable(); }
           #endif
        };

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("mirellux-locale", "", false);
        std::locale previousGlobal;
        std::string previousCLocale = "C";
        std::string previousLocPath;
        bool hadLocPath = false;
        bool installed = false;
    };

    /*  The process's C locale set to a named one for the scope, as a host sets it: with
        setlocale, or as the global C++ locale (std::locale::global with a named locale
        sets the C library's too). LC_CTYPE decides what juce::String reads as white space
        and how it folds letter case. The previous locales are restored when it goes.
    */
    class ScopedCLocale
    {
    public:
        enum class Via
        {
            setlocale,
            globalCppLocale
        };

        ScopedCLocale (const char* name, Via via)
        {
            if (const auto* c = std::setlocale (LC_ALL, nullptr))
                previousCLocale = c;

            if (via == Via::setlocale)
            {
                installed = std::setlocale (LC_ALL, name) != nullptr;

                if (! installed)
                    failure = juce::String ("setlocale refused ") + name + " (is it in locale -a?)";

                return;
            }

            try
            {
                previousGlobal = std::locale::global (std::locale (name));
                restoreGlobal = installed = true;
            }
            catch (const std::runtime_error& e)
            {
                failure = juce::String ("std::locale refused ") + name + ": " + e.what();
            }
        }

        ~ScopedCLocale()
        {
            if (restoreGlobal)
                std::locale::global (previousGlobal);

            std::setlocale (LC_ALL, previousCLocale.c_str());
        }

        ScopedCLocale (const ScopedCLocale&) = delete;
        ScopedCLocale& operator= (const ScopedCLocale&) = delete;

        bool active() const { return installed; }

        juce::String failure;

    private:
        std::locale previousGlobal;
        std::string previousCLocale = "C";
        bool restoreGlobal = false;
        bool installed = false;
    };

    // The locales a host may run a plug-in in, for tests that must read text the same in
    // all of them: "C" (the Standalone's), and C.UTF-8 set either way.
    struct TextLocale
    {
        const char* name;
        ScopedCLocale::Via via;
        bool unicodeWhitespace; // whether U+3000 is white space for the C library here

        juce::String describe() const
        {
            return juce::String (name) + (via == ScopedCLocale::Via::setlocale ? " (setlocale)" : " (std::locale::global)");
        }
    };

    inline const TextLocale textLocales[] = {
        { "C", ScopedCLocale::Via::setlocale, false },
        { "C.UTF-8", ScopedCLocale::Via::setlocale, true },
        { "C.UTF-8", ScopedCLocale::Via::globalCppLocale, true },
    };
} // namespace testing_support

// Enters the comma locale for the rest of the scope. Without it the test is skipped, and
// fails in CI (the CI variable set), where the locales package is always installed.
#define MIRELLUX_ENTER_COMMA_LOCALE(name)                                                   \
    testing_support::CommaLocale name;                                                      \
    if (! name.active())                                                                    \
        MIRELLUX_SKIP_OR_FAIL_IN_CI (name.failure.toStdString());                      \
    ASSERT_EQ (juce::String (2.5, 2), "2,50") << "the comma locale does not reach JUCE's number texts"

// Enters a TextLocale for the rest of the scope and checks that it reaches JUCE's text
// functions. Without the locale the test is skipped, and fails in CI.
#define MIRELLUX_ENTER_TEXT_LOCALE(guard, textLocale)                                        \
    testing_support::ScopedCLocale guard ((textLocale).name, (textLocale).via);               \
    if (! guard.active())                                                                    \
        MIRELLUX_SKIP_OR_FAIL_IN_CI (guard.failure.toStdString());                      \
    ASSERT_EQ (juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) 0x3000), (textLocale).unicodeWhitespace) \
        << "the locale does not reach JUCE's text functions"
