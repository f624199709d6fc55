// The chain's building blocks against the maths they come from: JUCE's own
// filters and delay line (bit for bit), the analogue prototypes of the
// shelves and peaks, std::tanh, and the compressor and limiter laws.

#include "engine/dsp/Biquad.h"
#include "engine/dsp/Dynamics.h"
#include "engine/dsp/ParameterMapping.h"
#include "engine/dsp/PhaseDelay.h"
#include "engine/dsp/Saturation.h"
#include "engine/dsp/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>

using namespace vyrDSP::dsp;

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // The same seed gives the same samples, so both sides of a comparison see identical input.
    std::vector<float> noise (int n, float amplitude, unsigned seed = 1)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        std::vector<float> v (static_cast<size_t> (n));
        for (auto& s : v)
            s = dist (rng);
        return v;
    }

    // Turns a linear amplitude into decibels; a gain of 0 gives minus infinity.
    float db (double gain) { return static_cast<float> (20.0 * std::log10 (gain)); }

    // A new kind needs a branch in makeJuce as well as in analogueMagnitude, since the tests
    // compare the two for each entry of the bank.
    enum class Kind
    {
        highPass,
        lowPass,
        lowShelf,
        highShelf,
        peak
    };

    // The gain applies to shelves and peaks; the pass filters carry 0 dB, which neither function
    // uses for them.
    struct FilterCase
    {
        const char* name;
        Kind kind;
        float frequency, q, gainDb;
    };

    // The fixed filter bank of the pedal.
    const FilterCase bank[] = {
        { "inputHighPass", Kind::highPass, 80.0f, 0.7f, 0.0f },
        { "clipHighPass", Kind::highPass, 12.0f, 0.707f, 0.0f },
        { "voicingLowShelf", Kind::lowShelf, 220.0f, 0.707f, 1.5f },
        { "voicingPeak", Kind::peak, 850.0f, 0.65f, 3.8f },
        { "voicingLowPass", Kind::lowPass, 11000.0f, 0.7f, 0.0f },
        { "biteFlat", Kind::peak, 2500.0f, 0.5f, 0.0f },
        { "biteBoost", Kind::peak, 2500.0f, 0.5f, 5.0f },
        { "toneFlatLow", Kind::lowShelf, 300.0f, 0.707f, 0.0f },
        { "toneFlatHigh", Kind::highShelf, 900.0f, 0.707f, 0.0f },
        { "toneBrightLow", Kind::lowShelf, 300.0f, 0.707f, -8.0f },
        { "toneBrightHigh", Kind::highShelf, 900.0f, 0.707f, 8.0f },
        { "toneDarkLow", Kind::lowShelf, 300.0f, 0.707f, 8.0f },
        { "toneDarkHigh", Kind::highShelf, 900.0f, 0.707f, -8.0f },
    };

    // JUCE's makers take the gain as a linear factor, so the decibels are converted first: 8 dB
    // becomes 2.512 and -8 dB becomes 0.398.
    Coefficients::Ptr makeJuce (const FilterCase& f, double fs)
    {
        const float g = decibelsToGain (f.gainDb);
        switch (f.kind)
        {
            case Kind::highPass:
                return Coefficients::makeHighPass (fs, f.frequency, f.q);
            case Kind::lowPass:
                return Coefficients::makeLowPass (fs, f.frequency, f.q);
            case Kind::lowShelf:
                return Coefficients::makeLowShelf (fs, f.frequency, f.q, g);
            case Kind::highShelf:
                return Coefficients::makeHighShelf (fs, f.frequency, f.q, g);
            case Kind::peak:
                return Coefficients::makePeakFilter (fs, f.frequency, f.q, g);
        }
        return {};
    }

    // The analogue prototype the bilinear transform starts from, at the
    // prewarped frequency that maps onto f.
    double analogueMagnitude (const FilterCase& f, double frequency, double fs)
    {
        // The bilinear transform bends the frequency axis by a tangent. Dividing two tangents puts
        // the filter's own frequency at w = 1, where a pass filter has a magnitude of exactly q:
        // 0.7, or -3.1 dB, for the 80 Hz high-pass.
        const double w = std::tan (juce::MathConstants<double>::pi * frequency / fs)
                         / std::tan (juce::MathConstants<double>::pi * f.frequency / fs);
        const std::complex<double> s (0.0, w);
        // A is the square root of the linear gain, because the prototypes reach the full gain as A
        // squared. For 5 dB the gain is 1.778 and A is 1.334; at the centre of a peak the quotient
        // becomes A / q over 1 / (A q), which is A squared again.
        const double A = std::sqrt (std::pow (10.0, f.gainDb / 20.0));
        const double q = f.q;
        std::complex<double> h;
        switch (f.kind)
        {
            case Kind::highPass:
                h = s * s / (s * s + s / q + 1.0);
                break;
            case Kind::lowPass:
                h = 1.0 / (s * s + s / q + 1.0);
                break;
            case Kind::lowShelf:
                // At s = 0 this is A squared, the full shelf gain, and for large s it tends to 1.
                // The high shelf below is its mirror image.
                h = A * (s * s + std::sqrt (A) / q * s + A) / (A * s * s + std::sqrt (A) / q * s + 1.0);
                break;
            case Kind::highShelf:
                h = A * (A * s * s + std::sqrt (A) / q * s + 1.0) / (s * s + std::sqrt (A) / q * s + A);
                break;
            case Kind::peak:
                h = (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
                break;
        }
        return std::abs (h);
    }

    // Steady-state gain of one lane for a sine, by projection on sin and cos.
    double measuredMagnitude (BiquadLanes lanes, double frequency, double fs)
    {
        // One second to let the start-up transient die away and one to measure. The slowest filter
        // in the bank, at 12 Hz, decays with a time constant of about 19 ms. Over one second a
        // whole-number frequency completes whole cycles, so the sums pick up no remainder.
        const int settle = static_cast<int> (fs), measure = static_cast<int> (fs);
        const double step = 2.0 * juce::MathConstants<double>::pi * frequency / fs;
        double sumSin = 0.0, sumCos = 0.0;
        for (int i = 0; i < settle + measure; ++i)
        {
            const double phase = step * i;
            // The lanes came in by value, so every measurement begins from the caller's state and
            // leaves it untouched.
            const float y = lanes.process (splat (static_cast<float> (std::sin (phase))))[0];
            if (i >= settle)
            {
                sumSin += y * std::sin (phase);
                sumCos += y * std::cos (phase);
            }
        }
        // The sum of sin squared over N samples is N / 2, hence the factor 2 / N. Combining both
        // sums with hypot makes the result independent of the filter's phase shift.
        return 2.0 * std::hypot (sumSin, sumCos) / measure;
    }
} // namespace

