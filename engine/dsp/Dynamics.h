#pragma once

#include "Vec4.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

namespace vyrDSP::dsp
{
    // -0.01 dBFS: where the limiter's gain puts a peak.
    inline constexpr float limiterCeiling = 0.99884939f;
    // -0.003 dBFS: the hard clip after the limiter's gain.
    inline constexpr float limiterClipLevel = 0.99965465f;

    // 3:1 peak compressor without knee, linked and per-channel gains side by
    // side so that the dual-mono weight can crossfade between them.
    struct Compressor
    {
        float gainLeft = 1.0f, gainRight = 1.0f, gainLinked = 1.0f;
        float attackCoeff = 0.0f, releaseCoeff = 0.0f;

        void prepare (double sampleRate) noexcept
        {
            gainLeft = gainRight = gainLinked = 1.0f;
            attackCoeff = static_cast<float> (std::exp (-1.0 / (0.005 * sampleRate)));
            releaseCoeff = static_cast<float> (std::exp (-1.0 / (0.2 * sampleRate)));
        }

        static float targetGain (float level, float threshold, float inverseThreshold) noexcept
        {
            const float v = std::max (level, 1.0e-12f);
            if (! (v > threshold))
                return 1.0f;
            const float ratio = v * inverseThreshold;
            return std::clamp (1.0f / std::cbrt (ratio * ratio), 0.0f, 1.0f);
        }

        float follow (float gain, float target) const noexcept
        {
            const float c = target < gain ? attackCoeff : releaseCoeff;
            return c * gain + (1.0f - c) * target;
        }

        void processStereo (float& left, float& right, float dualMono, float threshold, float inverseThreshold,
                            float makeup) noexcept
        {
            const float l = std::abs (left), r = std::abs (right);
            gainLinked = follow (gainLinked, targetGain (std::max (l, r), threshold, inverseThreshold));
            gainLeft = follow (gainLeft, targetGain (l, threshold, inverseThreshold));
            gainRight = follow (gainRight, targetGain (r, threshold, inverseThreshold));
            // At the ends of the crossfade one term is an exact zero: skipping it
            // gives the same value with a shorter dependency chain.
            if (dualMono == 0.0f)
            {
                left = left * gainLinked * makeup;
                right = right * gainLinked * makeup;
            }
            else if (dualMono == 1.0f)
            {
                left = left * gainLeft * makeup;
                right = right * gainRight * makeup;
            }
            else
            {
                left = left * gainLinked * makeup * (1.0f - dualMono) + left * gainLeft * makeup * dualMono;
                right = right * gainLinked * makeup * (1.0f - dualMono) + right * gainRight * makeup * dualMono;
            }
        }

        // processStereo over a block: the three gains move side by side in one
        // vector (linked, left, right), with the same arithmetic lane by lane.
        void processStereo (float* left, float* right, int numSamples, float dualMono, float threshold,
                            float inverseThreshold, float makeup) noexcept
        {
            if (dualMono == 0.0f)
                processStereoBlock (left, right, numSamples, threshold, inverseThreshold,
                                    [makeup] (float& l, float& r, Vec4 g)
                                    {
                                        l = l * g[0] * makeup;
                                        r = r * g[0] * makeup;
                                    });
            else if (dualMono == 1.0f)
                processStereoBlock (left, right, numSamples, threshold, inverseThreshold,
                                    [makeup] (float& l, float& r, Vec4 g)
                                    {
                                        l = l * g[1] * makeup;
                                        r = r * g[2] * makeup;
                                    });
            else
                processStereoBlock (left, right, numSamples, threshold, inverseThreshold,
                                    [makeup, dualMono] (float& l, float& r, Vec4 g)
                                    {
                                        l = l * g[0] * makeup * (1.0f - dualMono) + l * g[1] * makeup * dualMono;
                                        r = r * g[0] * makeup * (1.0f - dualMono) + r * g[2] * makeup * dualMono;
                                    });
        }

