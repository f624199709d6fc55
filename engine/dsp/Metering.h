#pragma once

#include <atomic>

namespace vyrDSP::dsp
{
    // Meter position 0..1 of a linear peak: a straight dB scale from -80 dB to
    // -24 dB (0 to 0.5) blended by a smoothstep between -30 and -18 dB into a
    // finer scale from -24 dB to 0 dB (0.5 to 1).
    float meterPosition (float linearPeak) noexcept;

    // The shared meter values: written by the audio thread and the message
    // thread's timer, read by the editor. Each is one atomic, relaxed order.
    struct MeterValues
    {
        std::atomic<float>& inputMeterLevel;
        std::atomic<float>& outputMeterLevel;
        std::atomic<float>& inputPeakHold;
        std::atomic<float>& outputPeakHold;
        std::atomic<double>& lastBlockTime;
        std::atomic<double>& lastMeterTickTime;
        std::atomic<bool>& isAudioActive;
    };

    // Input and output meters with held peaks, and the audio-activity flag.
    // The audio thread updates them after each block; the message thread's
    // timer lets them fall once blocks stop. Times are seconds on one clock,
    // passed in by the caller so that tests can drive it.
    class IoMeters
    {
    public:
        explicit IoMeters (MeterValues valuesToUse) noexcept : v (valuesToUse) {}

        // Holds and positions to 0, both times to now.
        void reset (double now) noexcept;

        // End of a processed block (audio thread).
        void updateAfterBlock (float inputPeak, float outputPeakLeft, float outputPeakRight, int numSamples,
                               double sampleRate, int numChannels) noexcept;

        // The 16 ms fall-back tick (message thread).
        void tick (double now) noexcept;

        static constexpr double activityTimeout = 0.2;
        static constexpr double fallbackDelay = 0.05;

    private:
        static float follow (float hold, float peak, float coefficient) noexcept;

        MeterValues v;

        // Audio thread only: the hold coefficient for the last rate and length.
        double cachedRate = 0.0;
        int cachedLength = -1;
        float cachedCoefficient = 1.0f;
    };
} // namespace vyrDSP::dsp
