#pragma once

#include <juce_core/juce_core.h>

// Fade arithmetic shared by the widgets' animations; times are animation-clock milliseconds.
namespace widgetEasing
{
    // 0..1 progress of a fade that started at `start`, safe across the counter's wrap.
    inline float fadeProgress (juce::uint32 now, juce::uint32 start, float durationMs)
    {
        return juce::jmin (1.0f, (float) (juce::uint32) (now - start) / durationMs);
    }

    inline float smoothstep (float k)
    {
        return k * k * (3.0f - 2.0f * k);
    }
} // namespace widgetEasing
