// The whole chain: mix and bypass relations, polarity, delay, limiter ceiling,
// channel handling, block-size independence and finiteness at every rate.

#include "engine/dsp/DriveChain.h"
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace vyrDSP::dsp;

namespace
{
    using chain_testing::defaults;

    // Both channels must have the same length: run() takes its sample count from left alone and
    // steps through right by the same offsets.
    struct Stereo
    {
        std::vector<float> left, right;
    };

    // The fixed seed makes equal arguments return equal signals, so a reference run and a changed
    // run can be fed alike. Left and right draw in turn from one generator and therefore differ; a
    // test that needs identical channels has to copy one over the other.
    Stereo noise (int n, float amplitude, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        Stereo s { std::vector<float> (static_cast<size_t> (n)), std::vector<float> (static_cast<size_t> (n)) };
        for (int i = 0; i < n; ++i)
        {
            s.left[static_cast<size_t> (i)] = dist (rng);
            s.right[static_cast<size_t> (i)] = dist (rng);
        }
        return s;
    }

    // Left carries 196 Hz at 0.4 and right 330 Hz at 0.3, each over noise of up to 0.05, so the
    // peaks stay within 0.45 and 0.35. The unequal channels make linked and dual-mono dynamics
    // give different results. The rate must not be 0, since time is i / fs.
    Stereo guitarLike (int n, double fs)
    {
        Stereo s = noise (n, 0.05f, 5);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / fs;
            s.left[static_cast<size_t> (i)] += static_cast<float> (0.4 * std::sin (2.0 * M_PI * 196.0 * t));
            s.right[static_cast<size_t> (i)] += static_cast<float> (0.3 * std::sin (2.0 * M_PI * 330.0 * t));
        }
        return s;
    }

    // Runs the signal through a chain in blocks; a change of parameters can be
    // scheduled at a sample position (applied from the block that contains it).
    Stereo run (DriveChain& chain, Stereo s, const RawParameterValues& p, int blockSize, bool stereo = true,
                const RawParameterValues* later = nullptr, int laterAt = 0)
    {
        // The signal came in by value and is processed in place, so the caller's input survives
        // for comparison. The chain came in by reference and keeps its state, so successive calls
        // continue one stream.
        const int n = static_cast<int> (s.left.size());
        for (int start = 0; start < n; start += blockSize)
        {
            // The last block may be shorter: 24000 samples in blocks of 7 end with a block of 4.
            const int len = std::min (blockSize, n - start);
            const auto& params = (later != nullptr && start >= laterAt) ? *later : p;
            chain.process (s.left.data() + start, stereo ? s.right.data() + start : nullptr, len, params);
        }
        return s;
    }

    // A new chain per call keeps filter, delay and gain state from leaking between runs. Passing
    // the same set twice gives parameters that are settled from the first sample; passing two
    // different sets starts every ramp at sample 0.
    Stereo prepareAndRun (double fs, const Stereo& in, const RawParameterValues& atPrepare,
                          const RawParameterValues& whileRunning, int blockSize = 512, bool stereo = true)
    {
        DriveChain chain;
        chain.prepare (fs, blockSize, atPrepare);
        return run (chain, in, whileRunning, blockSize, stereo);
    }

    // An empty vector counts as finite.
    bool allFinite (const std::vector<float>& v)
    {
        return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
    }

    // std::max keeps m when the other value is NaN, so a NaN is skipped here and not reported;
    // allFinite has to check for that separately. A start at or past the end gives 0.
    float peak (const std::vector<float>& v, size_t from = 0)
    {
        float m = 0.0f;
        for (size_t i = from; i < v.size(); ++i)
            m = std::max (m, std::abs (v[i]));
        return m;
    }
} // namespace

