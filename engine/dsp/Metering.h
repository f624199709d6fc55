#pragma once

#include <atomic>

namespace vyrDSP::dsp
{
    // Meter position 0..1 of a linear peak: a straight dB scale from -80 dB to
    // -24 dB (0 to 0.5) blended by a smoothstep between -30 and -18 dB into a
    // finer scale from -24 dB to 0 dB (0.5 to 1).
    float meterPosition (float linearPeak) noexcept;

    // Input and output meters with held peaks, and the audio-activity flag.
    // The audio thread updates them after each block; the message thread's
    // timer lets them fall once blocks stop. Times are seconds on one clock,
    // passed in by the caller so that tests can drive it.
    class IoMeters
    {
    public:
        // Holds and positions to 0, both times to now.
        void reset (double now) noexcept;

        // End of a processed block (audio thread).
        void updateAfterBlock (float inputPeak, float outputPeakLeft, float outputPeakRight, int numSamples,
                               double sampleRate, int numChannels) noexcept;

        // Set by every processed block, after the meter update.
        void blockFinished (double now, bool audioActive) noexcept;

        // The 16 ms fall-back tick (message thread).
        void tick (double now) noexcept;

        float getInputLevel() const noexcept { return inputMeterLevel.load (std::memory_order_relaxed); }
        float getOutputLevel() const noexcept { return outputMeterLevel.load (std::memory_order_relaxed); }
        float getInputPeakHold() const noexcept { return inputPeakHold.load (std::memory_order_relaxed); }
        float getOutputPeakHold() const noexcept { return outputPeakHold.load (std::memory_order_relaxed); }
        double getLastBlockTime() const noexcept { return lastBlockTime.load (std::memory_order_relaxed); }
        bool isAudioActive() const noexcept { return audioActive.load (std::memory_order_relaxed); }

        static constexpr double activityTimeout = 0.2;
        static constexpr double fallbackDelay = 0.05;

    private:
        static float follow (float hold, float peak, float coefficient) noexcept;

        std::atomic<float> inputMeterLevel { 0.0f }, outputMeterLevel { 0.0f };
        std::atomic<float> inputPeakHold { 0.0f }, outputPeakHold { 0.0f };
        std::atomic<double> lastBlockTime { 0.0 }, lastMeterTickTime { 0.0 };
        std::atomic<bool> audioActive { false };

        // Audio thread only: the hold coefficient for the last rate and length.
        double cachedRate = 0.0;
        int cachedLength = -1;
        float cachedCoefficient = 1.0f;
    };
} // namespace vyrDSP::dsp
