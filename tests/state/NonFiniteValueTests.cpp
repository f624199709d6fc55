// A host may set a parameter to not-a-number, or type "nan" into its text entry. Every
// document written afterwards (slot snapshots, the host state with its baselines, preset
// files) must be one that reads back: a stored "nan" is refused by the readers.
#include "StateTestSupport.h"

#include "engine/NumberText.h"
#include "presetui/PresetActions.h"
#include "state/ParamTree.h"
#include "state/PresetTestSupport.h"

#include <limits>

using namespace StateTestSupport;

namespace
{
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();

    // How the value reaches the parameter: through its text conversion, as a host's text
    // entry does, or set directly as a normalised value.
    struct Route
    {
        const char* id;
        const char* typed; // null: setValue (NaN)
        float expectedReal; // after the round trip; NaN: the parameter's default
    };

    const Route routes[] = {
        { "ts9DriveKnob", "nan", 0.0f },        { "ts9DriveKnob", "-NaN", 0.0f },
        { "ts9LevelKnob", "nan", 0.0f },        { "hpfHz", nullptr, notANumber },
        { "outputGain", nullptr, notANumber },  { "ts9DriveKnob", nullptr, notANumber },
        { "globalMix", nullptr, notANumber },   { "limiterButton", nullptr, notANumber },
        { "msDelayForPhase", nullptr, notANumber }, { "inputGain", nullptr, notANumber },
    };

    juce::String describe (const Route& r)
    {
        return juce::String (r.id) + (r.typed != nullptr ? " typed '" + juce::String (r.typed) + "'" : " set to NaN");
    }

    // Tone 9, then the route's value, both through the processor's host interface.
    void applyRoute (DrovasMirelluxAudioProcessor& p, const Route& r)
    {
        setReal (p, "ts9ToneKnob", 9.0f);
        auto& param = parameter (p, r.id);
        param.setValueNotifyingHost (r.typed != nullptr ? param.getValueForText (r.typed) : notANumber);
    }

    float expectedReal (DrovasMirelluxAudioProcessor& p, const Route& r)
    {
        auto& param = parameter (p, r.id);
        return std::isnan (r.expectedReal) ? param.convertFrom0to1 (param.getDefaultValue()) : r.expectedReal;
    }

    // Every PARAM value of a parameter tree in XML is a number the readers accept.
    bool valuesAreStrictNumbers (const juce::XmlElement& tree)
    {
        for (auto* param : tree.getChildIterator())
        {
            double value = 0.0;
            if (! parseStrictNumber (param->getStringAttribute ("value"), value))
                return false;
        }
        return true;
    }

    class NonFiniteValues : public preset_test::FreshHome
    {
    };
} // namespace

TEST_F (NonFiniteValues, TheReopenedProjectKeepsTheLiveSlot)
{
    for (const auto& r : routes)
    {
        SCOPED_TRACE (describe (r));
        DrovasMirelluxAudioProcessor p;
        p.prepareToPlay (48000.0, 256);
        applyRoute (p, r);

        const auto saved = saveState (p);
        const auto document = stateXml (saved);
        ASSERT_NE (document, nullptr);
        const auto live = slotOf (p, 0);
        const auto snapshot = juce::AudioProcessor::getXmlFromBinary (live.getData(), (int) live.getSize());
        ASSERT_NE (snapshot, nullptr);
        EXPECT_TRUE (valuesAreStrictNumbers (*snapshot)) << snapshot->toString();

        DrovasMirelluxAudioProcessor reopened;
        loadState (reopened, saved);
        EXPECT_NEAR (getReal (reopened, "ts9ToneKnob"), 9.0f, 1.0e-5f) << "the live slot was lost";
        EXPECT_NEAR (getReal (reopened, r.id), expectedReal (reopened, r), 1.0e-4f);
    }
}

TEST_F (NonFiniteValues, APresetSavedAfterwardsLoadsAgain)
{
    int take = 0;

    for (const auto& r : routes)
    {
        SCOPED_TRACE (describe (r));
        DrovasMirelluxAudioProcessor p;
        applyRoute (p, r);

        const auto name = "Take " + juce::String (++take);
        ASSERT_EQ (savePresetInUserFolder (*p.presetManager, name).code, 0);
        const auto file = user().getChildFile (name + ".vyr");
        const auto written = juce::parseXML (file);
        ASSERT_NE (written, nullptr);
        EXPECT_TRUE (valuesAreStrictNumbers (*written)) << written->toString();

        const auto tree = readPresetTreeForLoad (file, p.apvts);
        ASSERT_TRUE (tree.isValid()) << "the preset does not load";
        EXPECT_NEAR (valueIn (tree, "ts9ToneKnob"), 9.0, 1.0e-5);
        EXPECT_NEAR (valueIn (tree, r.id), expectedReal (p, r), 1.0e-4);
    }
}

TEST_F (NonFiniteValues, BaselinesHoldTheDefaultInPlaceOfNotANumber)
{
    DrovasMirelluxAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    setReal (p, "ts9ToneKnob", 9.0f);
    parameter (p, "ts9DriveKnob").setValueNotifyingHost (notANumber);
    parameter (p, "globalMix").setValueNotifyingHost (notANumber);

    // Slot A's baseline is captured from the live parameters (as a preset load or the
    // window's first look at the slot does); slot B's arrives as a list (a paste).
    p.captureSlotBaseline (0);
    p.setSlotInfo (1, "User/Pasted", true, true, std::vector<float> (14, notANumber));

    const auto document = stateXml (saveState (p));
    ASSERT_NE (document, nullptr);

    // trackedParamIds order: Drive is 2, Tone 4, Global Mix 12.
    const auto a = juce::StringArray::fromTokens (document->getStringAttribute ("slotBaselineA01"), ",", "");
    ASSERT_EQ (a.size(), 14);
    EXPECT_EQ (a[2], "0.500000000");
    EXPECT_EQ (a[4], "0.899999976");
    EXPECT_EQ (a[12], "1.000000000");

    juce::StringArray defaults;
    for (auto* param : p.trackedParams)
        defaults.add (NumberText::fixed ((double) param->getDefaultValue(), 9));
    EXPECT_EQ (document->getStringAttribute ("slotBaselineB01"), defaults.joinIntoString (","));
    EXPECT_EQ (document->getStringAttribute ("slotDirtyB"), "1");

    // Both baselines come back as saved: none was refused and rebuilt.
    DrovasMirelluxAudioProcessor reopened;
    loadState (reopened, saveState (p));
    const auto again = stateXml (saveState (reopened));
    EXPECT_EQ (again->getStringAttribute ("slotBaselineA01"), document->getStringAttribute ("slotBaselineA01"));
    EXPECT_EQ (again->getStringAttribute ("slotBaselineB01"), document->getStringAttribute ("slotBaselineB01"));
    EXPECT_EQ (again->getStringAttribute ("slotDirtyB"), "1");
}