TEST (DriveChain, BypassAndMixZeroGiveTheDryInputExactly)
{
    // The comparison is exact because a bypassed or fully dry output has to be the input itself,
    // not a sum in which a tiny wet share remains.
    const double fs = 48000.0;
    auto in = guitarLike (48000, fs);
    // Both bad samples lie well past the settling range, so the loop below covers them and expects
    // 0 in their place.
    in.left[30000] = std::numeric_limits<float>::quiet_NaN();
    in.right[30001] = -std::numeric_limits<float>::infinity();

    // Drive, bite, limiter and delay are all turned up so that any wet signal left in the bypassed
    // output would differ clearly from the input.
    auto bypass = defaults();
    bypass.bypassOn = 1.0f;
    bypass.drive = 10.0f;
    bypass.bite = 10.0f;
    bypass.limiterMode = 2.0f;
    bypass.delayMs = 3.3f;
    auto mixZero = defaults();
    mixZero.globalMix = 0.0f;
    mixZero.wetPolarity = 1.0f;

    for (const auto& target : { bypass, mixZero })
    {
        // Switched while running: 20 ms later the output is the input.
        const auto out = prepareAndRun (fs, in, defaults(), target);
        // 0.02 x 48000 = 960 samples for the fade plus one block of 512: the check begins at
        // sample 1472.
        const size_t settled = static_cast<size_t> (0.02 * fs) + 512;
        for (size_t i = settled; i < in.left.size(); ++i)
        {
            const float dryL = std::isfinite (in.left[i]) ? in.left[i] : 0.0f;
            const float dryR = std::isfinite (in.right[i]) ? in.right[i] : 0.0f;
            ASSERT_EQ (out.left[i], dryL) << i;
            ASSERT_EQ (out.right[i], dryR) << i;
        }
    }
}

// One fully wet run serves as the reference, and the mixed and inverted outputs are predicted from
// it sample by sample. Each run is prepared at its own settings, so no ramp disturbs the
// comparison.
TEST (DriveChain, PolarityAndMixAreLinearInTheWetSignal)
{
    const double fs = 44100.0;
    const auto in = guitarLike (20000, fs);
    auto wetParams = defaults();
    wetParams.drive = 7.0f;
    // 1.5 ms is 66.15 samples here, so wet and dry are visibly out of step, and a mix stage that
    // delayed the dry signal too would fail.
    wetParams.delayMs = 1.5f;
    const auto wet = prepareAndRun (fs, in, wetParams, wetParams);

    auto flipped = wetParams;
    flipped.wetPolarity = 1.0f;
    const auto inverted = prepareAndRun (fs, in, flipped, flipped);

    for (float mix : { 25.0f, 50.0f, 80.0f })
    {
        auto mixed = wetParams;
        mixed.globalMix = mix;
        const auto out = prepareAndRun (fs, in, mixed, mixed);
        const float w = mix / 100.0f;
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            // The dry term is taken at the same index as the output, undelayed. At 25 % the result
            // is 0.75 x input + 0.25 x wet.
            ASSERT_NEAR (out.left[i], in.left[i] + (wet.left[i] - in.left[i]) * w, 1.0e-6f) << i;
            ASSERT_NEAR (out.right[i], in.right[i] + (wet.right[i] - in.right[i]) * w, 1.0e-6f) << i;
        }
    }

    for (size_t i = 0; i < in.left.size(); ++i)
    {
        ASSERT_NEAR (inverted.left[i], -wet.left[i], 1.0e-6f);
        ASSERT_NEAR (inverted.right[i], -wet.right[i], 1.0e-6f);
    }
}

// Two chains prepared alike get the same constant signal, and polarity is the one setting that
// differs, so the ratio of their outputs is the polarity gain itself.
TEST (DriveChain, PolarityFlipPassesThroughSilenceHalfway)
{
    const double fs = 48000.0;
    // 4800 samples are 100 ms, twice the length of the ramp, handed over as a single block.
    Stereo dc { std::vector<float> (4800, 0.3f), std::vector<float> (4800, 0.3f) };
    auto p = defaults();
    p.drive = 0.0f;
    DriveChain reference, flipping;
    reference.prepare (fs, 4800, p);
    flipping.prepare (fs, 4800, p);
    auto flip = p;
    flip.wetPolarity = 1.0f;
    const auto wet = run (reference, dc, p, 4800);
    // The ramp moves by 2 / 2400 per sample, about 0.00083. Index 1199 is the 1200th step and
    // index 2399 the last one; the tolerance of 0.002 at the midpoint allows for a little over two
    // steps.
    const auto out = run (flipping, dc, flip, 4800);
    // 50 ms ramp: +1 to -1, through 0 at 25 ms (sample 1200).
    EXPECT_NEAR (out.left[1199], 0.0f, std::abs (wet.left[1199]) * 0.002f + 1.0e-7f);
    EXPECT_NEAR (out.left[2399], -wet.left[2399], 1.0e-7f);
}

