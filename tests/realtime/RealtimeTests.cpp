// processBlock must not allocate or lock, whatever the host sends: counted
// through the allocator and mutex interposer of this executable.

#include "AllocationInterposer.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <random>

namespace
{
    // One row of the table in ProcessBlockNeitherAllocatesNorLocks. The defaults let a row name
    // just what differs from a stereo run in blocks of 512.
    struct Scenario
    {
        const char* name;
        int channels = 2;
        // Used in turn, one size per block, starting over after the last.
        std::vector<int> blockSizes { 512 };
        // Called before each block with its index; an empty function leaves the parameters alone.
        std::function<void (DrovasMirelluxAudioProcessor&, int block)> automate;
        // Changes the input after it has been filled with noise.
        std::function<void (juce::AudioBuffer<float>&)> spoil;
    };

    void setParameter (DrovasMirelluxAudioProcessor& p, const char* id, float realValue)
    {
        auto* param = p.apvts.getParameter (id);
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_NE (param, nullptr) << id;
        // Values are given in the parameter's own units, while the host interface takes 0 to 1.
        param->setValueNotifyingHost (param->convertTo0to1 (realValue));
    }

    void everythingOn (DrovasMirelluxAudioProcessor& p, int)
    {
        setParameter (p, "ts9DriveKnob", 10.0f);
        setParameter (p, "ts9BiteKnob", 10.0f);
        setParameter (p, "hpfHz", 120.0f);
        setParameter (p, "lpfHz", 7000.0f);
        setParameter (p, "limiterButton", 2.0f);
        setParameter (p, "msDelayForPhase", 6.0f);
        setParameter (p, "globalMix", 50.0f);
    }

    void everythingMoving (DrovasMirelluxAudioProcessor& p, int block)
    {
        // k alternates between 0 and 1, so parameters built on it jump between two values on each
        // block. The others use different periods, which varies the combinations. Block 3, for
        // example, has bypass on, inputGain 3, limiterButton 0, hpfHz 500, lpfHz 8000, and both
        // filterButton and wetPolarity at 1.
        const float k = static_cast<float> (block % 2);
        setParameter (p, "bypassOn", block % 7 == 3 ? 1.0f : 0.0f);
        setParameter (p, "inputGain", -3.0f + 6.0f * k);
        setParameter (p, "outputGain", 2.0f - 4.0f * k);
        setParameter (p, "ts9DriveKnob", 2.0f + 7.0f * k);
        setParameter (p, "ts9ToneKnob", 1.0f + 8.0f * k);
        setParameter (p, "ts9BiteKnob", 9.0f * k);
        setParameter (p, "ts9LevelKnob", -6.0f + 12.0f * k);
        setParameter (p, "limiterButton", static_cast<float> (block % 3));
        setParameter (p, "channelMode", k);
        // 0 on each fifth block, otherwise 100 on even and 500 on odd ones.
        setParameter (p, "hpfHz", block % 5 == 0 ? 0.0f : 100.0f + 400.0f * k);
        setParameter (p, "lpfHz", block % 4 == 0 ? 20001.0f : 3000.0f + 5000.0f * k);
        // Integer division holds the value for two blocks: 0, 0, 1, 1.
        setParameter (p, "filterButton", static_cast<float> ((block / 2) % 2));
        setParameter (p, "wetPolarity", static_cast<float> ((block / 3) % 2));
        setParameter (p, "msDelayForPhase", 6.0f * k);
        setParameter (p, "globalMix", 40.0f + 60.0f * k);
    }

    // The generator is passed by reference so that successive blocks get different noise, while
    // its fixed seed repeats the same run.
    void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> dist (-0.8f, 0.8f);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, dist (rng));
    }

    void prepare (DrovasMirelluxAudioProcessor& p, int channels, double rate, int blockSize)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // The channel layout has to be in place before prepareToPlay, which may size its storage
        // by it.
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }
} // namespace