// Exact equality holds as long as the lanes do the same float operations in the same order as
// JUCE's filter. Rearranging the recurrence, even in a mathematically equal way, can break this
// test.
TEST (BiquadLanes, MatchJuceFilterBitForBit)
{
    const auto input = noise (4096, 1.0f);
    for (double fs : { 44100.0, 96000.0 })
    {
        for (const auto& f : bank)
        {
            SCOPED_TRACE (f.name);
            auto coefficients = makeJuce (f, fs);
            juce::dsp::IIR::Filter<float> reference (coefficients);
            BiquadLanes lanes;
            // All four lanes get the same filter, and the first and last are read back, so a
            // mistake in addressing the lanes shows up too.
            for (int lane = 0; lane < 4; ++lane)
                lanes.setLane (lane, BiquadCoefficients::from (*coefficients));

            for (float x : input)
            {
                const float expected = reference.processSample (x);
                const Vec4 y = lanes.process (splat (x));
                ASSERT_EQ (expected, y[0]);
                ASSERT_EQ (expected, y[3]);
            }
        }
    }
}

// Checks the response independently of JUCE's filter code: a wrong transfer of the coefficients
// can't hide behind a matching reference, because the expected values come from the analogue
// formulas.
TEST (BiquadLanes, FollowTheAnalogueResponse)
{
    const double fs = 48000.0;
    for (const auto& f : bank)
    {
        SCOPED_TRACE (f.name);
        BiquadLanes lanes;
        // Lane 0 is enough, as measuredMagnitude reads that one alone.
        lanes.setLane (0, BiquadCoefficients::from (*makeJuce (f, fs)));
        for (double frequency : { 40.0, 120.0, 300.0, 900.0, 2500.0, 6000.0, 15000.0 })
        {
            SCOPED_TRACE (frequency);
            const double expected = analogueMagnitude (f, frequency, fs);
            const double measured = measuredMagnitude (lanes, frequency, fs);
            // JUCE designs in single precision: the 12 Hz high-pass is off by 0.02 dB.
            EXPECT_NEAR (db (measured), db (expected), 0.05) << "measured " << measured;
        }
    }
}