// The undelayed output of the same chain is the reference, so the remaining stages cancel out and
// the delay alone is measured.
TEST (DriveChain, PhaseDelayInSamples)
{
    struct Case
    {
        double fs;
        float ms, samples;
    };
    for (const auto& c : { Case { 44100.0, 1.0f, 44.1f }, Case { 44100.0, 6.0f, 264.6f }, Case { 48000.0, 1.0f, 48.0f },
                           Case { 48000.0, 6.0f, 288.0f }, Case { 48000.0, 2.5f, 120.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, " << c.ms << " ms");
        const auto in = guitarLike (6000, c.fs);
        auto p = defaults();
        const auto undelayed = prepareAndRun (c.fs, in, p, p);
        p.delayMs = c.ms;
        const auto delayed = prepareAndRun (c.fs, in, p, p);

        // 44.1 samples split into 44 whole and 0.1 fractional, which gives 0.9 x the sample 44
        // back plus 0.1 x the sample 45 back.
        const int whole = static_cast<int> (std::floor (c.samples));
        const float frac = c.samples - static_cast<float> (whole);
        // Starting at whole + 1 keeps i - whole - 1 from going below index 0.
        for (int i = whole + 1; i < 6000; ++i)
        {
            const float a = undelayed.left[static_cast<size_t> (i - whole)];
            const float b = undelayed.left[static_cast<size_t> (i - whole - 1)];
            ASSERT_NEAR (delayed.left[static_cast<size_t> (i)], a + frac * (b - a), 1.0e-5f) << i;
        }
        for (int i = 0; i < whole; ++i)
            ASSERT_EQ (delayed.left[static_cast<size_t> (i)], 0.0f);
    }
}

// The gains of 12, 24 and 30 dB on full-scale noise push the signal far beyond the ceiling. The
// lower bound of 0.99 makes sure the limiter doesn't pass by simply turning everything down.
TEST (DriveChain, LimiterHoldsTheCeilingInBothModes)
{
    const double fs = 48000.0;
    const auto in = noise (48000, 1.0f, 9);
    for (float mode : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        auto p = defaults();
        p.drive = 10.0f;
        p.level = 24.0f;
        p.outputGain = 30.0f;
        p.inputGain = 12.0f;
        p.limiterMode = mode;
        const auto out = prepareAndRun (fs, in, p, p);
        EXPECT_LE (peak (out.left), limiterClipLevel);
        EXPECT_LE (peak (out.right), limiterClipLevel);
        EXPECT_GT (peak (out.left), 0.99f);

        // Counter-check with the limiter off: the same settings exceed 10, so it was the limiter
        // that held the ceiling above.
        p.limiterMode = 0.0f;
        EXPECT_GT (peak (prepareAndRun (fs, in, p, p).left), 10.0f);
    }
}

// When the limiter is switched off it keeps running until its weight has ramped out, then stops
// and puts its gains back to 1. A reduction left over from before would otherwise duck the signal
// the next time it is switched on.
TEST (DriveChain, LimiterTurnedOffStopsAfterItsRampAndRestsItsGains)
{
    const double fs = 48000.0;
    auto on = defaults();
    on.outputGain = 20.0f;
    on.limiterMode = 1.0f;
    auto off = on;
    off.limiterMode = 0.0f;

    DriveChain chain;
    chain.prepare (fs, 256, on);
    auto loud = noise (2048, 1.0f, 2);
    run (chain, loud, on, 256);
    // Proves that the limiter is working hard before it is switched off; without this the gains of
    // 1 at the end would mean nothing.
    EXPECT_LT (chain.getLimiter().gainLinked, 0.5f);

    auto more = noise (256, 1.0f, 3);
    // One block is 5.3 ms, so the 23 ms ramp is still under way after the first. Together with the
    // five that follow, 1536 samples or 32 ms have passed and the ramp is over. The blocks are
    // reprocessed in place, as their content doesn't matter here.
    chain.process (more.left.data(), more.right.data(), 256, off);
    EXPECT_TRUE (chain.isLimiterEngaged()); // ramping out over 23 ms
    for (int i = 0; i < 5; ++i)
        chain.process (more.left.data(), more.right.data(), 256, off);
    EXPECT_FALSE (chain.isLimiterEngaged());
    EXPECT_EQ (chain.getLimiter().gainLinked, 1.0f);
    EXPECT_EQ (chain.getLimiter().gainLeft, 1.0f);
}

// With no right channel the chain has to give bit for bit what it gives for two equal channels, in
// both channel modes.
TEST (DriveChain, MonoEqualsTheLeftChannelOfStereo)
{
    const double fs = 44100.0;
    auto in = guitarLike (20000, fs);
    // The channels must be equal: in linked mode a different right channel would change the shared
    // gain, and so the left output.
    in.right = in.left;
    auto p = defaults();
    p.drive = 8.0f;
    p.bite = 6.0f;
    p.tone = 2.0f;
    p.hpfHz = 150.0f;
    p.lpfHz = 6000.0f;
    p.limiterMode = 2.0f;
    p.outputGain = 10.0f;
    p.delayMs = 0.7f;
    for (float channelMode : { 0.0f, 1.0f })
    {
        p.channelMode = channelMode;
        const auto stereo = prepareAndRun (fs, in, p, p, 256, true);
        const auto mono = prepareAndRun (fs, in, p, p, 256, false);
        for (size_t i = 0; i < in.left.size(); ++i)
            ASSERT_EQ (mono.left[i], stereo.left[i]) << i;
    }
}

// The right input is the same in both runs while the left is either loud or silent. In dual mono
// the right output must not change by a single bit, which holds for compressor and limiter
// together since both are active.
TEST (DriveChain, DualMonoKeepsTheChannelsApart)
{
    const double fs = 48000.0;
    auto loudLeft = guitarLike (24000, fs);
    for (auto& s : loudLeft.left)
        s *= 2.0f;
    auto silentLeft = loudLeft;
    std::fill (silentLeft.left.begin(), silentLeft.left.end(), 0.0f);

    auto p = defaults();
    p.drive = 3.0f;
    p.limiterMode = 1.0f;
    p.outputGain = 12.0f;
    p.inputGain = 6.0f;
    p.channelMode = 1.0f;
    const auto a = prepareAndRun (fs, loudLeft, p, p);
    const auto b = prepareAndRun (fs, silentLeft, p, p);
    for (size_t i = 0; i < a.right.size(); ++i)
        ASSERT_EQ (a.right[i], b.right[i]) << i;

    // Counter-check in linked mode: the loud left now has to pull the right down by more than 10
    // %. The peaks are taken from sample 12000, after 250 ms, once the gains have settled.
    p.channelMode = 0.0f;
    const auto linkedA = prepareAndRun (fs, loudLeft, p, p);
    const auto linkedB = prepareAndRun (fs, silentLeft, p, p);
    EXPECT_LT (peak (linkedA.right, 12000), 0.9f * peak (linkedB.right, 12000));
}

// A mode switch has to hand the current gain reduction over; gains starting again at 1 would let a
// loud burst through. Linked to dual copies the shared gain to both sides, and dual to linked
// takes the smaller of the two.
TEST (DriveChain, SwitchingChannelModeReseedsTheDynamics)
{
    const double fs = 48000.0;
    auto p = defaults();
    p.limiterMode = 1.0f;
    p.outputGain = 20.0f;
    DriveChain chain;
    chain.prepare (fs, 512, p);
    auto loud = guitarLike (4096, fs);
    run (chain, loud, p, 512);
    const float linkedComp = chain.getCompressor().gainLinked;
    const float linkedLim = chain.getLimiter().gainLinked;

    auto dual = p;
    dual.channelMode = 1.0f;
    // A single silent sample is enough to trigger the switch. It moves the gains by one release
    // step at most, about 1/7200 of the way to 1 in the limiter, which is well within the
    // tolerance of 0.001.
    Stereo silence { std::vector<float> (1, 0.0f), std::vector<float> (1, 0.0f) };
    chain.process (silence.left.data(), silence.right.data(), 1, dual);
    EXPECT_NEAR (chain.getCompressor().gainLeft, linkedComp, 1.0e-3f);
    EXPECT_NEAR (chain.getCompressor().gainRight, linkedComp, 1.0e-3f);
    EXPECT_NEAR (chain.getLimiter().gainRight, linkedLim, 1.0e-3f);

    // Running the unequal channels in dual mode gives the two limiter gains time to part, so that
    // taking the smaller one can be told from taking the left.
    run (chain, loud, dual, 512);
    const float smaller = std::min (chain.getLimiter().gainLeft, chain.getLimiter().gainRight);
    chain.process (silence.left.data(), silence.right.data(), 1, p);
    EXPECT_NEAR (chain.getLimiter().gainLinked, smaller, 1.0e-3f);
}

// Exact equality means that ramps, coefficient updates and detectors must depend on the sample
// position and not on where a block begins or ends.
TEST (DriveChain, OutputDoesNotDependOnTheBlockSize)
{
    const double fs = 48000.0;
    const auto in = guitarLike (24000, fs);
    auto start = defaults();
    auto moved = defaults();
    moved.drive = 9.0f;
    moved.tone = 8.0f;
    moved.bite = 4.0f;
    moved.hpfHz = 300.0f;
    moved.lpfHz = 5000.0f;
    moved.filterPlacement = 1.0f;
    moved.limiterMode = 2.0f;
    moved.outputGain = 6.0f;
    moved.delayMs = 2.0f;
    moved.globalMix = 70.0f;
    moved.channelMode = 1.0f;
    moved.wetPolarity = 1.0f;

    // All changes at sample 0, so every ramp runs across block boundaries.
    const auto reference = prepareAndRun (fs, in, start, moved, 24000);
    // The sizes cover single samples, odd lengths with a short last block (7, 64 x 375 without
    // one, 512 with 448 left over) and blocks longer than the ramps.
    for (int blockSize : { 1, 7, 64, 480, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        const auto out = prepareAndRun (fs, in, start, moved, blockSize);
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], reference.left[i]) << i;
            ASSERT_EQ (out.right[i], reference.right[i]) << i;
        }
    }
}

