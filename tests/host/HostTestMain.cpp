// Host-level test entry point: a temporary HOME, then JUCE's message manager on the
// main thread, as in a host.
#include <JuceHeader.h>
#include "../X11TestSetup.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    std::string templ = "/tmp/mirellux-host-home-XXXXXX";
    if (::mkdtemp (templ.data()) == nullptr)
        return 2;
    ::setenv ("HOME", templ.c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_LINUX
    prepareX11ForTests(); // the editor test opens windows on a bare X server
   #endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (juce::String (templ)).deleteRecursively();
    return result;
}
