// Preset loads and slot switches on the message thread while a host restores project
// states from a thread of its own, as some hosts do while loading a project. Meant for
// the sanitizer build, where a read of the parameter tree that a restore replaces
// meanwhile shows as a use-after-free.
#include "editor/PluginEditor.h"
#include "state/PresetTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace
{
    class PresetLoadStress : public preset_test::FreshHome
    {
    protected:
        void TearDown() override
        {
            editor.reset();
            processor.reset();
            testing_support::pumpMessages (200);
            FreshHome::TearDown();
        }

        // A project whose live slot holds a key of its own (named by no preset file) with
        // Drive at a value of its own; the other slot keeps the defaults.
        static juce::MemoryBlock hostState (const juce::String& key, float drive, bool liveIsA)
        {
            DrovasMirelluxAudioProcessor source;
            source.prepareToPlay (48000.0, 256);

            if (! liveIsA)
                source.switchToStateB();

            auto* p = source.apvts.getParameter ("ts9DriveKnob");
            p->setValueNotifyingHost (p->convertTo0to1 (drive));
            source.setSlotPresetName (liveIsA ? 0 : 1, key);

            juce::MemoryBlock block;
            source.getStateInformation (block);
            return block;
        }

        // The values of every tracked parameter but the global bypass.
        std::vector<float> liveValues() const
        {
            std::vector<float> values;
            for (const auto& id : processor->trackedParamIds)
                if (id != "bypassOn")
                    values.push_back (processor->apvts.getRawParameterValue (id)->load());
            return values;
        }

        // Under the slot lock: the live slot's key and the live values.
        std::pair<juce::String, std::vector<float>> liveKeyAndValues() const
        {
            const juce::ScopedLock sl (processor->slotOperationLock);
            const auto live = processor->isStateA.load() ? 0 : 1;
            return { processor->copySlotPresetKeys()[(size_t) live], liveValues() };
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
    };
} // namespace

TEST_F (PresetLoadStress, LoadsAndSwitchesAgainstHostRestoresOnAnotherThread)
{
    const juce::MemoryBlock states[] = { hostState ("User/Project two", 2.0f, true),
                                         hostState ("User/Project eight", 8.0f, false) };

    processor = std::make_unique<DrovasMirelluxAudioProcessor>();
    processor->prepareToPlay (48000.0, 256);
    editor = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    testing_support::pumpMessages (50);

    editor->rescanPresetList();
    std::vector<juce::String> keys;
    for (const auto& entry : editor->presetList)
        keys.push_back (entry.key);
    ASSERT_GE (keys.size(), 10u);

    // What each key names: the values a load of that preset, or a restore of that
    // project, leaves live.
    std::map<juce::String, std::vector<float>> valuesOfKey;

    for (const auto& state : states)
    {
        processor->setStateInformation (state.getData(), (int) state.getSize());
        const auto [key, values] = liveKeyAndValues();
        valuesOfKey[key] = values;
    }

    for (const auto& key : keys)
    {
        editor->loadPresetByName (key);
        const auto [liveKey, values] = liveKeyAndValues();
        ASSERT_EQ (valuesOfKey.count (liveKey), 0u) << liveKey;
        valuesOfKey[liveKey] = values;
    }

    ASSERT_EQ (valuesOfKey.size(), keys.size() + 2);
    ASSERT_NE (valuesOfKey["User/Project two"], valuesOfKey["User/Project eight"]);

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 }, checks { 0 }, mismatches { 0 };
    juce::String firstMismatch;

    // The slot lock is not fair: in the sanitizer build the two threads below can hold off
    // the message thread for minutes. After a minute they stop and the loads finish alone.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    const auto running = [&] { return ! stop.load() && juce::Time::getMillisecondCounterHiRes() < deadline; };

    std::thread host ([&]
    {
        for (int i = 0; running(); ++i)
        {
            const auto& state = states[i % 2];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            restores.fetch_add (1);

            // A breath between restores, for the other threads to take the lock.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Whenever no slot operation runs, the live key names the live values.
    std::thread checker ([&]
    {
        while (running())
        {
            const auto [key, values] = liveKeyAndValues();
            const auto named = valuesOfKey.find (key);

            if (named == valuesOfKey.end() || named->second != values)
                if (mismatches.fetch_add (1) == 0)
                    firstMismatch = key;

            checks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    while (restores.load() == 0)
        std::this_thread::yield();

    constexpr int rounds = 500;

    for (int i = 0; i < rounds; ++i)
    {
        editor->loadPresetByName (keys[(size_t) i % keys.size()]);

        switch (i % 4)
        {
            case 0: processor->switchToStateB(); break;
            case 1: processor->switchToStateA(); break;
            case 2: editor->refreshSlot (i % 8 < 4 ? 0 : 1); break;
            default: break;
        }

        if (i % 25 == 0)
            testing_support::pumpMessages (1);
    }

    stop.store (true);
    host.join();
    checker.join();

    // Every load found its file, and every side got to run many times.
    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (checks.load(), 10);

    EXPECT_EQ (mismatches.load(), 0) << "first seen with the live key " << firstMismatch;

    for (int slot = 0; slot < 2; ++slot)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (processor->getSlotState (slot, block)) << slot;
    }
}