// Each set is run twice at each rate, once moved to from the defaults and once from preparation
// on, because ramps and start values take different paths through the chain.
TEST (DriveChain, StaysFiniteAtEveryRateWithEveryParameterAtItsExtremes)
{
    RawParameterValues lows = defaults(), highs = defaults();
    lows.inputGain = -30.0f, highs.inputGain = 30.0f;
    lows.outputGain = -30.0f, highs.outputGain = 30.0f;
    lows.drive = 0.0f, highs.drive = 10.0f;
    lows.tone = 0.0f, highs.tone = 10.0f;
    lows.bite = 0.0f, highs.bite = 10.0f;
    lows.level = -24.0f, highs.level = 24.0f;
    lows.limiterMode = 0.0f, highs.limiterMode = 2.0f;
    lows.channelMode = 0.0f, highs.channelMode = 1.0f;
    lows.hpfHz = 10.0f, highs.hpfHz = 20000.0f;
    lows.lpfHz = 10.0f, highs.lpfHz = 20000.0f;
    lows.filterPlacement = 0.0f, highs.filterPlacement = 1.0f;
    lows.wetPolarity = 0.0f, highs.wetPolarity = 1.0f;
    lows.delayMs = 0.0f, highs.delayMs = 6.0f;
    lows.globalMix = 0.0f, highs.globalMix = 100.0f;

    // Values no knob can give: infinite gains and frequencies, and decibel figures whose linear
    // gain would overflow or vanish.
    RawParameterValues nonsense;
    for (float* f : { &nonsense.inputGain, &nonsense.drive, &nonsense.hpfHz, &nonsense.lpfHz, &nonsense.delayMs })
        *f = std::numeric_limits<float>::infinity();
    nonsense.outputGain = -1.0e30f;
    nonsense.level = 1.0e30f;

    std::vector<RawParameterValues> sets { lows, highs, RawParameterValues {}, nonsense };
    // Each parameter alone at each end, the rest at their defaults.
    constexpr int count = 15;
    for (int k = 0; k < count; ++k)
    {
        for (const auto* end : { &lows, &highs })
        {
            auto p = defaults();
            reinterpret_cast<float*> (&p)[k] = reinterpret_cast<const float*> (end)[k];
            sets.push_back (p);
        }
    }
    // Both user filters at their upper ends, after the pedal, at high drive.
    auto filters = highs;
    filters.globalMix = 100.0f;
    filters.limiterMode = 0.0f;
    sets.push_back (filters);

    for (double fs : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                       192000.0, 0.0, 4000.0, -48000.0 })
    {
        // A tenth of a second at the given rate. The clamp keeps the length positive for the
        // unusable rates too: 0, 4000 and -48000 give 800 samples.
        const int n = static_cast<int> (std::clamp (fs, 8000.0, 192000.0) * 0.1);
        auto loud = noise (n, 1.0f, 21);
        // The lower bound of 8000 avoids a division by zero in the sine's time, which would feed
        // the chain NaN in place of a signal.
        auto sine = guitarLike (n, std::max (fs, 8000.0));
        for (size_t i = 0; i < sets.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, set " << i);
            // Prepared at the defaults and moved, and prepared straight at the set.
            const auto moved = prepareAndRun (fs, loud, defaults(), sets[i], 333);
            const auto direct = prepareAndRun (fs, sine, sets[i], sets[i], 512);
            ASSERT_TRUE (allFinite (moved.left) && allFinite (moved.right));
            ASSERT_TRUE (allFinite (direct.left) && allFinite (direct.right));
        }
    }
}

