#pragma once

// Four float lanes in one SSE register. The chain keeps the left and right
// channels (and parallel filter paths) side by side so that each recursive
// stage costs one vector operation per sample. Lane arithmetic is plain IEEE
// float, so every lane computes exactly what the scalar code would.

namespace vyrDSP::dsp
{
    using Vec4 = float __attribute__ ((vector_size (16)));

    inline Vec4 splat (float v) noexcept { return Vec4 { v, v, v, v }; }

    // (a0, a1, b0, b1): the two channel lanes of a followed by those of b.
    inline Vec4 lowHalves (Vec4 a, Vec4 b) noexcept { return Vec4 { a[0], a[1], b[0], b[1] }; }

    // The upper two lanes moved down into the channel lanes.
    inline Vec4 upperHalf (Vec4 a) noexcept { return Vec4 { a[2], a[3], 0.0f, 0.0f }; }
} // namespace vyrDSP::dsp