TEST (BiquadLanes, LanesAreIndependent)
{
    BiquadLanes lanes;
    // The last argument is a linear gain: 2.0 is a peak of about 6 dB.
    const auto c = BiquadCoefficients::from (*Coefficients::makePeakFilter (48000.0, 2500.0f, 0.5f, 2.0f));
    for (int lane = 0; lane < 4; ++lane)
        lanes.setLane (lane, c);

    // Lanes 0 and 2 get an impulse while 1 and 3 get silence. With zero input on the next call,
    // whatever comes out is the lane's own memory, so 1 and 3 must stay at exactly 0.
    lanes.process (Vec4 { 1.0f, 0.0f, 0.5f, 0.0f });
    const Vec4 y = lanes.process (Vec4 {});
    EXPECT_NE (y[0], 0.0f);
    EXPECT_EQ (y[1], 0.0f);
    EXPECT_EQ (y[3], 0.0f);

    // Resetting one lane must clear its memory and leave the others ringing, which is why the
    // state of lane 2 is looked at afterwards.
    lanes.resetLane (0);
    EXPECT_EQ (lanes.process (Vec4 {})[0], 0.0f);
    EXPECT_NE (lanes.s1[2], 0.0f);
}

// Compares against JUCE at cutoffs from 10 Hz up to 0.49 x fs. The upper end stays just below
// Nyquist, where the tangent in the coefficient would run off to infinity.
TEST (StateVariableFilter, MatchesJuceTptFilterBitForBit)
{
    const auto input = noise (4096, 1.0f, 7);
    for (double fs : { 8000.0, 44100.0, 192000.0 })
    {
        for (float cutoff : { 10.0f, 200.0f, 3000.0f, static_cast<float> (0.49 * fs) })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, cutoff " << cutoff);
            juce::dsp::StateVariableTPTFilter<float> hp, lp;
            for (auto* f : { &hp, &lp })
            {
                // The rate has to be known before the cutoff is set, because the coefficient
                // depends on the ratio of the two.
                f->prepare ({ fs, 512, 2 });
                f->setResonance (1.0f / std::sqrt (2.0f));
                f->setCutoffFrequency (cutoff);
            }
            hp.setType (juce::dsp::StateVariableTPTFilterType::highpass);
            lp.setType (juce::dsp::StateVariableTPTFilterType::lowpass);

            StateVariableFilter ourHp, ourLp;
            for (auto* f : { &ourHp, &ourLp })
            {
                f->prepare (fs, 1.0f / std::sqrt (2.0f));
                f->setCutoff (cutoff);
            }

            for (float x : input)
            {
                // High-pass and low-pass use different channels, 1 and 0, matched with the lane of
                // the same index, so a mix-up of channel and lane doesn't go unnoticed.
                ASSERT_EQ (hp.processSample (1, x), ourHp.highPass (Vec4 { 0.0f, x, 0.0f, 0.0f })[1]);
                ASSERT_EQ (lp.processSample (0, x), ourLp.lowPass (Vec4 { x, 0.0f, 0.0f, 0.0f })[0]);
            }
        }
    }
}

