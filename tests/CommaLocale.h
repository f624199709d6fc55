#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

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
} // namespace testing_support

// Enters the comma locale for the rest of the scope. Without it the test is skipped, and
// fails in CI (the CI variable set), where the locales package is always installed.
#define MIRELLUX_ENTER_COMMA_LOCALE(name)                                                   \
    testing_support::CommaLocale name;                                                      \
    if (! name.active())                                                                    \
    {                                                                                       \
        if (std::getenv ("CI") != nullptr)                                                  \
            FAIL() << name.failure.toStdString();                                           \
        GTEST_SKIP() << name.failure.toStdString();                                         \
    }                                                                                       \
    ASSERT_EQ (juce::String (2.5, 2), "2,50") << "the comma locale does not reach JUCE's number texts"
