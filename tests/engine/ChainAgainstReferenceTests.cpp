// The engine's chain against the plain per-sample form of the same chain
// (ReferenceChain.h): over a table of settings, rates, channel counts, block
// sizes and changes in the middle of the signal, the two outputs stay within
// 1e-4 of each other on noise at -12 dBFS RMS once the first 10 ms are past.
//
// The bound is tight for this chain: its float filters turn a difference of
// one unit in the last place anywhere (the clipper curve against std::tanh,
// say) into output differences of about 1e-3. The engine's fast forms keep
// each stage's arithmetic as it is here, so the two agree to the bit.

#include "ReferenceChain.h"
#include "engine/dsp/DriveChain.h"
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace vyrDSP::dsp;
using vyrDSP::reference::ReferenceChain;

namespace
{
    constexpr float tolerance = 1.0e-4f;

    using chain_testing::defaults;

    RawParameterValues everythingOn()
    {
        auto p = defaults();
        p.drive = 10.0f;
        p.bite = 10.0f;
        p.limiterMode = 2.0f;
        p.hpfHz = 120.0f;
        p.lpfHz = 7000.0f;
        p.delayMs = 6.0f;
        p.globalMix = 50.0f;
        return p;
    }

    using Change = RawParameterValues (*) (RawParameterValues);

    struct Case
    {
        const char* name;
        RawParameterValues (*settings)();
        Change change; // applied from the block that holds the middle sample; null: none
    };

    const Case cases[] = {
        { "defaults", defaults, nullptr },
        { "everything on", everythingOn, nullptr },
        { "compressor driven hard",
          [] {
              auto p = defaults();
              p.inputGain = 18.0f;
              p.drive = 0.0f;
              p.tone = 3.0f;
              return p;
          },
          nullptr },
        { "clipper driven hard",
          [] {
              auto p = defaults();
              p.drive = 10.0f;
              p.level = 12.0f;
              p.tone = 9.0f;
              p.bite = 4.0f;
              return p;
          },
          nullptr },
        { "limiter driven hard, dual mono, polarity, post filters",
          [] {
              auto p = everythingOn();
              p.outputGain = 24.0f;
              p.limiterMode = 1.0f;
              p.channelMode = 1.0f;
              p.wetPolarity = 1.0f;
              p.filterPlacement = 1.0f;
              p.delayMs = 2.3f;
              p.globalMix = 80.0f;
              return p;
          },
          nullptr },
        { "tone leaves the centre",
          defaults,
          [] (RawParameterValues p) {
              p.tone = 8.5f;
              return p;
          } },
        { "tone goes dark",
          defaults,
          [] (RawParameterValues p) {
              p.tone = 0.0f;
              return p;
          } },
        { "bite leaves 0",
          defaults,
          [] (RawParameterValues p) {
              p.bite = 7.0f;
              return p;
          } },
        { "user high-pass and low-pass switched on",
          defaults,
          [] (RawParameterValues p) {
              p.hpfHz = 300.0f;
              p.lpfHz = 5000.0f;
              return p;
          } },
        { "a ramp that ends: drive, level and gains move",
          defaults,
          [] (RawParameterValues p) {
              p.drive = 9.0f;
              p.level = -6.0f;
              p.inputGain = 4.0f;
              p.outputGain = -3.0f;
              p.delayMs = 1.7f;
              return p;
          } },
        { "placement switch with both filters on",
          [] {
              auto p = defaults();
              p.hpfHz = 200.0f;
              p.lpfHz = 3000.0f;
              return p;
          },
          [] (RawParameterValues p) {
              p.filterPlacement = 1.0f;
              return p;
          } },
        { "everything on, then the limiter, mix and channel mode change",
          everythingOn,
          [] (RawParameterValues p) {
              p.limiterMode = 0.0f;
              p.globalMix = 100.0f;
              p.channelMode = 1.0f;
              p.bite = 0.0f;
              return p;
          } },
    };

    struct Stereo
    {
        std::vector<float> left, right;
    };

    // Gaussian noise at -12 dBFS RMS, different on the two channels.
    Stereo noise (int n)
    {
        std::mt19937 rng (7);
        std::normal_distribution<float> dist (0.0f, 0.25118864f);
        Stereo s { std::vector<float> (static_cast<size_t> (n)), std::vector<float> (static_cast<size_t> (n)) };
        for (int i = 0; i < n; ++i)
        {
            s.left[static_cast<size_t> (i)] = dist (rng);
            s.right[static_cast<size_t> (i)] = dist (rng);
        }
        return s;
    }