// Covers no delay, whole delays and fractional ones. 44.1 samples must blend the samples 44 and 45
// back with weights of 0.9 and 0.1, using the same arithmetic as JUCE, since the comparison is
// exact.
TEST (PhaseDelay, MatchesJuceDelayLineWithFractionalDelays)
{
    const auto input = noise (2000, 1.0f, 3);
    for (float delay : { 0.0f, 1.0f, 44.1f, 264.6f, 265.0f, 288.0f })
    {
        SCOPED_TRACE (delay);
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference (265 + 8);
        reference.prepare ({ 44100.0, 512, 2 });
        // The maximum has to be raised before setDelay, because JUCE limits the delay to the
        // current maximum and 288 would exceed the 273 samples given at construction.
        reference.setMaximumDelayInSamples (288 + 8);
        PhaseDelay ours;
        ours.prepare (288 + 8);
        ours.setDelay (delay);
        reference.setDelay (delay);

        for (float x : input)
        {
            // Pushing before popping makes a delay of 0 return the sample just written; the other
            // order would give an older one.
            reference.pushSample (1, x);
            ASSERT_EQ (reference.popSample (1), ours.process (1, x));
        }
    }
}

TEST (PhaseDelay, ZeroDelayReturnsThePushedSampleAndWholeDelaysShiftExactly)
{
    PhaseDelay d;
    d.prepare (300);
    d.setDelay (0.0f);
    EXPECT_EQ (d.process (0, 0.25f), 0.25f);

    // Without the reset the 0.25 pushed above would reappear at index 47.
    d.reset();
    d.setDelay (48.0f);
    std::vector<float> out;
    for (int i = 0; i < 100; ++i)
        out.push_back (d.process (0, i == 3 ? 1.0f : 0.0f));
    // An impulse at index 3 with a delay of 48 comes out at 3 + 48 = 51, at full height and with
    // nothing beside it.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (out[static_cast<size_t> (i)], i == 51 ? 1.0f : 0.0f) << i;
}

// The block version has to match the single-sample version exactly, so a caller may use either,
// and split a signal anywhere, without hearing a difference.
TEST (PhaseDelay, RunsGiveWhatSampleBySampleGives)
{
    // Runs of several lengths that wrap around the line, delays from none to
    // the largest, the delay changed between runs.
    const auto input = noise (3000, 1.0f, 4);
    for (float delay : { 0.0f, 0.5f, 1.0f, 44.1f, 264.6f, 295.0f, 296.0f })
    {
        SCOPED_TRACE (delay);
        PhaseDelay bySample, byRun;
        bySample.prepare (288 + 8);
        byRun.prepare (288 + 8);
        // Room for the longest run, 512, plus the largest delay, 296, plus one more sample.
        std::vector<float> scratch (512 + 297);
        size_t at = 0;
        // The lengths add up to 2358 and so stay within the 3000 input samples.
        for (int length : { 1, 512, 7, 300, 512, 3, 511, 512 })
        {
            // The third run uses 3.25 samples in place of the outer delay, and the fourth returns
            // to it. Both versions must then read the history written under the other delay alike.
            const float d = length == 7 ? 3.25f : delay;
            bySample.setDelay (d);
            byRun.setDelay (d);
            std::vector<float> run (input.begin() + static_cast<long> (at),
                                    input.begin() + static_cast<long> (at) + length);
            byRun.process (1, run.data(), length, scratch.data());
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (run[static_cast<size_t> (i)], bySample.process (1, input[at + static_cast<size_t> (i)]))
                    << at + static_cast<size_t> (i);
            at += static_cast<size_t> (length);
        }
    }
}

