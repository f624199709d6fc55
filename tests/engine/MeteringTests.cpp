// Meter scale and ballistics, driven with explicit times in place of the clock.

#include "engine/dsp/Metering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vyrDSP::dsp::IoMeters;
using vyrDSP::dsp::meterPosition;

namespace
{
    float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

    // The meter values as the processor holds them, with readers.
    struct Meters
    {
        std::atomic<float> inputMeterLevel { 0.0f }, outputMeterLevel { 0.0f };
        std::atomic<float> inputPeakHold { 0.0f }, outputPeakHold { 0.0f };
        std::atomic<double> lastBlockTime { 0.0 }, lastMeterTickTime { 0.0 };
        std::atomic<bool> isAudioActive { false };
        IoMeters meters { { inputMeterLevel, outputMeterLevel, inputPeakHold, outputPeakHold, lastBlockTime,
                            lastMeterTickTime, isAudioActive } };

        explicit Meters (double now) { meters.reset (now); }

        void update (float in, float outL, float outR, int n, double fs, int channels)
        {
            meters.updateAfterBlock (in, outL, outR, n, fs, channels);
        }

        // What processBlock does at its end.
        void blockAt (double now)
        {
            isAudioActive = true;
            lastBlockTime = now;
        }

        void tick (double now) { meters.tick (now); }
        float getInputLevel() const { return inputMeterLevel; }
        float getOutputLevel() const { return outputMeterLevel; }
        float getInputPeakHold() const { return inputPeakHold; }
        float getOutputPeakHold() const { return outputPeakHold; }
        bool isActive() const { return isAudioActive; }
    };
} // namespace

TEST (MeterPosition, MapsDecibelsOntoTheScale)
{
    struct Case
    {
        float peak, position, tolerance;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& c : { Case { fromDb (-60.0f), 0.179f, 0.001f }, Case { fromDb (-40.0f), 0.357f, 0.001f },
                           Case { fromDb (-30.0f), 0.446f, 0.001f }, Case { fromDb (-24.0f), 0.5f, 0.0005f },
                           Case { fromDb (-18.0f), 0.625f, 0.0005f }, Case { fromDb (-12.0f), 0.75f, 0.0005f },
                           Case { fromDb (-6.0f), 0.875f, 0.0005f }, Case { 1.0f, 1.0f, 0.0f }, Case { 8.0f, 1.0f, 0.0f },
                           Case { fromDb (-79.9f), 0.0009f, 0.00005f }, Case { 0.99e-4f, 0.0f, 0.0f },
                           Case { 0.0f, 0.0f, 0.0f }, Case { -1.0f, 0.0f, 0.0f }, Case { nan, 0.0f, 0.0f },
                           Case { std::numeric_limits<float>::infinity(), 1.0f, 0.0f } })
    {
        SCOPED_TRACE (c.peak);
        EXPECT_NEAR (meterPosition (c.peak), c.position, c.tolerance);
    }
}

TEST (IoMeters, RiseAtOnceAndFallPerBlock)
{
    Meters m (10.0);

    m.update (1.0f, 0.25f, 0.5f, 512, 48000.0, 2);
    EXPECT_EQ (m.getInputLevel(), 1.0f);
    EXPECT_EQ (m.getOutputPeakHold(), 0.5f); // the louder channel

    // Silent 512-sample blocks at 48 kHz multiply the hold by exp(-(512/48000)/0.1).
    m.update (0.0f, 0.0f, 0.0f, 512, 48000.0, 2);
    EXPECT_NEAR (m.getInputPeakHold(), 0.8988f, 0.0001f);
    m.update (std::numeric_limits<float>::quiet_NaN(), -3.0f, 0.0f, 512, 48000.0, 2);
    EXPECT_NEAR (m.getInputPeakHold(), 0.8988f * 0.8988f, 0.0001f);

    // Mono takes channel 0 only.
    Meters mono (0.0);
    mono.update (0.0f, 0.1f, 0.9f, 64, 44100.0, 1);
    EXPECT_EQ (mono.getOutputPeakHold(), 0.1f);

    Meters fresh (0.0);
    fresh.update (fromDb (-24.0f), 0.0f, 0.0f, 64, 44100.0, 2);
    EXPECT_NEAR (fresh.getInputLevel(), 0.5f, 0.0005f);
}

TEST (IoMeters, TimerTakesOverOnlyWhenBlocksStop)
{
    Meters m (100.0);
    m.update (1.0f, 1.0f, 1.0f, 512, 48000.0, 2);
    m.blockAt (100.0);
    EXPECT_TRUE (m.isActive());

    // Within 50 ms of the last block the timer only notes its own time.
    m.tick (100.016);
    m.tick (100.032);
    m.tick (100.048);
    EXPECT_EQ (m.getInputPeakHold(), 1.0f);

    // The first falling tick uses the 16 ms since the previous one.
    m.tick (100.064);
    EXPECT_NEAR (m.getInputPeakHold(), std::exp (-0.016f / 0.15f), 1.0e-5f);
    EXPECT_NEAR (m.getInputPeakHold(), 0.899f, 0.001f);
    EXPECT_TRUE (m.isActive());

    // Activity ends at the first tick 0.2 s after the last block.
    m.tick (100.192);
    EXPECT_TRUE (m.isActive());
    m.tick (100.208);
    EXPECT_FALSE (m.isActive());

    // A long gap is treated as at most 0.15 s per tick; below 1e-5 all goes to 0.
    const float before = m.getOutputPeakHold();
    m.tick (105.0);
    EXPECT_NEAR (m.getOutputPeakHold(), before * std::exp (-1.0f), 1.0e-5f);
    for (int i = 0; i < 20; ++i)
        m.tick (106.0 + i);
    EXPECT_EQ (m.getInputPeakHold(), 0.0f);
    EXPECT_EQ (m.getOutputLevel(), 0.0f);
    EXPECT_EQ (m.getInputLevel(), 0.0f);
}

TEST (IoMeters, ClockGoingBackwardsHoldsTheLevel)
{
    Meters m (50.0);
    m.update (0.5f, 0.5f, 0.5f, 512, 48000.0, 2);
    m.blockAt (50.0);
    m.tick (51.0); // falls, notes 51.0
    const float held = m.getInputPeakHold();
    m.tick (50.5); // dt < 0: f = 1
    EXPECT_EQ (m.getInputPeakHold(), held);
}