// A rate of 8 kHz is accepted as it stands, and whatever is set above Nyquist is limited to 0.49 x
// 8000 = 3920 Hz, including the pedal's own low-pass at 11 kHz. The longest delay of 6 ms comes to
// 48 samples.
TEST (DriveChain, EightKilohertzRunsAtEightKilohertz)
{
    auto p = defaults();
    p.lpfHz = 10000.0f;
    p.hpfHz = 20000.0f;
    p.delayMs = 1.0f;
    DriveChain chain;
    chain.prepare (8000.0, 256, p);
    EXPECT_EQ (chain.getSampleRate(), 8000.0);
    EXPECT_EQ (chain.getMaxPhaseDelaySamples(), 48);
    EXPECT_FLOAT_EQ (chain.getUserLowPassCutoff(), 3920.0f);
    EXPECT_FLOAT_EQ (chain.getUserHighPassCutoff(), 3920.0f);
    EXPECT_FLOAT_EQ (chain.getVoicingLowPassFrequency(), 3920.0f);

    auto in = guitarLike (8000, 8000.0);
    const auto out = run (chain, in, p, 256);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
    EXPECT_GT (peak (out.left), 0.0f);
    // 1 ms at 8 kHz is 8 samples of silence before the first output.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (out.left[i], 0.0f);
    // The first input sample arrives exactly here, which also shows that the chain adds no latency
    // of its own.
    EXPECT_NE (out.left[8], 0.0f);
}

