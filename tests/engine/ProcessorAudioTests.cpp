// The processor's audio path around the chain: preparation, splitting of
// oversized blocks, playing on while a state is applied, bypass and mix
// through the parameters, metering and the activity flag.

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    void setParameter (DrovasMirelluxAudioProcessor& p, const char* id, float realValue)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (realValue));
    }

    void prepare (DrovasMirelluxAudioProcessor& p, int channels, double rate, int blockSize)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }

    juce::AudioBuffer<float> noise (int channels, int n, float amplitude, unsigned seed)
    {
        juce::AudioBuffer<float> b (channels, n);
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, dist (rng));
        return b;
    }

    void process (DrovasMirelluxAudioProcessor& p, juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
    }

    // Runs a long buffer through in blocks of the given size.
    void processInBlocks (DrovasMirelluxAudioProcessor& p, juce::AudioBuffer<float>& b, int blockSize)
    {
        for (int start = 0; start < b.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> piece (b.getArrayOfWritePointers(), b.getNumChannels(), start,
                                            std::min (blockSize, b.getNumSamples() - start));
            process (p, piece);
        }
    }

    struct FixedPlayHead : juce::AudioPlayHead
    {
        bool playing = false, givesPosition = true;

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! givesPosition)
                return {};
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }
    };
} // namespace

TEST (ProcessorAudio, UnpreparedOrReleasedBlocksAreSilentAndLeaveTheMeters)
{
    DrovasMirelluxAudioProcessor processor;
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            prepare (processor, 2, 48000.0, 256);
            processor.releaseResources();
            EXPECT_EQ (processor.preparedBlockSize.load(), 0);
        }
        processor.inputMeterLevel = 0.3f;
        processor.lastBlockTime = 12.0;
        auto buffer = noise (2, 256, 0.5f, 1);
        process (processor, buffer);
        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
        EXPECT_EQ (processor.inputMeterLevel.load(), 0.3f);
        EXPECT_EQ (processor.lastBlockTime.load(), 12.0);
    }
}

TEST (ProcessorAudio, PreparationRules)
{
    struct Case
    {
        double rate;
        int block;
        double expectedRate;
        int expectedBlock;
    };
    for (const auto& c : { Case { 0.0, 0, 44100.0, 64 }, Case { 4000.0, 128, 44100.0, 128 },
                           Case { std::nan (""), -5, 44100.0, 64 }, Case { 8000.0, 32, 8000.0, 32 },
                           Case { 96000.0, 1024, 96000.0, 1024 } })
    {
        SCOPED_TRACE (c.rate);
        DrovasMirelluxAudioProcessor processor;
        processor.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (processor.preparedBlockSize.load(), c.expectedBlock);
        EXPECT_EQ (processor.driveChain.getSampleRate(), c.expectedRate);
        EXPECT_EQ (processor.inputPeakHold.load(), 0.0f);
    }
}