// The tolerance combines an absolute part for small values with a relative one; near full output
// it comes to about 4.5e-7. The expected value is taken from the same x, so rounding that builds
// up in the loop variable doesn't matter.
TEST (Saturation, FollowsStdTanh)
{
    for (float x = -30.0f; x <= 30.0f; x += 0.0007f)
    {
        const float expected = std::tanh (x);
        const float got = saturate (x);
        ASSERT_NEAR (got, expected, 2.0e-7f + 2.5e-7f * std::abs (expected)) << x;
        // The vector and scalar versions have to agree exactly in each sign, otherwise the sound
        // would depend on the lane a channel runs in.
        ASSERT_EQ (saturate (Vec4 { x, -x, 0.0f, x })[1], saturate (-x));
    }
    EXPECT_EQ (saturate (0.0f), 0.0f);
    // Very small input comes back unchanged, and large input reaches exactly 1 without overflowing
    // on the way.
    EXPECT_EQ (saturate (1.0e-30f), 1.0e-30f);
    EXPECT_EQ (saturate (100.0f), 1.0f);
    EXPECT_EQ (saturate (-1.0e30f), -1.0f);
}

// At the three knob positions the threshold is -3, -5.5 and -8 dB and the makeup 0, 2.5 and 5 dB,
// so each step of the knob lowers one and raises the other by half a decibel.
TEST (DriveValues, FollowTheKnob)
{
    struct Case
    {
        float drive, pregain, threshold, makeup;
    };
    for (const auto& c : { Case { 0.0f, 1.0f, 0.70795f, 1.0f }, Case { 5.0f, 4.403f, 0.53088f, 1.33352f },
                           Case { 10.0f, 36.216f, 0.39811f, 1.77828f } })
    {
        SCOPED_TRACE (c.drive);
        const auto v = DriveValues::compute (c.drive);
        EXPECT_NEAR (v.pregain, c.pregain, 0.01f);
        EXPECT_NEAR (v.threshold, c.threshold, 1.0e-4f);
        EXPECT_NEAR (v.makeup, c.makeup, 1.0e-4f);
        EXPECT_FLOAT_EQ (v.inverseThreshold, 1.0f / v.threshold);
        // At drive 0 the formula gives 1.08 and is held at 1. At drive 10 it gives 1.08 x
        // 36.216^-0.45, about 0.215, and with the makeup of 1.778 the stored value is about 0.38.
        const float compensation = std::clamp (1.08f * std::pow (v.pregain, -0.45f), 0.08f, 1.0f);
        EXPECT_NEAR (v.levelCompensation, compensation * v.makeup, 1.0e-5f);
    }
}

// Rates below 8000 Hz and non-finite ones fall back to 44100 Hz, with 7999.9 and 8000 marking the
// edge. The delay size is 6 ms rounded up, so 264.6 becomes 265, and it is capped at 8192, which 3
// MHz would exceed with 18000.
TEST (ParameterMapping, SampleRateRuleAndDerivedSizes)
{
    struct Case
    {
        double host, effective;
        int maxDelay;
    };
    for (const auto& c : { Case { 0.0, 44100.0, 265 }, Case { 4000.0, 44100.0, 265 },
                           Case { std::nan (""), 44100.0, 265 }, Case { INFINITY, 44100.0, 265 },
                           Case { 7999.9, 44100.0, 265 }, Case { 8000.0, 8000.0, 48 }, Case { 44100.0, 44100.0, 265 },
                           Case { 48000.0, 48000.0, 288 }, Case { 96000.0, 96000.0, 576 },
                           Case { 192000.0, 192000.0, 1152 }, Case { 3.0e6, 3.0e6, 8192 } })
    {
        SCOPED_TRACE (c.host);
        EXPECT_EQ (effectiveSampleRate (c.host), c.effective);
        EXPECT_EQ (maxPhaseDelaySamplesFor (effectiveSampleRate (c.host)), c.maxDelay);
    }

    // The voicing low-pass is 11 kHz or 0.49 x fs, whichever is lower: 16000 Hz gives 7840, while
    // 48000 Hz would allow 23520 and keeps 11000.
    EXPECT_FLOAT_EQ (voicingLowPassFrequency (16000.0), 7840.0f);
    EXPECT_FLOAT_EQ (voicingLowPassFrequency (48000.0), 11000.0f);
    // NaN selects mode 0, fractions are rounded and large values are held at the last mode.
    EXPECT_EQ (limiterModeFrom (std::nanf ("")), 0);
    EXPECT_EQ (limiterModeFrom (1.5f), 2);
    EXPECT_EQ (limiterModeFrom (7.0f), 2);
    EXPECT_FLOAT_EQ (limiterReleaseCoefficient (1, 48000.0), std::exp (-1.0f / (48000.0f * 0.15f)));
    EXPECT_FLOAT_EQ (limiterReleaseCoefficient (2, 48000.0), std::exp (-1.0f / (48000.0f * 0.01f)));
    // Mode 0 shares the release of mode 1, so the coefficient stays usable when no mode is
    // selected.
    EXPECT_EQ (limiterReleaseCoefficient (0, 48000.0), limiterReleaseCoefficient (1, 48000.0));
}