        template <typename Apply>
        void processStereoBlock (float* left, float* right, int numSamples, float threshold, float inverseThreshold,
                                 Apply&& apply) noexcept
        {
            const Vec4 attack = splat (attackCoeff), release = splat (releaseCoeff);
            const Vec4 attackRest = 1.0f - attack, releaseRest = 1.0f - release;
            Vec4 gains { gainLinked, gainLeft, gainRight, 1.0f };

            for (int i = 0; i < numSamples; ++i)
            {
                const float l = std::abs (left[i]), r = std::abs (right[i]);
                Vec4 v { std::max (l, r), l, r, 0.0f };
                v = v < 1.0e-12f ? splat (1.0e-12f) : v;
                Vec4 target = splat (1.0f);
                // Lane 3 is never above the threshold (at least 10^-12 against at least 0.39).
                if (const int above = _mm_movemask_ps (reinterpret_cast<__m128> (v > threshold)); above != 0)
                {
                    const Vec4 ratio = v * inverseThreshold;
                    const Vec4 squared = ratio * ratio;
                    for (int lane = 0; lane < 3; ++lane)
                        if ((above & (1 << lane)) != 0)
                            target[lane] = std::clamp (1.0f / std::cbrt (squared[lane]), 0.0f, 1.0f);
                }

                // Both followers are computed and one is kept, so that the choice
                // is not on the gains' dependency chain.
                const Vec4 attacked = attack * gains + attackRest * target;
                const Vec4 released = release * gains + releaseRest * target;
                gains = target < gains ? attacked : released;
                apply (left[i], right[i], gains);
            }

            gainLinked = gains[0];
            gainLeft = gains[1];
            gainRight = gains[2];
        }

        void processMono (float& left, float threshold, float inverseThreshold, float makeup) noexcept
        {
            gainLeft = follow (gainLeft, targetGain (std::abs (left), threshold, inverseThreshold));
            // Same rounding as the stereo form, so mono matches a stereo left channel.
            left = left * gainLeft * makeup;
        }
    };

    // Peak limiter with instant attack and a hard clip, linked and per-channel.
    struct Limiter
    {
        float gainLeft = 1.0f, gainRight = 1.0f, gainLinked = 1.0f;

        void resetGains() noexcept { gainLeft = gainRight = gainLinked = 1.0f; }

        static float targetGain (float level) noexcept
        {
            return level > limiterCeiling ? limiterCeiling / level : 1.0f;
        }

        static float follow (float gain, float target, float release) noexcept
        {
            return target < gain ? target : release * gain + (1.0f - release) * target;
        }

        static float clip (float y) noexcept { return std::clamp (y, -limiterClipLevel, limiterClipLevel); }

        void processStereo (float& left, float& right, float release, float dualMono, float onWeight) noexcept
        {
            const float l = std::abs (left), r = std::abs (right);
            gainLinked = follow (gainLinked, targetGain (std::max (l, r)), release);
            gainLeft = follow (gainLeft, targetGain (l), release);
            gainRight = follow (gainRight, targetGain (r), release);

            const float yl = clip (left * gainLinked) * (1.0f - dualMono) + clip (left * gainLeft) * dualMono;
            const float yr = clip (right * gainLinked) * (1.0f - dualMono) + clip (right * gainRight) * dualMono;
            left = left + (yl - left) * onWeight;
            right = right + (yr - right) * onWeight;
        }

        // processStereo over a block with a fixed release, dual-mono weight and on
        // weight: the three gains move side by side in one vector (linked, left,
        // right), with the same arithmetic lane by lane.
        void processStereo (float* left, float* right, int numSamples, float release, float dualMono,
                            float onWeight) noexcept
        {
            const Vec4 ceiling = splat (limiterCeiling);
            const Vec4 releaseGain = splat (release), releaseRest = splat (1.0f - release);
            Vec4 gains { gainLinked, gainLeft, gainRight, 1.0f };

            for (int i = 0; i < numSamples; ++i)
            {
                const float l = std::abs (left[i]), r = std::abs (right[i]);
                const Vec4 v { std::max (l, r), l, r, 0.0f };
                const Vec4 target = v > ceiling ? ceiling / v : splat (1.0f);
                const Vec4 released = releaseGain * gains + releaseRest * target;
                gains = target < gains ? target : released;

                // The four clips side by side: std::clamp's two comparisons as selects.
                const float x = left[i], y = right[i];
                Vec4 clipped { x * gains[0], x * gains[1], y * gains[0], y * gains[2] };
                clipped = clipped < -limiterClipLevel ? splat (-limiterClipLevel) : clipped;
                clipped = limiterClipLevel < clipped ? splat (limiterClipLevel) : clipped;
                const float yl = clipped[0] * (1.0f - dualMono) + clipped[1] * dualMono;
                const float yr = clipped[2] * (1.0f - dualMono) + clipped[3] * dualMono;
                left[i] = x + (yl - x) * onWeight;
                right[i] = y + (yr - y) * onWeight;
            }

            gainLinked = gains[0];
            gainLeft = gains[1];
            gainRight = gains[2];
        }

        void processMono (float& left, float release, float onWeight) noexcept
        {
            gainLeft = follow (gainLeft, targetGain (std::abs (left)), release);
            const float y = clip (left * gainLeft);
            left = left + (y - left) * onWeight;
        }
    };
} // namespace vyrDSP::dsp
