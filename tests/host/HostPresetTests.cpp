#include "HostTestSupport.h"

#include <gtest/gtest.h>

using namespace hosttest;

// Each test case runs in its own process with a fresh HOME (HostTestMain.cpp), so this is
// what a new user gets the first time a host opens the plug-in.
TEST (Vst3Bundle, FirstInstanceInstallsTheFactoryPresetsAndManifest)
{
    const auto root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("vyrDSP/MIRELLUX/Presets");
    ASSERT_FALSE (root.exists());

    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    const juce::StringArray shipped { "All At Eleven.vyr",   "Bass Grind.vyr",      "Classic Tubescreamer.vyr",
                                      "Clicky Kick.vyr",     "Crunchy Vox.vyr",     "Default.vyr",
                                      "Drum Rooms Push.vyr", "Mirellan Push.vyr",   "Overheads Detail.vyr",
                                      "Snappy Snare.vyr" };

    const juce::File sources (MIRELLUX_PRESET_SOURCES);
    const auto installed = root.getChildFile ("Factory").findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    EXPECT_EQ (installed.size(), shipped.size());

    juce::String expectedManifest;
    for (const auto& name : shipped)
    {
        juce::MemoryBlock want, got;
        ASSERT_TRUE (sources.getChildFile (name).loadFileAsData (want)) << name;
        ASSERT_TRUE (root.getChildFile ("Factory").getChildFile (name).loadFileAsData (got)) << name;
        EXPECT_TRUE (want == got) << name << " differs from the shipped bytes";
        expectedManifest << "Factory/" << name << "\n";
    }

    EXPECT_EQ (root.getChildFile (".vyrDSP-shipped-presets-v1.txt").loadFileAsString(), expectedManifest);
    EXPECT_TRUE (root.getChildFile ("User").isDirectory());

    // Nothing else appears in the root: no temporary files left behind.
    juce::StringArray rootEntries;
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        rootEntries.add (f.getFileName());
    rootEntries.sort (false);
    EXPECT_EQ (rootEntries.joinIntoString (","), ".vyrDSP-shipped-presets-v1.txt,Factory,User");

    // A second instance changes nothing and starts from the Default preset's values.
    const auto manifestTime = root.getChildFile (".vyrDSP-shipped-presets-v1.txt").getLastModificationTime();
    auto second = load (Format::vst3);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (root.getChildFile (".vyrDSP-shipped-presets-v1.txt").getLastModificationTime(), manifestTime);

    const auto& params = second->getParameters();
    ASSERT_GE (params.size(), 15);
    EXPECT_EQ (params[3]->getCurrentValueAsText(), "5.0000000");   // Drive
    EXPECT_EQ (params[10]->getCurrentValueAsText(), "Off");        // LPF
    EXPECT_EQ (params[14]->getCurrentValueAsText(), "100%");       // Global Mix
}
