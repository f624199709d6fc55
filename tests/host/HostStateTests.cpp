#include "HostTestSupport.h"
#include "../RawXmlBinary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

using namespace hosttest;

namespace
{
    // JUCE's VST3 host wraps the plug-in's own state blob (binary XML) as the "IComponent"
    // child of its document.
    std::unique_ptr<juce::XmlElement> pluginDocument (const juce::MemoryBlock& hostState)
    {
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
            return nullptr;

        juce::MemoryBlock component;
        if (! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
            return nullptr;

        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    // The host's state with the plug-in's own block replaced.
    juce::MemoryBlock withComponentBlock (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
    {
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* child = head->getChildByName ("IComponent");
        child->deleteAllChildElements();
        child->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*head, result);
        return result;
    }

    juce::MemoryBlock withPluginDocument (const juce::MemoryBlock& hostState, const juce::XmlElement& document)
    {
        juce::MemoryBlock component;
        juce::AudioProcessor::copyXmlToBinary (document, component);
        return withComponentBlock (hostState, component);
    }

    // The parameter values stored in one slot of the plug-in's document.
    std::map<juce::String, double> slotValues (const juce::XmlElement& document, const char* slot)
    {
        std::map<juce::String, double> values;
        juce::MemoryBlock snapshot;

        if (auto* child = document.getChildByName (slot); child != nullptr && snapshot.fromBase64Encoding (child->getAllSubText()))
            if (auto tree = juce::AudioProcessor::getXmlFromBinary (snapshot.getData(), (int) snapshot.getSize()))
                for (auto* param : tree->getChildIterator())
                    values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");

        return values;
    }

    void runOneBlock (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    }

    std::vector<float> firstFifteen (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (int i = 0; i < 15; ++i)
            values.push_back (plugin.getParameters()[i]->getValue());
        return values;
    }
} // namespace

TEST (Vst3Bundle, SavedStateRestoresEveryParameterBothSlotsAndTheBypass)
{
    auto source = load (Format::vst3);
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (48000.0, 512); // both slots start from the start-up settings
    const auto initial = firstFifteen (*source);

    // Slot A (live) moves every parameter; slot B keeps the start-up settings.
    // The probes sit on values each range keeps exactly (the filters snap to whole hertz).
    const float probes[15] = { 1.0f, 0.3f, 0.7f, 0.9f, 0.2f, 0.6f, 0.35f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.25f };
    auto& params = source->getParameters();
    ASSERT_GE (params.size(), 15);

    for (int i = 0; i < 15; ++i)
        params[i]->setValueNotifyingHost (probes[i]);

    runOneBlock (*source);
    const auto expected = firstFifteen (*source);

    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    const auto document = pluginDocument (saved);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "MIRELLUXStateV3_RESET");
    EXPECT_EQ (document->getStringAttribute ("globalBypassOn"), "1");

    const auto slotA = slotValues (*document, "STATE_A");
    const auto slotB = slotValues (*document, "STATE_B");
    ASSERT_EQ (slotA.size(), 14u);
    ASSERT_EQ (slotB.size(), 14u);
    EXPECT_NE (slotA.at ("ts9DriveKnob"), slotB.at ("ts9DriveKnob"));

    source->releaseResources();

    // A fresh instance comes back with slot A live, exactly as saved.
    {
        auto restored = load (Format::vst3);
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());

        const auto values = firstFifteen (*restored);
        for (int i = 0; i < 15; ++i)
            EXPECT_NEAR (values[(size_t) i], expected[(size_t) i], 1.0e-4f) << restored->getParameters()[i]->getName (100);

        juce::MemoryBlock again;
        restored->getStateInformation (again);
        const auto restoredDocument = pluginDocument (again);
        ASSERT_NE (restoredDocument, nullptr);
        EXPECT_EQ (slotValues (*restoredDocument, "STATE_A"), slotA);
        EXPECT_EQ (slotValues (*restoredDocument, "STATE_B"), slotB);

        for (auto* attribute : { "isStateA", "globalBypassOn", "slotPresetA", "slotPresetB", "slotDirtyA", "slotDirtyB" })
            EXPECT_EQ (restoredDocument->getStringAttribute (attribute), document->getStringAttribute (attribute))
                << attribute;

        // Restoring gives both slots a baseline; from then on a save and restore changes nothing.
        EXPECT_EQ (restoredDocument->getStringAttribute ("slotHasBaselineA"), "1");
        EXPECT_EQ (restoredDocument->getStringAttribute ("slotHasBaselineB"), "1");

        auto third = load (Format::vst3);
        ASSERT_NE (third, nullptr);
        third->setStateInformation (again.getData(), (int) again.getSize());
        juce::MemoryBlock thirdState;
        third->getStateInformation (thirdState);
        const auto thirdDocument = pluginDocument (thirdState);
        ASSERT_NE (thirdDocument, nullptr);
        EXPECT_EQ (thirdDocument->toString(), restoredDocument->toString());
    }

