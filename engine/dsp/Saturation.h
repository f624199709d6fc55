#pragma once

#include "Vec4.h"

#include <cstdint>

namespace vyrDSP::dsp
{
    // The pedal's clipper curve, tanh, for four lanes at once. libm's tanhf
    // costs more than the rest of the pedal together; this one stays within
    // two units in the last place of it.
    //
    // |x| < 0.625: odd polynomial in x (Cephes tanhf).
    // otherwise:   1 - 2 / (exp(2|x|) + 1), with exp by range reduction to
    //              [-ln2/2, ln2/2], a degree-6 polynomial and an exponent
    //              built from bits. Above 9.5 the result rounds to 1 anyway.
    // NaN stays NaN so that a blown-up state is still seen downstream.
    inline Vec4 saturate (Vec4 x) noexcept
    {
        using Bits = std::int32_t __attribute__ ((vector_size (16)));
        const auto select = [] (Bits mask, Vec4 a, Vec4 b)
        { return reinterpret_cast<Vec4> ((reinterpret_cast<Bits> (a) & mask) | (reinterpret_cast<Bits> (b) & ~mask)); };

        const Bits signMask = reinterpret_cast<Bits> (splat (-0.0f));
        const Vec4 ax = reinterpret_cast<Vec4> (reinterpret_cast<Bits> (x) & ~signMask);

        // Small arguments. Polynomials are evaluated in Estrin's scheme: the
        // clipper sits on the chain's critical path, so latency is what counts.
        const Vec4 z = ax * ax;
        const Vec4 z2 = z * z;
        const Vec4 p = (splat (-3.33332819422e-1f) + z * 1.33314422036e-1f)
                       + (splat (-5.37397155531e-2f) + z * 2.06390887954e-2f) * z2 + z2 * z2 * -5.70498872745e-3f;
        const Vec4 poly = p * z * ax + ax;

        // Large arguments: e = exp(2|x|), |x| limited to 9.5.
        const Vec4 t = select (ax < 9.5f, ax, splat (9.5f)) * 2.0f;
        const Vec4 fx = t * 1.44269504088896341f + 0.5f;
        const Bits n = __builtin_convertvector (fx, Bits); // t > 0: truncation is floor
        const Vec4 fn = __builtin_convertvector (n, Vec4);
        Vec4 r = t - fn * 0.693359375f;
        r = r - fn * -2.12194440e-4f;
        const Vec4 r2 = r * r;
        const Vec4 q = (splat (5.0000001201e-1f) + r * 1.6666665459e-1f)
                       + (splat (4.1665795894e-2f) + r * 8.3334519073e-3f) * r2
                       + (splat (1.3981999507e-3f) + r * 1.9875691500e-4f) * (r2 * r2);
        Vec4 e = q * r2 + r + 1.0f;
        e = e * reinterpret_cast<Vec4> ((n + 127) << 23);
        const Vec4 large = 1.0f - 2.0f / (e + 1.0f);

        Vec4 y = select (ax < 0.625f, poly, large);
        y = reinterpret_cast<Vec4> (reinterpret_cast<Bits> (y) | (reinterpret_cast<Bits> (x) & signMask));
        return select (x == x, y, x);
    }

    inline float saturate (float x) noexcept { return saturate (splat (x))[0]; }
} // namespace vyrDSP::dsp