TEST (Realtime, TheInterposerSeesAllocationsAndLocks)
{
    // Control for the tests below: if the interposer were not linked in, their zero counts would
    // prove nothing. The limits are minimums because the vector and its storage can be separate
    // allocations.
    rtcheck::arm();
    auto* p = new std::vector<int> (100);
    delete p;
    std::mutex m;
    m.lock();
    m.unlock();
    const auto counts = rtcheck::disarm();
    EXPECT_GE (counts.allocations, 1);
    EXPECT_GE (counts.frees, 1);
    EXPECT_GE (counts.locks, 1);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    // Needs a block of at least 21 samples. 3.0e38 is finite but close to the float maximum of
    // about 3.4e38, so a modest gain overflows it.
    const auto spoilWithNonFinite = [] (juce::AudioBuffer<float>& b)
    {
        b.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
        b.setSample (b.getNumChannels() - 1, 9, std::numeric_limits<float>::infinity());
        b.setSample (0, 20, 3.0e38f);
    };

    // All scenarios are prepared for 512 samples, so the blocks of 4096 and 1000 are larger than
    // announced.
    const Scenario scenarios[] = {
        { "stereo defaults" },
        { "mono defaults", 1 },
        { "stereo everything on", 2, { 512 }, everythingOn },
        { "stereo everything moving", 2, { 512 }, everythingMoving },
        { "mono everything moving", 1, { 512 }, everythingMoving },
        { "odd and oversized blocks", 2, { 1, 13, 511, 512, 4096, 1000 }, everythingMoving },
        { "non-finite and overflowing input", 2, { 512 },
          [] (DrovasMirelluxAudioProcessor& p, int) { setParameter (p, "inputGain", 30.0f); }, spoilWithNonFinite },
    };

    std::mt19937 rng (4);
    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        DrovasMirelluxAudioProcessor processor;
        prepare (processor, s.channels, 48000.0, 512);
        juce::MidiBuffer midi;

        // Buffers are made before arming: the host owns them.
        std::vector<juce::AudioBuffer<float>> buffers;
        for (int size : s.blockSizes)
            buffers.emplace_back (s.channels, size);

        // Forty blocks take the list of six sizes round more than six times, so each size also
        // meets differing parameter values.
        for (int block = 0; block < 40; ++block)
        {
            if (s.automate)
            {
                // Host automation reaches parameterChanged on the audio thread. JUCE's own
                // listener lists lock, so only allocations are counted here.
                rtcheck::arm();
                s.automate (processor, block);
                const auto automation = rtcheck::disarm();
                ASSERT_EQ (automation.allocations, 0) << "automation, block " << block;
                ASSERT_EQ (automation.frees, 0) << "automation, block " << block;
            }
            // With six sizes, block 2 has 511 samples and block 6 is back at 1.
            auto& buffer = buffers[static_cast<size_t> (block) % buffers.size()];
            // Processing works in place, so the buffer still holds earlier output and is refilled
            // first.
            fillNoise (buffer, rng);
            if (s.spoil)
                s.spoil (buffer);

            rtcheck::arm();
            processor.processBlock (buffer, midi);
            // Disarmed before the assertions, whose messages may allocate.
            const auto counts = rtcheck::disarm();
            ASSERT_EQ (counts.allocations, 0) << "block " << block;
            ASSERT_EQ (counts.frees, 0) << "block " << block;
            ASSERT_EQ (counts.locks, 0) << "block " << block;
        }
    }
}

TEST (Realtime, StateApplyAndUnpreparedBlocksNeitherAllocateNorLock)
{
    DrovasMirelluxAudioProcessor processor;
    prepare (processor, 2, 44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    std::mt19937 rng (8);

    // The apply stays open across five blocks, so processBlock runs each time while a state change
    // is in progress.
    processor.stateApply.beginApply();
    for (int block = 0; block < 5; ++block)
    {
        fillNoise (buffer, rng);
        rtcheck::arm();
        processor.processBlock (buffer, midi);
        const auto counts = rtcheck::disarm();
        // None of the counts can be negative, so a sum of zero means that each is zero.
        ASSERT_EQ (counts.allocations + counts.frees + counts.locks, 0);
    }
    // Closed before the release, so that the last block tests the unprepared processor alone.
    processor.stateApply.endApply();

    // One more block arrives after the release, with no new prepareToPlay.
    processor.releaseResources();
    fillNoise (buffer, rng);
    rtcheck::arm();
    processor.processBlock (buffer, midi);
    const auto counts = rtcheck::disarm();
    EXPECT_EQ (counts.allocations + counts.frees + counts.locks, 0);
}