// Above the threshold T the gain is (level / T)^(-2/3). A level of 8 T gets a gain of 0.25 and
// leaves at 2 T: 18 dB over become 6 dB over. At the threshold, below it and at silence the gain
// is 1.
TEST (Compressor, StaticCurveIsThreeToOneAboveTheThreshold)
{
    const float threshold = 0.5f;
    struct Case
    {
        float level, gain;
    };
    for (const auto& c : { Case { 0.1f, 1.0f }, Case { 0.5f, 1.0f }, Case { 1.0f, std::pow (2.0f, -2.0f / 3.0f) },
                           Case { 4.0f, std::pow (8.0f, -2.0f / 3.0f) }, Case { 0.0f, 1.0f } })
    {
        SCOPED_TRACE (c.level);
        EXPECT_NEAR (Compressor::targetGain (c.level, threshold, 1.0f / threshold), c.gain, 1.0e-6f);
    }

    // A steady input at twice the threshold settles at 2^(-2/3): 1.26 x T out.
    Compressor comp;
    comp.prepare (48000.0);
    float out = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        // The sample is processed in place, so it has to be set anew on each pass, or the
        // compressor would be fed its own output.
        float x = 2.0f * threshold;
        comp.processMono (x, threshold, 1.0f / threshold, 1.0f);
        out = x;
    }
    EXPECT_NEAR (comp.gainLeft, 0.63f, 0.001f);
    EXPECT_NEAR (out / threshold, 1.26f, 0.001f);
}

// Attack has a time constant of 5 ms and release one of 200 ms. Both coefficients are the share of
// the old gain that is kept per sample.
TEST (Compressor, AttackAndReleaseTimeConstants)
{
    const double fs = 48000.0;
    Compressor comp;
    comp.prepare (fs);
    EXPECT_FLOAT_EQ (comp.attackCoeff, static_cast<float> (std::exp (-1.0 / (0.005 * fs))));
    EXPECT_FLOAT_EQ (comp.releaseCoeff, static_cast<float> (std::exp (-1.0 / (0.2 * fs))));

    // After one time constant of a step a one-pole has covered 1 - 1/e of the way.
    const float target = Compressor::targetGain (8.0f, 1.0f, 1.0f);
    // 240 samples are 5 ms at 48 kHz. The target for 8 times the threshold is 0.25, so the gain
    // has fallen from 1 to about 0.526 by then.
    for (int i = 0; i < 240; ++i)
    {
        float x = 8.0f;
        comp.processMono (x, 1.0f, 1.0f, 1.0f);
    }
    EXPECT_NEAR ((1.0f - comp.gainLeft) / (1.0f - target), 1.0f - std::exp (-1.0f), 1.0e-3f);
}