// 19 kHz lies above Nyquist at both rates, 11025 and 16000 Hz. The filter has to run at 0.49 x fs,
// which is 10804.5 and 15680 Hz, both while the cutoff moves there and when the filter changes its
// place.
TEST (DriveChain, HighPassAboveNyquistStaysStableAtLowRates)
{
    for (double fs : { 22050.0, 32000.0 })
    {
        auto p = defaults();
        DriveChain chain;
        chain.prepare (fs, 512, p);
        p.hpfHz = 19000.0f;
        for (float placement : { 0.0f, 1.0f })
        {
            p.filterPlacement = placement;
            // The chain is kept across both placements, so the second pass also covers the switch
            // while running. A peak below 2 over the rest of a second rules out slow growth.
            const auto out = run (chain, guitarLike (static_cast<int> (fs), fs), p, 512);
            EXPECT_TRUE (allFinite (out.left));
            EXPECT_LT (peak (out.left, 4096), 2.0f);
        }
        EXPECT_FLOAT_EQ (chain.getUserHighPassCutoff(), static_cast<float> (0.49 * fs));
    }
}

TEST (DriveChain, ABlownUpSampleIsSilencedAndTheChainRecovers)
{
    // 30 dB is a factor of about 31.6, so 3.0e38 passes the float limit of about 3.4e38 as soon as
    // the gain is applied.
    const double fs = 48000.0;
    auto p = defaults();
    p.inputGain = 30.0f;
    p.delayMs = 2.0f;
    DriveChain chain;
    chain.prepare (fs, 256, p);

    // A finite input that overflows once the input gain is applied.
    auto in = guitarLike (9600, fs);
    for (size_t i = 1000; i < 1010; ++i)
        in.left[i] = 3.0e38f;
    const auto out = run (chain, in, p, 256);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
    // The left channel restarted from silence and plays again.
    EXPECT_GT (peak (out.left, 4800), 0.1f);

    // Bypass and mix 0 hand the dry input through whatever the chain did.
    for (auto target : { 0, 1 })
    {
        // Prepared directly at bypass or mix 0, so equality is required from sample 0, and the
        // huge but finite samples have to come through unchanged.
        auto q = p;
        (target == 0 ? q.bypassOn : q.globalMix) = (target == 0 ? 1.0f : 0.0f);
        DriveChain c2;
        c2.prepare (fs, 256, q);
        const auto passed = run (c2, in, q, 256);
        for (size_t i = 0; i < in.left.size(); ++i)
            ASSERT_EQ (passed.left[i], in.left[i]) << i;
    }
}

