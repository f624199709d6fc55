#pragma once

#include "Vec4.h"

#include <cmath>

namespace vyrDSP::dsp
{
    // Topology-preserving-transform state-variable filter for the two channel
    // lanes, tuned exactly as juce::dsp::StateVariableTPTFilter (g, R2 and h are
    // computed in the same precision), so its outputs match JUCE's.
    struct StateVariableFilter
    {
        void prepare (double newSampleRate, float newResonance) noexcept
        {
            sampleRate = newSampleRate;
            resonance = newResonance;
            reset();
        }

        void setCutoff (float cutoffHz) noexcept
        {
            const auto gain = static_cast<float> (std::tan (3.141592653589793 * cutoffHz / sampleRate));
            const auto r2 = static_cast<float> (1.0 / resonance);
            const auto hh = static_cast<float> (1.0 / (1.0 + r2 * gain + gain * gain));
            g = splat (gain);
            gPlusR2 = splat (gain + r2);
            h = splat (hh);
        }

        void reset() noexcept
        {
            s1 = Vec4 {};
            s2 = Vec4 {};
        }

        void resetLane (int lane) noexcept
        {
            s1[lane] = 0.0f;
            s2[lane] = 0.0f;
        }

        Vec4 highPass (Vec4 x) noexcept
        {
            const Vec4 yHP = h * (x - s1 * gPlusR2 - s2);
            step (yHP);
            return yHP;
        }

        Vec4 lowPass (Vec4 x) noexcept
        {
            const Vec4 yHP = h * (x - s1 * gPlusR2 - s2);
            return step (yHP);
        }

        // Advances both integrators and returns the low-pass output.
        Vec4 step (Vec4 yHP) noexcept
        {
            const Vec4 yBP = yHP * g + s1;
            s1 = yHP * g + yBP;
            const Vec4 yLP = yBP * g + s2;
            s2 = yBP * g + yLP;
            return yLP;
        }

        double sampleRate = 44100.0;
        float resonance = 0.70710678f;
        Vec4 g {}, gPlusR2 {}, h {};
        Vec4 s1 {}, s2 {};
    };
} // namespace vyrDSP::dsp