    template <typename Chain>
    Stereo run (const Case& c, double fs, int blockSize, bool stereo, const Stereo& input)
    {
        const auto first = c.settings();
        const auto later = c.change != nullptr ? c.change (first) : first;
        const int n = static_cast<int> (input.left.size());

        Chain chain;
        chain.prepare (fs, blockSize, first);
        Stereo s = input;
        for (int start = 0; start < n; start += blockSize)
        {
            const int len = std::min (blockSize, n - start);
            chain.process (s.left.data() + start, stereo ? s.right.data() + start : nullptr, len,
                           start + len > n / 2 ? later : first);
        }
        return s;
    }
} // namespace

TEST (ChainAgainstReference, StaysWithinTheToleranceOverTheTable)
{
    struct Layout
    {
        double fs;
        int blockSize;
        bool stereo;
    };
    // Rates, channel counts and block sizes: the usual 512, an odd one and one
    // shorter than the chain is deep.
    const Layout layouts[] = { { 48000.0, 512, true }, { 48000.0, 512, false }, { 44100.0, 333, true },
                               { 44100.0, 7, false },  { 96000.0, 1024, true }, { 96000.0, 3, true } };

    for (const auto& layout : layouts)
    {
        const int n = static_cast<int> (0.3 * layout.fs);
        const auto input = noise (n);
        const size_t from = static_cast<size_t> (0.01 * layout.fs);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", " << layout.fs << " Hz, block " << layout.blockSize
                                             << (layout.stereo ? ", stereo" : ", mono"));
            const auto expected = run<ReferenceChain> (c, layout.fs, layout.blockSize, layout.stereo, input);
            const auto actual = run<DriveChain> (c, layout.fs, layout.blockSize, layout.stereo, input);

            float worst = 0.0f;
            size_t worstAt = 0;
            for (size_t i = from; i < input.left.size(); ++i)
            {
                const float dl = std::abs (actual.left[i] - expected.left[i]);
                const float dr = layout.stereo ? std::abs (actual.right[i] - expected.right[i]) : 0.0f;
                // A NaN on either side fails: the comparison below is then false.
                if (! (std::max (dl, dr) <= worst))
                {
                    worst = std::isnan (dl) || std::isnan (dr) ? std::numeric_limits<float>::infinity()
                                                               : std::max (dl, dr);
                    worstAt = i;
                }
            }
            EXPECT_LE (worst, tolerance) << "at sample " << worstAt;
            if (! layout.stereo)
            {
                EXPECT_EQ (actual.right, input.right); // a mono block leaves channel 1 alone
            }
        }
    }
}

TEST (ChainAgainstReference, PeaksAgree)
{
    const double fs = 48000.0;
    const auto input = noise (4096);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = c.settings();
        ReferenceChain reference;
        DriveChain chain;
        reference.prepare (fs, 512, p);
        chain.prepare (fs, 512, p);
        Stereo a = input, b = input;
        for (int start = 0; start < 4096; start += 512)
        {
            const auto expected = reference.process (a.left.data() + start, a.right.data() + start, 512, p);
            const auto actual = chain.process (b.left.data() + start, b.right.data() + start, 512, p);
            EXPECT_NEAR (actual.input, expected.input, tolerance);
            EXPECT_NEAR (actual.outputLeft, expected.outputLeft, tolerance);
            EXPECT_NEAR (actual.outputRight, expected.outputRight, tolerance);
        }
    }
}

TEST (ChainAgainstReference, ANonFiniteInputInTheMiddleOfABlockIsSilenceInBoth)
{
    const double fs = 48000.0;
    auto input = noise (4800);
    input.left[1000] = std::numeric_limits<float>::quiet_NaN();
    input.right[2500] = std::numeric_limits<float>::infinity();
    input.left[2500] = -std::numeric_limits<float>::infinity();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = run<ReferenceChain> (c, fs, 512, true, input);
        const auto actual = run<DriveChain> (c, fs, 512, true, input);
        for (size_t i = 480; i < input.left.size(); ++i)
        {
            ASSERT_NEAR (actual.left[i], expected.left[i], tolerance) << i;
            ASSERT_NEAR (actual.right[i], expected.right[i], tolerance) << i;
        }
    }
}

TEST (ChainAgainstReference, AStateThatBlowsUpRestartsFromSilenceInBoth)
{
    // A finite input that overflows once the input gain is applied poisons the
    // channel's filters; both chains silence it and restart that channel.
    const double fs = 48000.0;
    auto input = noise (9600);
    for (size_t i = 7000; i < 7010; ++i) // after the input gain went up
        input.left[i] = 3.0e38f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Case loud { c.name, c.settings, [] (RawParameterValues p) {
                             p.inputGain = 30.0f;
                             return p;
                         } };
        const auto expected = run<ReferenceChain> (loud, fs, 256, true, input);
        const auto actual = run<DriveChain> (loud, fs, 256, true, input);
        for (size_t i = 480; i < input.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (actual.left[i])) << i;
            ASSERT_NEAR (actual.left[i], expected.left[i], tolerance) << i;
            ASSERT_NEAR (actual.right[i], expected.right[i], tolerance) << i;
        }
    }
}
