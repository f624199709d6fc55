// Preset loads and slot switches on the message thread while a host restores project
// states from a thread of its own, as some hosts do while loading a project. Meant for
// the sanitizer build, where a read of the parameter tree that a restore replaces
// meanwhile shows as a use-after-free.
#include "editor/PluginEditor.h"
#include "state/PresetTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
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

        static juce::MemoryBlock hostState (float drive, bool liveIsA)
        {
            DrovasMirelluxAudioProcessor source;
            source.prepareToPlay (48000.0, 256);
            auto* p = source.apvts.getParameter ("ts9DriveKnob");
            p->setValueNotifyingHost (p->convertTo0to1 (drive));

            if (! liveIsA)
                source.switchToStateB();

            juce::MemoryBlock block;
            source.getStateInformation (block);
            return block;
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
    };
} // namespace

TEST_F (PresetLoadStress, LoadsAndSwitchesAgainstHostRestoresOnAnotherThread)
{
    const juce::MemoryBlock states[] = { hostState (2.0f, true), hostState (8.0f, false) };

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

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };

    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            const auto& state = states[i % 2];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            restores.fetch_add (1);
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

    // Every load found its file, and both sides got to run many times.
    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_GT (restores.load(), 10);

    // The state holds together: each slot's store decodes, and the live slot's key is a
    // key that a load or a restore wrote.
    for (int slot = 0; slot < 2; ++slot)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (processor->getSlotState (slot, block)) << slot;
    }

    const auto live = processor->isStateA.load() ? 0 : 1;
    const auto key = processor->copySlotPresetKeys()[(size_t) live];
    EXPECT_TRUE (key.startsWith ("Factory/")) << key;
}
