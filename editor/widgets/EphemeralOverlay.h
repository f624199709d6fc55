/*
 * Declares an overlay component whose mode, fade times, flash count, rounded corners and fill are
 * public fields, with tick taking the current time in milliseconds.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EphemeralOverlay : public juce::Component
{
public:
    enum Mode
    {
        flash = 0,
        hold = 1,
        hide = 2
    };

    EphemeralOverlay();

    void tick (juce::uint32 nowMs);
    void paint (juce::Graphics&) override;

    Mode mode = flash;
    int fadeInMs = 50;
    int fadeOutMs = 300;
    float targetAlpha = 0.2f;
    float startAlpha = 0.0f;
    bool fadingOut = false;
    int flashesLeft = 0;
    juce::uint32 startMs = 0;
    bool roundTopLeft = true, roundTopRight = true, roundBottomRight = true, roundBottomLeft = true;
    float cornerRadius = 12.0f;
    /* JUCE reads this as ARGB: alpha 0x33 is 51 of 255, or 0.2. */
    juce::Colour fillColour { 0x33ffffff };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EphemeralOverlay)
};
