#pragma once

#include "Vec4.h"

#include <cmath>

namespace vyrDSP::dsp
{
    // The pedal's clipper curve.
    inline float saturate (float x) noexcept { return std::tanh (x); }

    inline Vec4 saturate (Vec4 x) noexcept
    {
        return Vec4 { saturate (x[0]), saturate (x[1]), saturate (x[2]), saturate (x[3]) };
    }
} // namespace vyrDSP::dsp
