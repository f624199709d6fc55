#pragma once

#include "Vec4.h"

#include <cstdint>
#include <limits>

namespace vyrDSP::dsp
{
    // Integer lanes as wide as a float vector of that many bytes.
    template <int bytes>
    struct LaneBits;
    template <>
    struct LaneBits<16>
    {
        using type = std::int32_t __attribute__ ((vector_size (16)));
    };
    template <>
    struct LaneBits<32>
    {
        using type = std::int32_t __attribute__ ((vector_size (32)));
    };

    // The pedal's clipper curve, tanh, for four (or any number of) lanes at once. libm's tanhf
    // costs more than the rest of the pedal together; this one stays within
    // two units in the last place of it.
    //
    // |x| < 0.625: odd polynomial in x (Cephes tanhf).
    // otherwise:   1 - 2 / (exp(2|x|) + 1), with exp by range reduction to
    //              [-ln2/2, ln2/2], a degree-6 polynomial and an exponent
    //              built from bits. Above 9.5 the result rounds to 1 anyway.
    // NaN stays NaN so that a blown-up state is still seen downstream.
    template <typename Lanes>
    inline Lanes saturateLanes (Lanes x) noexcept
    {
        using Bits = typename LaneBits<sizeof (Lanes)>::type;
        const auto splat = [] (float v) { return Lanes {} + v; };
        const auto select = [] (Bits mask, Lanes a, Lanes b)
        { return reinterpret_cast<Lanes> ((reinterpret_cast<Bits> (a) & mask) | (reinterpret_cast<Bits> (b) & ~mask)); };

        const Bits signMask = Bits {} + std::numeric_limits<std::int32_t>::min();
        const Lanes ax = reinterpret_cast<Lanes> (reinterpret_cast<Bits> (x) & ~signMask);

        // Small arguments. Polynomials are evaluated in Estrin's scheme: the
        // clipper sits on the chain's critical path, so latency is what counts.
        const Lanes z = ax * ax;
        const Lanes z2 = z * z;
        const Lanes p = (splat (-3.33332819422e-1f) + z * 1.33314422036e-1f)
                       + (splat (-5.37397155531e-2f) + z * 2.06390887954e-2f) * z2 + z2 * z2 * -5.70498872745e-3f;
        const Lanes poly = p * z * ax + ax;

        // Large arguments: e = exp(2|x|), |x| limited to 9.5.
        const Lanes t = select (ax < 9.5f, ax, splat (9.5f)) * 2.0f;
        const Lanes fx = t * 1.44269504088896341f + 0.5f;
        const Bits n = __builtin_convertvector (fx, Bits); // t > 0: truncation is floor
        const Lanes fn = __builtin_convertvector (n, Lanes);
        Lanes r = t - fn * 0.693359375f;
        r = r - fn * -2.12194440e-4f;
        const Lanes r2 = r * r;
        const Lanes q = (splat (5.0000001201e-1f) + r * 1.6666665459e-1f)
                       + (splat (4.1665795894e-2f) + r * 8.3334519073e-3f) * r2
                       + (splat (1.3981999507e-3f) + r * 1.9875691500e-4f) * (r2 * r2);
        Lanes e = q * r2 + r + 1.0f;
        e = e * reinterpret_cast<Lanes> ((n + 127) << 23);
        const Lanes large = 1.0f - 2.0f / (e + 1.0f);

        Lanes y = select (ax < 0.625f, poly, large);
        y = reinterpret_cast<Lanes> (reinterpret_cast<Bits> (y) | (reinterpret_cast<Bits> (x) & signMask));
        return select (x == x, y, x);
    }

    inline Vec4 saturate (Vec4 x) noexcept { return saturateLanes (x); }

    inline float saturate (float x) noexcept { return saturate (splat (x))[0]; }
} // namespace vyrDSP::dsp
