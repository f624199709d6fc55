#pragma once

#include "Vec4.h"

#include <juce_dsp/juce_dsp.h>

namespace vyrDSP::dsp
{
    // Normalised second-order coefficients (a0 = 1) in JUCE's raw order.
    struct BiquadCoefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

        static BiquadCoefficients from (const juce::dsp::IIR::Coefficients<float>& c) noexcept
        {
            const auto* raw = c.getRawCoefficients();
            return { raw[0], raw[1], raw[2], raw[3], raw[4] };
        }
    };

    // Four transposed direct-form II biquads that run in lockstep, one per lane.
    // The recursion is JUCE's IIR::Filter::processSample term for term, so a lane
    // gives bit for bit what a juce::dsp::IIR::Filter<float> with the same
    // coefficients gives.
    struct BiquadLanes
    {
        Vec4 b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
        Vec4 s1 {}, s2 {};

        void setLane (int lane, const BiquadCoefficients& c) noexcept
        {
            b0[lane] = c.b0;
            b1[lane] = c.b1;
            b2[lane] = c.b2;
            a1[lane] = c.a1;
            a2[lane] = c.a2;
            s1[lane] = 0.0f;
            s2[lane] = 0.0f;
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

        Vec4 process (Vec4 x) noexcept
        {
            const Vec4 y = (b0 * x) + s1;
            s1 = (b1 * x) - (a1 * y) + s2;
            s2 = (b2 * x) - (a2 * y);
            return y;
        }
    };
} // namespace vyrDSP::dsp
