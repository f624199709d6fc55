/*
 * Helpers that drive a processor through its parameters, slots and saved state, and that read the
 * resulting binary blocks back as trees. Blocks use JUCE's XML-in-binary format, so encode and
 * decode mirror each other and a test can edit a state between saving and loading it. The scenario
 * builders at the end rest on the small helpers: makeDistinctSlots first fills the inactive slot,
 * then edits, names and captures each slot while that slot is the active one.
 */
#pragma once

#include "engine/PluginProcessor.h"
#include "RawXmlBinary.h"
#include "state/ExternalXml.h"

#include <gtest/gtest.h>

// Helpers shared by the slot, dirty-tracking and host-state tests.
namespace StateTestSupport
{
    inline juce::RangedAudioParameter& parameter (DrovasMirelluxAudioProcessor& p, const juce::String& id)
    {
        // An ID that is not in the processor's layout gives null, so callers must pass an existing
        // one.
        auto* param = p.apvts.getParameter (id);
        jassert (param != nullptr);
        return *param;
    }

    inline void setReal (DrovasMirelluxAudioProcessor& p, const juce::String& id, float real)
    {
        auto& param = parameter (p, id);
        // The setter takes 0..1, so the real value goes through the parameter's range first. The
        // range also snaps it to a legal value, so getReal can return a slightly different number
        // for a value between two steps.
        param.setValueNotifyingHost (param.convertTo0to1 (real));
    }

    inline float getReal (DrovasMirelluxAudioProcessor& p, const juce::String& id)
    {
        auto& param = parameter (p, id);
        return param.convertFrom0to1 (param.getValue());
    }

    inline juce::ValueTree decode (const juce::MemoryBlock& block)
    {
        // A block that is not in JUCE's format gives no XML, and the caller then gets an invalid
        // tree.
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
            return juce::ValueTree::fromXml (*xml);

        return {};
    }

    inline double valueIn (const juce::ValueTree& tree, const juce::String& id)
    {
        for (auto child : tree)
            if (child["id"].toString() == id)
                return (double) child["value"];

        // NaN equals nothing, so a comparison with a missing parameter fails instead of matching a
        // stored 0.
        return std::numeric_limits<double>::quiet_NaN();
    }

    inline bool hasParam (const juce::ValueTree& tree, const juce::String& id)
    {
        // Looks at the ID alone, which tells a missing parameter from one that is stored with an
        // unusual value.
        for (auto child : tree)
            if (child["id"].toString() == id)
                return true;

        return false;
    }

    inline juce::MemoryBlock encode (const juce::XmlElement& element)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (element, block);
        return block;
    }

    inline juce::MemoryBlock wrapped (const juce::String& text) { return testing_support::rawXmlBinary (text); }

    // The tree must be valid, because an invalid one has no XML to dereference.
    inline juce::MemoryBlock encode (const juce::ValueTree& tree) { return encode (*tree.createXml()); }

    inline juce::MemoryBlock slotOf (DrovasMirelluxAudioProcessor& p, int slot)
    {
        juce::MemoryBlock block;
        // EXPECT and not ASSERT, which needs a function returning void. After a failure the block
        // is still returned and the test goes on.
        EXPECT_TRUE (p.getSlotState (slot, block));
        return block;
    }

    inline juce::MemoryBlock saveState (DrovasMirelluxAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    inline void loadState (DrovasMirelluxAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    inline std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // Gives slot B a copy of the live state so that both stores hold something, as the
    // first prepareToPlay would.
    inline void fillInactiveSlot (DrovasMirelluxAudioProcessor& p)
    {
        // Slot 0 is A and slot 1 is B. With A active, slot 0 is copied into slot 1; with B active
        // the copy goes the other way.
        const auto inactive = p.isStateA.load() ? 1 : 0;
        // A failed ASSERT leaves this helper only, and the calling test carries on.
        ASSERT_TRUE (p.setSlotState (inactive, slotOf (p, 1 - inactive)));
    }

    // Both slots distinct and with baselines: A has Drive 2 and key User/Alpha, B Drive 8
    // and Factory/Bright; B is left active when leaveBActive.
    inline void makeDistinctSlots (DrovasMirelluxAudioProcessor& p, bool leaveBActive)
    {
        // A has to be the active slot on entry: setReal edits the live state, while the name and
        // baseline that follow go to slot 0.
        fillInactiveSlot (p);
        setReal (p, "ts9DriveKnob", 2.0f);
        p.setSlotPresetName (0, "User/Alpha");
        p.captureSlotBaseline (0);
        // The switch stands between the two edits, so that the 8 set next belongs to B and A keeps
        // its 2.
        p.switchToStateB();
        setReal (p, "ts9DriveKnob", 8.0f);
        p.setSlotPresetName (1, "Factory/Bright");
        p.captureSlotBaseline (1);

        if (! leaveBActive)
            p.switchToStateA();
    }
} // namespace StateTestSupport
