#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How a card looks: two soft shadows, a vertical fill gradient, a light top band, a dark
// bottom band and a thin border. Filled in by the caller for each paint.
struct CardStyle
{
    juce::uint32 shadow1Colour = 0;
    int shadow1Blur = 0;
    float shadow1Spread = 0.0f;
    float shadow1OffsetY = 0.0f;

    juce::uint32 shadow2Colour = 0;
    int shadow2Blur = 0;
    float shadow2Spread = 0.0f;
    float shadow2OffsetY = 0.0f;

    juce::uint32 fillTop = 0;
    juce::uint32 fillBottom = 0;
    juce::uint32 borderColour = 0;
    juce::uint32 highlightColour = 0;
    juce::uint32 shadeColour = 0;
    float cornerRadius = 0.0f;
    float borderWidth = 0.0f;

    // The style of the editor's panels and overlays and of the dialog bodies.
    static CardStyle panel();
};

// Paints one card into bounds (callers pass their own local bounds).
void drawShadowedCard (juce::Graphics& g, const CardStyle& style, juce::Rectangle<float> bounds);

// The blurred shadow bitmap of a card shape of that size, made once per process and key.
juce::Image& getShadowImage (int width, int height, juce::uint32 colour, int blur, float cornerRadius);

namespace vyrDSP::ui
{
    // Number of bitmaps in the shadow cache (for tests and diagnostics).
    int shadowCacheSize();
} // namespace vyrDSP::ui