TEST (ProcessorAudio, OversizedBlocksRunAsPreparedPieces)
{
    const auto input = noise (2, 1000, 0.6f, 2);

    DrovasMirelluxAudioProcessor whole, pieces;
    for (auto* p : { &whole, &pieces })
    {
        prepare (*p, 2, 48000.0, 256);
        setParameter (*p, "ts9DriveKnob", 8.0f);
        setParameter (*p, "msDelayForPhase", 1.3f);
    }

    auto a = input;
    process (whole, a); // 256, 256, 256 and 232 inside
    auto b = input;
    processInBlocks (pieces, b, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;
}

TEST (ProcessorAudio, BypassAndMixZeroHandTheInputThrough)
{
    for (const char* id : { "bypassOn", "globalMix" })
    {
        SCOPED_TRACE (id);
        DrovasMirelluxAudioProcessor processor;
        prepare (processor, 2, 44100.0, 512);
        setParameter (processor, "ts9DriveKnob", 10.0f);
        setParameter (processor, "limiterButton", 2.0f);
        setParameter (processor, id, std::string (id) == "bypassOn" ? 1.0f : 0.0f);

        auto warmUp = noise (2, 2048, 0.7f, 3); // past the 20 ms ramp
        process (processor, warmUp);

        auto buffer = noise (2, 512, 0.7f, 4);
        buffer.setSample (1, 17, std::numeric_limits<float>::quiet_NaN());
        const auto input = buffer;
        process (processor, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float dry = input.getSample (ch, i);
                ASSERT_EQ (buffer.getSample (ch, i), std::isfinite (dry) ? dry : 0.0f);
            }
    }
}

TEST (ProcessorAudio, AStateBeingAppliedPlaysOnWithTheLastBlocksValues)
{
    // `applied` goes through a state apply that replaces its values; `plain` gets the
    // same new values as ordinary parameter changes when that apply ends. Both must
    // sound the same throughout: no dry gap while the tree is replaced, and the usual
    // glide to the new values after it.
    DrovasMirelluxAudioProcessor applied, plain;
    for (auto* p : { &applied, &plain })
    {
        prepare (*p, 2, 48000.0, 512);
        setParameter (*p, "inputGain", 6.0f);
        setParameter (*p, "ts9DriveKnob", 10.0f);
        setParameter (*p, "ts9LevelKnob", 12.0f);
    }

    const auto newValues = [] (DrovasMirelluxAudioProcessor& p)
    {
        setParameter (p, "inputGain", -6.0f);
        setParameter (p, "ts9DriveKnob", 1.0f);
        setParameter (p, "ts9LevelKnob", -12.0f);
        setParameter (p, "ts9ToneKnob", 0.0f);
    };

    const auto playBoth = [&] (int block)
    {
        auto a = noise (2, 512, 0.25f, 50u + (unsigned) block);
        a.setSample (1, 10, std::numeric_limits<float>::infinity());
        auto b = a;
        process (applied, a);
        process (plain, b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << " ch " << ch << " " << i;
    };

    int block = 0;
    for (; block < 4; ++block)
        playBoth (block);

    applied.stateApply.beginApply();
    newValues (applied); // the tree is being replaced under the audio thread
    for (; block < 8; ++block)
        playBoth (block);
    EXPECT_FALSE (applied.driveChain.isRamping());

    applied.stateApply.endApply();
    newValues (plain);
    playBoth (block++);
    EXPECT_TRUE (applied.driveChain.isRamping()); // 20 ms glide, longer than one block
    for (; block < 12; ++block)
        playBoth (block);

    EXPECT_EQ (applied.inputPeakHold.load(), plain.inputPeakHold.load());
    EXPECT_EQ (applied.outputPeakHold.load(), plain.outputPeakHold.load());
}

TEST (ProcessorAudio, MonoBlocksInDualMonoLeaveNoSmootherRamping)
{
    // Dual Mono has no meaning for one channel; preparation sets its weight to 1,
    // mono blocks must not leave it waiting for a ramp they never advance.
    DrovasMirelluxAudioProcessor processor;
    setParameter (processor, "channelMode", 1.0f);
    prepare (processor, 1, 48000.0, 512);

    for (int block = 0; block < 3; ++block)
    {
        auto buffer = noise (1, 512, 0.5f, 60u + (unsigned) block);
        process (processor, buffer);
    }
    EXPECT_FALSE (processor.driveChain.isRamping());
}

TEST (ProcessorAudio, MetersFollowTheBlocksAndActivityTheTransport)
{
    DrovasMirelluxAudioProcessor processor;
    prepare (processor, 2, 48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 100, 1.0f);
    process (processor, buffer);
    EXPECT_EQ (processor.inputMeterLevel.load(), 1.0f);
    EXPECT_GT (processor.outputMeterLevel.load(), 0.0f);
    EXPECT_TRUE (processor.isAudioActive.load()); // no play head
    EXPECT_GT (processor.lastBlockTime.load(), 0.0);

    FixedPlayHead head;
    processor.setPlayHead (&head);
    process (processor, buffer);
    EXPECT_FALSE (processor.isAudioActive.load());
    head.playing = true;
    process (processor, buffer);
    EXPECT_TRUE (processor.isAudioActive.load());
    head.playing = false;
    head.givesPosition = false;
    process (processor, buffer);
    EXPECT_TRUE (processor.isAudioActive.load());
    processor.setPlayHead (nullptr);
}

TEST (ProcessorAudio, MonoBusRunsTheLeftChain)
{
    DrovasMirelluxAudioProcessor mono, stereo;
    prepare (mono, 1, 48000.0, 512);
    prepare (stereo, 2, 48000.0, 512);
    const auto input = noise (1, 4096, 0.5f, 6);

    auto m = input;
    processInBlocks (mono, m, 512);
    juce::AudioBuffer<float> s (2, 4096);
    s.copyFrom (0, 0, input, 0, 0, 4096);
    s.copyFrom (1, 0, input, 0, 0, 4096);
    processInBlocks (stereo, s, 512);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (m.getSample (0, i), s.getSample (0, i)) << i;
}

TEST (ProcessorAudio, EightKilohertzUsesEightKilohertzThroughout)
{
    DrovasMirelluxAudioProcessor processor;
    setParameter (processor, "msDelayForPhase", 1.0f);
    setParameter (processor, "lpfHz", 10000.0f);
    prepare (processor, 2, 8000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    process (processor, buffer);

    // 1 ms is 8 samples here, not 44.1; the low-pass stays below Nyquist.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (buffer.getSample (0, i), 0.0f);
    EXPECT_NE (buffer.getSample (0, 8), 0.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    EXPECT_FLOAT_EQ (processor.driveChain.getUserLowPassCutoff(), 3920.0f);
}

namespace
{
    constexpr int changeAt = 512 * 47; // 0.5 s in: the compressor has settled
    constexpr int total = changeAt + 512 * 4;

    // A 110 Hz sine at 0.3 on both channels through the processor in 512-sample
    // blocks; Drive moves from `from` to `to` (when they differ) before the block
    // at changeAt. Returns the left output.
    std::vector<float> playDriveMove (float from, float to)
    {
        DrovasMirelluxAudioProcessor processor;
        setParameter (processor, "ts9DriveKnob", from);
        prepare (processor, 2, 48000.0, 512);

        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int start = 0; start < total; start += 512)
        {
            if (start == changeAt)
                setParameter (processor, "ts9DriveKnob", to);
            for (int i = 0; i < 512; ++i)
            {
                const float x = 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f
                                                 * static_cast<float> (start + i) / 48000.0f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            process (processor, buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        return out;
    }

    const struct
    {
        float from, to;
    } driveMoves[] = { { 10.0f, 0.0f }, { 0.0f, 10.0f }, { 2.0f, 8.0f } };

    float largestStep (const std::vector<float>& s, int from, int to)
    {
        float largest = 0.0f;
        for (int i = std::max (from, 1); i < to; ++i)
            largest = std::max (largest, std::abs (s[(size_t) i] - s[(size_t) i - 1]));
        return largest;
    }
} // namespace

TEST (ProcessorAudio, ADriveChangeGlidesWithoutAClick)
{
    // Everything that follows from Drive (pregain, level compensation, the
    // compressor's threshold and makeup) must glide together: a value that
    // switches at the block boundary is a step in the output there.
    constexpr int firstMs = 48;
    constexpr int glide = 1200; // the 20 ms glide and 5 ms after it
    for (const auto& m : driveMoves)
    {
        SCOPED_TRACE (testing::Message() << "Drive " << m.from << " to " << m.to);
        const auto moved = playDriveMove (m.from, m.to);
        const auto stayed = playDriveMove (m.from, m.from);
        const auto atTarget = playDriveMove (m.to, m.to);

        // Over the first millisecond of the change: steps about those of the
        // unchanged sound there (the glide's own start adds a little).
        EXPECT_LE (largestStep (moved, changeAt, changeAt + firstMs),
                   3.0f * largestStep (stayed, changeAt, changeAt + firstMs));
        // Through the glide: no step beyond what either setting makes on its own.
        EXPECT_LE (largestStep (moved, changeAt, changeAt + glide),
                   1.5f * std::max (largestStep (stayed, changeAt, changeAt + glide),
                                    largestStep (atTarget, changeAt, changeAt + glide)));
    }
}

TEST (ProcessorAudio, ADriveGlideStaysBetweenTheLevelsOfItsEnds)
{
    // The level compensation must follow the gliding pregain: lagging it, the
    // clipper saturates while the compensation is still at its old value and the
    // level swells for the length of the glide.
    constexpr int window = 480; // 10 ms
    const auto levelDb = [] (const std::vector<float>& s, int from)
    {
        double sum = 0.0;
        for (int i = from; i < from + window; ++i)
            sum += static_cast<double> (s[(size_t) i]) * s[(size_t) i];
        return 10.0 * std::log10 (sum / window);
    };
    for (const auto& m : driveMoves)
    {
        SCOPED_TRACE (testing::Message() << "Drive " << m.from << " to " << m.to);
        const auto moved = playDriveMove (m.from, m.to);
        const auto stayed = playDriveMove (m.from, m.from);
        const auto atTarget = playDriveMove (m.to, m.to);

        for (int start = changeAt; start < changeAt + 3 * window; start += window)
        {
            const double a = levelDb (stayed, start), b = levelDb (atTarget, start);
            EXPECT_LE (levelDb (moved, start), std::max (a, b) + 1.0) << "at " << start - changeAt;
            EXPECT_GE (levelDb (moved, start), std::min (a, b) - 1.0) << "at " << start - changeAt;
        }
    }
}