    // Saved with slot B live: B's settings come back live, the bypass stays global.
    {
        auto withB = *document;
        withB.setAttribute ("isStateA", "0");
        withB.setAttribute ("slotPresetB", "User/Host B");
        const auto savedWithB = withPluginDocument (saved, withB);

        auto restored = load (Format::vst3);
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (savedWithB.getData(), (int) savedWithB.getSize());

        const auto values = firstFifteen (*restored);
        EXPECT_EQ (values[0], 1.0f) << "bypass";

        for (int i = 1; i < 15; ++i)
            EXPECT_NEAR (values[(size_t) i], initial[(size_t) i], 1.0e-4f) << restored->getParameters()[i]->getName (100);

        juce::MemoryBlock again;
        restored->getStateInformation (again);
        const auto restoredDocument = pluginDocument (again);
        ASSERT_NE (restoredDocument, nullptr);
        EXPECT_EQ (restoredDocument->getStringAttribute ("isStateA"), "0");
        EXPECT_EQ (restoredDocument->getStringAttribute ("slotPresetB"), "User/Host B");
        EXPECT_EQ (slotValues (*restoredDocument, "STATE_A"), slotA);
        EXPECT_EQ (slotValues (*restoredDocument, "STATE_B"), slotB);
    }
}

TEST (Vst3Bundle, AnUnknownAttributeInASlotCostsNoSlotAtAnyReopen)
{
    // A hand-edited project: one slot's snapshot carries an attribute of 17,000 'é' raw,
    // which JUCE's writer would write back as 17,000 character references.
    constexpr int driveIndex = 3;
    const auto driveAt = [] (float real) { return real / 10.0f; };

    for (auto* slot : { "STATE_A", "STATE_B" })
    {
        SCOPED_TRACE (slot);
        auto source = load (Format::vst3);
        ASSERT_NE (source, nullptr);
        source->prepareToPlay (48000.0, 512); // both slots start from the start-up settings (Drive 5)
        source->getParameters()[driveIndex]->setValueNotifyingHost (driveAt (7.0f)); // in A, the live one

        juce::MemoryBlock saved;
        source->getStateInformation (saved);
        source->releaseResources();

        auto document = pluginDocument (saved);
        ASSERT_NE (document, nullptr);
        auto* element = document->getChildByName (slot);
        ASSERT_NE (element, nullptr);
        juce::MemoryBlock snapshot;
        ASSERT_TRUE (snapshot.fromBase64Encoding (element->getAllSubText()));
        const auto tree = juce::AudioProcessor::getXmlFromBinary (snapshot.getData(), (int) snapshot.getSize());
        ASSERT_NE (tree, nullptr);

        const auto edited = tree->toString().replaceFirstOccurrenceOf (
            "<PARAM ", "<PARAM note=\"" + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 17000) + "\" ");
        element->deleteAllChildElements();
        element->addTextElement (testing_support::rawXmlBinary (edited).toBase64Encoding());

        // Each reopened project saves the one the next reopen reads.
        auto state = withPluginDocument (saved, *document);

        for (int round = 1; round <= 3; ++round)
        {
            SCOPED_TRACE ("reopen " + juce::String (round));
            const auto restored = reopen (state);
            ASSERT_NE (restored, nullptr);
            EXPECT_NEAR (restored->getParameters()[driveIndex]->getValue(), driveAt (7.0f), 1.0e-6f);

            state.reset();
            restored->getStateInformation (state);
            const auto reopenedDocument = pluginDocument (state);
            ASSERT_NE (reopenedDocument, nullptr);
            EXPECT_NEAR (slotValues (*reopenedDocument, "STATE_A").at ("ts9DriveKnob"), 7.0, 1.0e-5);
            EXPECT_NEAR (slotValues (*reopenedDocument, "STATE_B").at ("ts9DriveKnob"), 5.0, 1.0e-5); // start-up
        }
    }
}

TEST (Vst3Bundle, AStateInOverlongMarkupIsRefusedPromptly)
{
    // JUCE's decoder reads C0 BC as '<' and C0 BE as '>'. An instruction before text inside
    // the root makes its parser loop for ever, and 30,000 nested elements overflow its
    // stack; the spaces after the root are a hostile project's.
    const std::string root ("MIRELLUXStateV3_RESET");
    std::string nested;
    for (int i = 0; i < 30000; ++i)
        nested += "\xc0\xbc" "a" "\xc0\xbe";

    const std::string documents[] = {
        "<" + root + ">\xc0\xbc?x?>1</" + root + ">  ",
        "<" + root + ">" + nested + "</" + root + ">" + std::string (60000, ' '),
    };

    constexpr int driveIndex = 3;
    auto source = load (Format::vst3);
    ASSERT_NE (source, nullptr);
    juce::MemoryBlock saved;
    source->getStateInformation (saved);

    for (const auto& text : documents)
    {
        SCOPED_TRACE (text.size());
        const auto state = withComponentBlock (saved, testing_support::rawXmlBinary (juce::String::fromUTF8 (text.data(), (int) text.size())));

        auto plugin = load (Format::vst3);
        ASSERT_NE (plugin, nullptr);
        plugin->getParameters()[driveIndex]->setValueNotifyingHost (0.3f);

        // On the calling thread, as a host restores (the wrapper reaches the message thread
        // from there); a restore that never returns would hang the host: the run ends.
        std::mutex mutex;
        std::condition_variable returned;
        bool finished = false;
        std::thread watchdog ([&] {
            std::unique_lock<std::mutex> lock (mutex);
            if (! returned.wait_for (lock, std::chrono::seconds (20), [&] { return finished; }))
            {
                std::fprintf (stderr, "FAILED: setStateInformation never returned\n");
                std::_Exit (1);
            }
        });

        plugin->setStateInformation (state.getData(), (int) state.getSize());

        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        returned.notify_all();
        watchdog.join();

        EXPECT_NEAR (plugin->getParameters()[driveIndex]->getValue(), 0.3f, 1.0e-6f) << "a refused state changed a value";
    }
}
