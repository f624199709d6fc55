// Tones and noise through the built VST3 bundle: levels, bypass, mix and the
// limiter's ceiling as a host hears them.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace hosttest;

namespace
{
    // Our parameter indices as a host sees them.
    enum Param
    {
        bypass = 0,
        input = 1,
        output = 2,
        drive = 3,
        level = 6,
        limiter = 7,
        mix = 14
    };

    // Takes the normalised value from 0 to 1, not the displayed one: 0.5 on `mix` means 50 %.
    void set (juce::AudioPluginInstance& plugin, int index, float normalised)
    {
        plugin.getParameters()[index]->setValueNotifyingHost (normalised);
    }

    // Plays blocks of a signal through a prepared plug-in; returns the input
    // and the output of the last `keep` blocks, one after the other.
    struct Played
    {
        juce::AudioBuffer<float> in, out;
    };

    // Prepares, plays and releases the plug-in in one call, so parameters are set before it. The
    // blocks ahead of the last `keep` let start-up changes settle and are not returned. `keep`
    // must not exceed `blocks`, or the start of both returned buffers is never written.
    Played play (juce::AudioPluginInstance& plugin, int channels, int blocks, int keep,
                 const std::function<float (int channel, int sample)>& source, double rate = 48000.0, int block = 512)
    {
        plugin.setRateAndBufferSizeDetails (rate, block);
        plugin.prepareToPlay (rate, block);

        Played p { juce::AudioBuffer<float> (channels, keep * block), juce::AudioBuffer<float> (channels, keep * block) };
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // Fills one whole channel before the next. A source that ignores its arguments, such
            // as noiseSource(), depends on this order for its sequence.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, source (ch, b * block + i));

            // Negative while blocks are still being discarded: with 20 blocks and 10 kept, block 9
            // gives -1, block 10 gives 0 and block 19 gives 9.
            const int slot = b - (blocks - keep);
            if (slot >= 0)
                for (int ch = 0; ch < channels; ++ch)
                    p.in.copyFrom (ch, slot * block, buffer, ch, 0, block);

            // Works in place, so the input has to be copied before this call and the output after
            // it.
            plugin.processBlock (buffer, midi);

            if (slot >= 0)
                for (int ch = 0; ch < channels; ++ch)
                    p.out.copyFrom (ch, slot * block, buffer, ch, 0, block);
        }
        plugin.releaseResources();
        return p;
    }

    // Copies of the returned function share one generator through the pointer and continue the
    // same sequence. A new source with the same seed starts it again, so two plug-ins can be fed
    // identical noise.
    std::function<float (int, int)> noiseSource (float amplitude, unsigned seed)
    {
        auto rng = std::make_shared<std::mt19937> (seed);
        return [rng, amplitude] (int, int)
        { return std::uniform_real_distribution<float> (-amplitude, amplitude) (*rng); };
    }

    // The phase comes from the sample's index since the start of play, so the tone runs on
    // unbroken across blocks and is the same in each channel. `rate` must match the one given to
    // play(), or the pitch is off.
    std::function<float (int, int)> sineSource (float frequency, float amplitude, double rate = 48000.0)
    {
        return [=] (int, int i)
        { return amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)); };
    }

    // Averages over all channels together. A full sine of amplitude 0.3 gives about 0.21. The
    // buffer must not be empty, as the sum is divided by its sample count.
    float rms (const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                sum += static_cast<double> (b.getSample (ch, i)) * b.getSample (ch, i);
        return static_cast<float> (std::sqrt (sum / (b.getNumChannels() * b.getNumSamples())));
    }
} // namespace

TEST (Vst3Sound, ATonePlaysAtASaneLevelAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channels");
            auto plugin = load (Format::vst3, channels, rate);
            ASSERT_NE (plugin, nullptr);
            // Keeps the last 8 of 40 blocks, 4096 samples per channel, at each rate.
            const auto p = play (*plugin, channels, 40, 8, sineSource (196.0f, 0.3f, rate), rate);
            const float level = rms (p.out);
            EXPECT_GT (level, 0.05f);
            EXPECT_LT (level, 1.0f);
            EXPECT_LE (p.out.getMagnitude (0, p.out.getNumSamples()), 1.5f);
        }
    }
}

TEST (Vst3Sound, BypassAndMixZeroGiveTheInputBack)
{
    for (int which : { 0, 1 })
    {
        SCOPED_TRACE (which == 0 ? "bypass" : "mix 0");
        auto plugin = load (Format::vst3);
        ASSERT_NE (plugin, nullptr);
        // Full drive makes the processed sound differ clearly from the input, so any of it leaking
        // through would show.
        set (*plugin, drive, 1.0f);
        set (*plugin, which == 0 ? bypass : mix, which == 0 ? 1.0f : 0.0f);
        const auto p = play (*plugin, 2, 20, 10, noiseSource (0.5f, 3));
        // Compares exactly and at the same index, so even a rounding step or a delay of one sample
        // fails.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < p.out.getNumSamples(); ++i)
                ASSERT_EQ (p.out.getSample (ch, i), p.in.getSample (ch, i)) << ch << " " << i;
    }
}

TEST (Vst3Sound, HalfMixIsTheMeanOfDryAndWet)
{
    auto wetPlugin = load (Format::vst3);
    auto halfPlugin = load (Format::vst3);
    ASSERT_NE (wetPlugin, nullptr);
    ASSERT_NE (halfPlugin, nullptr);
    set (*halfPlugin, mix, 0.5f);

    // Equal seeds give both plug-ins the same input, which lets the dry signal be taken from
    // either run. This one keeps its starting mix and stands for the fully wet sound.
    const auto wet = play (*wetPlugin, 2, 20, 10, noiseSource (0.4f, 7));
    const auto half = play (*halfPlugin, 2, 20, 10, noiseSource (0.4f, 7));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < wet.out.getNumSamples(); ++i)
        {
            // For an input of 0.2 and a wet output of 0.6 the half mix must be 0.4. This holds
            // only while dry and wet stay aligned in time.
            const float expected = 0.5f * (wet.in.getSample (ch, i) + wet.out.getSample (ch, i));
            ASSERT_NEAR (half.out.getSample (ch, i), expected, 1.0e-5f) << ch << " " << i;
        }
}

TEST (Vst3Sound, TheLimiterHoldsItsCeilingOnLoudNoise)
{
    for (float mode : { 0.5f, 1.0f })
    {
        SCOPED_TRACE (mode);
        auto plugin = load (Format::vst3);
        ASSERT_NE (plugin, nullptr);
        set (*plugin, input, 0.7f);
        set (*plugin, drive, 1.0f);
        set (*plugin, level, 1.0f);
        set (*plugin, output, 1.0f);
        set (*plugin, limiter, mode);
        const auto p = play (*plugin, 2, 30, 20, noiseSource (1.0f, 11));
        const float peak = p.out.getMagnitude (0, p.out.getNumSamples());
        EXPECT_LE (peak, 0.99965465f);
        // The lower bound keeps a silent or much too quiet output from passing as limited.
        EXPECT_GT (peak, 0.9f);
    }

    // Without it the same settings go far above full scale.
    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    set (*plugin, drive, 1.0f);
    set (*plugin, level, 1.0f);
    set (*plugin, output, 1.0f);
    const auto p = play (*plugin, 2, 30, 20, noiseSource (1.0f, 11));
    // The limiter and the input gain keep their starting values here. Peaks above 4 show that
    // these settings give the limiter real work to do.
    EXPECT_GT (p.out.getMagnitude (0, p.out.getNumSamples()), 4.0f);
}
