#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyrDSP::dsp
{
    // The raw (real-unit) values of the fifteen host parameters as the audio
    // path reads them once per block. A missing parameter reads as NaN and is
    // then mapped like a non-finite value.
    struct RawParameterValues
    {
        static constexpr float missing = std::numeric_limits<float>::quiet_NaN();

        float bypassOn = missing;
        float inputGain = missing;
        float outputGain = missing;
        float drive = missing;
        float tone = missing;
        float bite = missing;
        float level = missing;
        float limiterMode = missing;
        float channelMode = missing;
        float hpfHz = missing;
        float lpfHz = missing;
        float filterPlacement = missing;
        float wetPolarity = missing;
        float delayMs = missing;
        float globalMix = missing;
    };

    // The rate the whole chain runs at: the host's when it is finite and at
    // least 8 kHz, otherwise 44.1 kHz. prepare and process use this one rule.
    inline double effectiveSampleRate (double hostRate) noexcept
    {
        return (std::isfinite (hostRate) && hostRate >= 8000.0) ? hostRate : 44100.0;
    }

    inline float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

    inline float limitTo (float value, float lo, float hi) noexcept { return value < lo ? lo : (value > hi ? hi : value); }

    inline float decibelsToGain (float db) noexcept { return static_cast<float> (std::pow (10.0, db / 20.0)); }

    // Everything that follows from the Drive knob, computed only when it moves.
    struct DriveValues
    {
        float drive = std::numeric_limits<float>::quiet_NaN(); // the limited knob value these hold for
        float pregain = 1.0f;
        float levelCompensation = 1.0f; // includes the makeup
        float threshold = 1.0f;
        float makeup = 1.0f;
        float inverseThreshold = 1.0f;

        static DriveValues compute (float limitedDrive) noexcept;

        // The level compensation for a pregain and a makeup in single precision, for
        // every sample of a glide; compute gives the settled value in double.
        static float levelCompensationFor (float pregain, float makeup) noexcept
        {
            return limitTo (1.08f * std::pow (pregain, -0.45f), 0.08f, 1.0f) * makeup;
        }
    };

    // Limiter mode 0 Off, 1 Safe, 2 Aggro.
    inline int limiterModeFrom (float raw) noexcept
    {
        return static_cast<int> (limitTo (std::round (finiteOr (raw, 0.0f)), 0.0f, 2.0f));
    }

    inline float limiterReleaseCoefficient (int mode, double sampleRate) noexcept
    {
        const double seconds = mode >= 2 ? 0.01 : 0.15;
        return static_cast<float> (std::exp (-1.0 / (std::max (1.0, sampleRate) * seconds)));
    }

    // Highest user-filter cutoff a rate allows; above it the filters are unstable.
    inline float userFilterCutoffLimit (double sampleRate) noexcept { return static_cast<float> (0.49 * sampleRate); }

    inline float voicingLowPassFrequency (double sampleRate) noexcept
    {
        return static_cast<float> (std::min (11000.0, 0.49 * sampleRate));
    }

    inline int maxPhaseDelaySamplesFor (double sampleRate) noexcept
    {
        return static_cast<int> (limitTo (static_cast<float> (std::ceil (0.006 * sampleRate)), 0.0f, 8192.0f));
    }
} // namespace vyrDSP::dsp
