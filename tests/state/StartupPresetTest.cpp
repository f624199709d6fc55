/*
 * Checks that a new processor starts from the preset embedded in the binary, and that both apply
 * flags are up while this preset changes a parameter. The first test parses its expected values
 * from the same embedded XML, so it follows the preset when that is edited, while the second pins
 * two values by hand. The flags are down again once the apply returns, so a listener on one
 * parameter samples them during the call.
 */
#include "PresetTestSupport.h"

#include "BinaryData.h"
#include "engine/PluginProcessor.h"
#include "state/PresetManager.h"

using namespace preset_test;

namespace
{
// The values of the embedded Default preset, by parameter ID.
std::map<juce::String, double> defaultPresetValues()
{
    std::map<juce::String, double> values;
    const auto xml =
        juce::parseXML (juce::String::fromUTF8 (BinaryData::Default_vyr, BinaryData::Default_vyrSize));
    // A PARAM with no value attribute reads as 0.0, the default of getDoubleAttribute.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}

// Records the two apply flags whenever a parameter changes.
struct FlagWatcher : juce::AudioProcessorValueTreeState::Listener
{
    FlagWatcher (ParamHost& h)
        : host (h)
    {
        // Only this one parameter is watched, so a test must make sure that the apply really
        // changes it.
        host.apvts.addParameterListener ("ts9DriveKnob", this);
    }
    // The watcher must be destroyed before its host, so it is declared after the host in the test.
    ~FlagWatcher() override { host.apvts.removeParameterListener ("ts9DriveKnob", this); }

    void parameterChanged (const juce::String&, float) override
    {
        seen.push_back ({host.applySequence.isApplying(), host.suppressFlag.load()});
    }

    ParamHost& host;
    std::vector<std::pair<bool, bool>> seen;
};

using ProcessorStartup = FreshHome;
} // namespace

TEST_F (ProcessorStartup, NewInstanceStartsFromTheDefaultPresetWithTheStoreInPlace)
{
    DrovasMirelluxAudioProcessor processor;

    // The preset stores doubles and the parameter a float, so the expected value is narrowed
    // before the comparison.
    for (const auto& [id, value] : defaultPresetValues())
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (id)->load(), (float)value) << id;

    ASSERT_NE (processor.presetManager, nullptr);
    EXPECT_EQ (processor.presetManager->presetsRoot, root);
    EXPECT_TRUE (factory().getChildFile ("Default.vyr").existsAsFile());
    EXPECT_TRUE (manifest().existsAsFile());

    EXPECT_EQ (processor.slotPresetA, "Factory/Default");
    EXPECT_EQ (processor.slotPresetB, "Factory/Default");
    EXPECT_FALSE (processor.slotHasBaselineA);
    EXPECT_FALSE (processor.slotHasBaselineB);
    EXPECT_FALSE (processor.stateApply.isApplying());
    EXPECT_FALSE (processor.suppressDirtyTracking.load());
}

TEST_F (ProcessorStartup, EmbeddedDefaultIsAppliedWithBothFlagsSet)
{
    ParamHost host;
    // Both values are moved away from the preset's 5 and 0. Without a real change the listener
    // would have nothing to record.
    host.set ("ts9DriveKnob", 9.0f);
    host.set ("bypassOn", 1.0f);
    host.apvts.state.setProperty ("presetName", "User/X", nullptr);

    // Created after the values were set by hand, so that it records just the changes made by the
    // apply.
    FlagWatcher watcher (host);
    ASSERT_TRUE (PresetManager::applyEmbeddedDefaultPreset (host.apvts, host.applySequence, host.suppressFlag));

    EXPECT_FLOAT_EQ (host.value ("ts9DriveKnob"), 5.0f);
    EXPECT_FLOAT_EQ (host.value ("bypassOn"), 0.0f); // taken from the preset like every other value
    EXPECT_FALSE (host.apvts.state.hasProperty ("presetName"));
    EXPECT_EQ ((int)host.apvts.state.getProperty ("filterOffSentinelsVersion"), 1);

    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE (watcher.seen.empty());
    for (const auto& [apply, suppress] : watcher.seen)
        EXPECT_TRUE (apply && suppress);
    EXPECT_FALSE (host.applySequence.isApplying());
    EXPECT_FALSE (host.suppressFlag.load());
}

TEST_F (ProcessorStartup, EmbeddedDefaultOfAnotherTreeTypeChangesNothing)
{
    // The state tree has a type other than the preset's, and the apply must refuse it before it
    // touches a value.
    ParamHost host ("SomeOtherParams");
    host.set ("ts9DriveKnob", 9.0f);

    EXPECT_FALSE (PresetManager::applyEmbeddedDefaultPreset (host.apvts, host.applySequence, host.suppressFlag));
    EXPECT_FLOAT_EQ (host.value ("ts9DriveKnob"), 9.0f);
    EXPECT_EQ (host.apvts.state.getType().toString(), "SomeOtherParams");
}
