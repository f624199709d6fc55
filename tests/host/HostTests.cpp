/*
 * Checks the built bundles from the host's side: identity, accepted channel layouts, parameter
 * names, texts and defaults, and whether a sine produces output. Tests that need an instance load
 * their own, so no plug-in state passes from one to the next. Both formats are held against one
 * table of expected parameters: the VST3 test reads it by index and so fixes the order too, while
 * the LV2 test looks the names up. The audio checks ask for finite output above a low level, not
 * for an exact sound.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace hosttest;

namespace
{
    // One row per parameter, at the index the VST3 must give it. Texts are compared exactly, so
    // decimals and units count. The probe is normalised, not in real units: 0.5 on Global Mix must
    // print 50%.
    struct ParamExpectation
    {
        const char* name;
        const char* defaultText;
        float probe;            // a normalised value to print
        const char* probeText;  // what the host must show for it
    };

    // What a host sees of the fifteen parameters, in order.
    const ParamExpectation expectedParams[] = {
        { "Bypass", "Off", 1.0f, "On" },
        { "Input", "0.00 dB", 0.0f, "-30.00 dB" },
        { "Output", "0.00 dB", 1.0f, "30.00 dB" },
        { "Drive", "5.0000000", 1.0f, "10.0000000" },
        { "Tone", "5.0000000", 0.0f, "0.0000000" },
        { "Bite", "0.0000000", 0.5f, "5.0000000" },
        { "Level", "0.0000000", 0.0f, "-24.0000000" },
        { "Limiter Mode", "Off", 1.0f, "Aggro" },
        { "Channel Mode (ignored in mono)", "Stereo", 1.0f, "Dual Mono" },
        { "HPF", "Off", 1.0f, "20000 Hz" },
        { "LPF", "Off", 0.0f, "10 Hz" },
        { "Filters Placement", "Pre Pedal", 1.0f, "Post Pedal" },
        { "Phase Flip", "Off", 1.0f, "On" },
        { "Delay (ms)", "0.00 ms", 1.0f, "6.00 ms" },
        { "Global Mix", "100%", 0.5f, "50%" },
    };
} // namespace

TEST (Vst3Bundle, DescribesThePlugin)
{
    auto desc = describe (Format::vst3);
    ASSERT_TRUE (desc.has_value());
    EXPECT_EQ (desc->name, "MIRELLUX");
    EXPECT_EQ (desc->version, MIRELLUX_VERSION);
    EXPECT_EQ (desc->manufacturerName, "vyrDSP");
    EXPECT_FALSE (desc->isInstrument);
}

TEST (Vst3Bundle, AcceptsMonoAndStereoOnly)
{
    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Vst3Bundle, PublishesTheFifteenParametersWithTheirTexts)
{
    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    // Stops the test before the loop could index past the end. Parameters after the first fifteen
    // are allowed and not looked at.
    ASSERT_GE (params.size(), 15);

    for (int i = 0; i < 15; ++i)
    {
        auto* p = params[i];
        const auto& e = expectedParams[i];
        EXPECT_EQ (p->getName (100), e.name) << i;
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), e.defaultText) << e.name;
        // A new instance must stand at its defaults, so its current text has to equal the text of
        // the default value.
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText) << e.name;
        EXPECT_EQ (p->getText (e.probe, 100), e.probeText) << e.name;
        EXPECT_TRUE (p->isAutomatable()) << e.name;
    }

    // Typed values read back in the form the host shows them.
    EXPECT_EQ (params[9]->getText (params[9]->getValueForText ("1200 Hz"), 100), "1200 Hz");
    // Index 10 is LPF and index 9, above, is HPF. Lower-case input must come back as Off, the
    // spelling the host shows.
    EXPECT_EQ (params[10]->getText (params[10]->getValueForText ("off"), 100), "Off");
}

TEST (Vst3Bundle, ProcessesABlockInMonoAndStereo)
{
    for (int channels : { 1, 2 })
    {
        // The channel layout is set while loading, so each count gets a new instance.
        auto plugin = load (Format::vst3, channels);
        ASSERT_NE (plugin, nullptr);
        // 16 blocks of 512 make 8192 samples; the measured block starts at sample 7680, 160 ms in.
        // The input's rms is about 0.177, so the 0.01 limit leaves room for the plug-in to change
        // the level.
        const auto stats = playSine (*plugin, channels, 48000.0, 512, 440.0f, 0.25f, 16);
        EXPECT_TRUE (stats.allFinite) << channels;
        EXPECT_GT (stats.rms, 0.01f) << channels;
    }
}

TEST (Lv2Bundle, LoadsListsParametersAndProcesses)
{
    auto desc = describe (Format::lv2);
    ASSERT_TRUE (desc.has_value());
    EXPECT_EQ (desc->name, "MIRELLUX");

    auto plugin = load (Format::lv2);
    ASSERT_NE (plugin, nullptr);

    // The LV2 host lists parameters in its own order: find each by name.
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : plugin->getParameters())
        byName[p->getName (100)] = p;
    for (const auto& e : expectedParams)
        EXPECT_EQ (byName.count (e.name), 1u) << e.name;

    // LV2 hosts see real-unit ranges; the defaults sit where the plug-in puts them.
    const std::pair<const char*, float> defaults[] = { { "Global Mix", 1.0f }, { "Drive", 0.5f }, { "Input", 0.5f },
                                                       { "Level", 0.5f },      { "LPF", 1.0f },   { "HPF", 0.0f } };
    // Input runs from -30 to 30 dB, which puts its 0 dB default at 0.5; Off lies at the bottom for
    // HPF and at the top for LPF. The count check matters because operator[] would insert a null
    // pointer for a missing name, a case the loop above has already reported.
    for (const auto& [name, normalised] : defaults)
        if (byName.count (name) == 1)
            EXPECT_NEAR (byName[name]->getDefaultValue(), normalised, 1.0e-4f) << name;

    const auto stats = playSine (*plugin, 2, 48000.0, 512, 440.0f, 0.25f, 16);
    EXPECT_TRUE (stats.allFinite);
    EXPECT_GT (stats.rms, 0.01f);
}
