// Test entry point: every test process gets its own HOME before the first processor
// exists, and a JUCE message manager on the main thread.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

#include "X11TestSetup.h"

int main (int argc, char** argv)
{
    std::string templ = "/tmp/mirellux-test-home-XXXXXX";
    if (::mkdtemp (templ.data()) == nullptr)
        return 2;
    ::setenv ("HOME", templ.c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_LINUX
    prepareX11ForTests();
   #endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (juce::String (templ)).deleteRecursively();
    return result;
}