// Left at 2.0 is four times the threshold, while right at 0.1 lies far below it. Dual mono leaves
// the right with just the makeup, 0.15. Linked, the left's gain of about 0.4 applies to it too,
// giving about 0.06 against a bound of 0.075.
TEST (Compressor, DualMonoKeepsTheChannelsApartAndLinkedDoesNot)
{
    for (float dualMono : { 0.0f, 1.0f })
    {
        Compressor comp;
        comp.prepare (48000.0);
        float right = 0.0f;
        for (int i = 0; i < 4800; ++i)
        {
            float l = 2.0f, r = 0.1f;
            comp.processStereo (l, r, dualMono, 0.5f, 2.0f, 1.5f);
            right = r;
        }
        if (dualMono > 0.5f)
            EXPECT_FLOAT_EQ (right, 0.1f * 1.5f);
        else
            EXPECT_LT (right, 0.1f * 1.5f * 0.5f);
    }
}

// The attack is immediate: the sample that causes the reduction already leaves at the ceiling. The
// release then follows a one-pole back towards a gain of 1.
TEST (Limiter, BringsAPeakToTheCeilingOnTheSameSampleAndReleases)
{
    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        const double fs = 48000.0;
        const float release = limiterReleaseCoefficient (mode, fs);
        Limiter lim;
        float x = 2.0f;
        lim.processMono (x, release, 1.0f);
        EXPECT_FLOAT_EQ (x, limiterCeiling);
        EXPECT_FLOAT_EQ (lim.gainLeft, limiterCeiling / 2.0f);

        // 480 samples in mode 2 and 7200 in mode 1. Silence is fed meanwhile, so nothing asks for
        // a new reduction.
        const int timeConstant = static_cast<int> ((mode == 2 ? 0.01 : 0.15) * fs);
        for (int i = 0; i < timeConstant; ++i)
        {
            float quiet = 0.0f;
            lim.processMono (quiet, release, 1.0f);
        }
        const float start = limiterCeiling / 2.0f;
        // Measured as the covered share of the way from the starting gain to 1, which makes the
        // same figure, about 0.632, valid for both modes.
        EXPECT_NEAR ((lim.gainLeft - start) / (1.0f - start), 1.0f - std::exp (-1.0f), 1.0e-3f);
    }
}

// Noise of up to 40 asks for a new gain on nearly every pair. The weight of 0.3 stands for a
// moment in the middle of a mode switch, when linked and dual gains are blended, and the clip
// level has to hold there as well.
TEST (Limiter, NeverExceedsTheClipLevelAndBlendsByItsOnWeight)
{
    const auto input = noise (20000, 40.0f, 11);
    for (float dualMono : { 0.0f, 0.3f, 1.0f })
    {
        Limiter lim;
        for (size_t i = 0; i + 1 < input.size(); i += 2)
        {
            float l = input[i], r = input[i + 1];
            lim.processStereo (l, r, limiterReleaseCoefficient (2, 48000.0), dualMono, 1.0f);
            ASSERT_LE (std::abs (l), limiterClipLevel);
            ASSERT_LE (std::abs (r), limiterClipLevel);
        }
    }

    Limiter full, half;
    float a = 3.0f, b = 3.0f;
    full.processMono (a, 0.99f, 1.0f);
    // At an on weight of 0.5 the output is the average of the limited signal and the untouched
    // input of 3.
    half.processMono (b, 0.99f, 0.5f);
    EXPECT_FLOAT_EQ (b, 0.5f * (a + 3.0f));
}

// Linked, the right takes the gain the left needs, ceiling / 4, although it is below the ceiling
// itself. In dual mono it has to pass bit for bit. The left ends at the ceiling in both cases.
TEST (Limiter, DualMonoKeepsALoudLeftFromDuckingTheRight)
{
    for (float dualMono : { 0.0f, 1.0f })
    {
        Limiter lim;
        float l = 4.0f, r = 0.5f;
        lim.processStereo (l, r, 0.999f, dualMono, 1.0f);
        if (dualMono > 0.5f)
            EXPECT_EQ (r, 0.5f);
        else
            EXPECT_NEAR (r, 0.5f * limiterCeiling / 4.0f, 1.0e-6f);
        EXPECT_NEAR (l, limiterCeiling, 1.0e-6f);
    }
}
