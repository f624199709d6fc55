// The audio thread against state applies on another thread, both pinned to one CPU with
// the audio thread at the idle scheduling class: the applying thread then preempts the
// audio thread wherever it happens to be, in the middle of its parameter read included,
// and runs whole applies before the read goes on.
#include "engine/Parameters.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
    using vyrDSP::dsp::RawParameterValues;

    constexpr const char* changedIds[] = {
        ParamIDs::inputGain,     ParamIDs::outputGain,  ParamIDs::ts9DriveKnob,
        ParamIDs::ts9ToneKnob,   ParamIDs::ts9BiteKnob, ParamIDs::ts9LevelKnob,
        ParamIDs::limiterButton, ParamIDs::channelMode, ParamIDs::hpfHz,
        ParamIDs::lpfHz,         ParamIDs::filterButton, ParamIDs::wetPolarity,
        ParamIDs::msDelayForPhase, ParamIDs::globalMix,
    };

    bool sameValues (const RawParameterValues& a, const RawParameterValues& b)
    {
        return std::memcmp (&a, &b, sizeof (RawParameterValues)) == 0;
    }

    // Every parameter but the global bypass at the same normalised value.
    juce::MemoryBlock snapshotWithEverythingAt (DrovasMirelluxAudioProcessor& p, float normalised)
    {
        for (const auto* id : changedIds)
            p.apvts.getParameter (id)->setValueNotifyingHost (normalised);

        juce::MemoryBlock block;
        p.snapshotLiveState (block);
        return block;
    }

    // The values the audio thread reads once a snapshot is applied.
    RawParameterValues valuesAfterApplying (DrovasMirelluxAudioProcessor& p, const juce::MemoryBlock& snapshot)
    {
        EXPECT_TRUE (p.applySlotState (snapshot));
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return p.lastBlockParameters;
    }

    void pinTo (int cpu)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (cpu, &set);
        EXPECT_EQ (pthread_setaffinity_np (pthread_self(), sizeof (set), &set), 0);
    }

    int firstAllowedCpu()
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        if (sched_getaffinity (0, sizeof (set), &set) != 0)
            return 0;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET (cpu, &set))
                return cpu;
        return 0;
    }
} // namespace

TEST (StateApplyRace, NoBlockRunsWithPartOfAnApplyWhenTheApplyPreemptsTheRead)
{
    DrovasMirelluxAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    const auto low = snapshotWithEverythingAt (processor, 0.2f);
    const auto high = snapshotWithEverythingAt (processor, 0.8f);
    const RawParameterValues lowValues = valuesAfterApplying (processor, low);
    const RawParameterValues highValues = valuesAfterApplying (processor, high);
    ASSERT_FALSE (sameValues (lowValues, highValues));

    // The generation wraps within the first applies.
    processor.stateApply.setGenerationForTest (0xfffffff0u);

    const int cpu = firstAllowedCpu();
    constexpr int applies = 6000;
    std::atomic<bool> applying { true };
    std::atomic<bool> audioReady { false };
    std::atomic<int> blocks { 0 }, torn { 0 };

    std::thread audio ([&]
    {
        pinTo (cpu);
        sched_param param {};
        EXPECT_EQ (pthread_setschedparam (pthread_self(), SCHED_IDLE, &param), 0);
        audioReady.store (true);

        juce::AudioBuffer<float> buffer (2, 1);
        juce::MidiBuffer midi;

        while (applying.load (std::memory_order_relaxed))
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            const auto& used = processor.lastBlockParameters;

            if (! sameValues (used, lowValues) && ! sameValues (used, highValues))
                torn.fetch_add (1, std::memory_order_relaxed);

            blocks.fetch_add (1, std::memory_order_relaxed);
        }
    });

    std::thread applier ([&]
    {
        pinTo (cpu);
        while (! audioReady.load())
            std::this_thread::yield();

        for (int i = 0; i < applies; ++i)
        {
            // Lets the audio thread run until this thread wakes and preempts it again, and
            // at least one block between two applies, however busy the CPU is otherwise.
            const auto before = blocks.load();
            do
                std::this_thread::sleep_for (std::chrono::microseconds (30));
            while (blocks.load() == before);

            processor.applySlotState (i % 2 == 0 ? low : high);
        }

        applying.store (false);
    });

    applier.join();
    audio.join();

    EXPECT_GE (blocks.load(), applies);
    EXPECT_EQ (torn.load(), 0) << "of " << blocks.load() << " blocks";
    EXPECT_FALSE (processor.stateApply.isApplying());
}