// Replacing bad samples by 0 beforehand must give the same result as leaving them to the chain, in
// the dry and the wet share alike, hence the mix of 60 %. Comparing whole vectors also catches a
// NaN in the output, as NaN equals nothing.
TEST (DriveChain, NonFiniteInputCountsAsSilence)
{
    const double fs = 44100.0;
    auto in = guitarLike (4410, fs);
    auto zeroed = in;
    for (size_t i : { 5u, 100u, 2000u })
    {
        in.left[i] = std::numeric_limits<float>::quiet_NaN();
        in.right[i] = std::numeric_limits<float>::infinity();
        zeroed.left[i] = zeroed.right[i] = 0.0f;
    }
    auto p = defaults();
    p.globalMix = 60.0f;
    const auto a = prepareAndRun (fs, in, p, p);
    const auto b = prepareAndRun (fs, zeroed, p, p);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

// Switching the high-pass off fades its share out while the cutoff stays at 2000 Hz. Following the
// knob down to 0 would sweep the filter audibly during the fade.
TEST (DriveChain, HighPassOffFadesOutAtItsOldCutoff)
{
    const double fs = 48000.0;
    auto on = defaults();
    on.hpfHz = 2000.0f;
    on.drive = 0.0f;
    auto off = on;
    off.hpfHz = 0.0f;

    DriveChain chain;
    chain.prepare (fs, 480, on);
    run (chain, guitarLike (4800, fs), off, 480);
    EXPECT_FLOAT_EQ (chain.getUserHighPassCutoff(), 2000.0f);

    // On again elsewhere: the cutoff ramps from where it stayed.
    auto elsewhere = on;
    elsewhere.hpfHz = 500.0f;
    Stereo block { std::vector<float> (480, 0.1f), std::vector<float> (480, 0.1f) };
    chain.process (block.left.data(), block.right.data(), 480, elsewhere);
    // 480 samples are 10 ms: the cutoff is still between the two values after one block and has
    // arrived after the second, so the ramp takes more than 10 ms and no more than 20.
    EXPECT_GT (chain.getUserHighPassCutoff(), 500.0f);
    EXPECT_LT (chain.getUserHighPassCutoff(), 2000.0f);
    chain.process (block.left.data(), block.right.data(), 480, elsewhere);
    EXPECT_FLOAT_EQ (chain.getUserHighPassCutoff(), 500.0f);
}
