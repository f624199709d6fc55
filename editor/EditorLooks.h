#pragma once

#include "toolkit/widgets/Fonts.h"

#include <memory>

// The editor's look: the main pedal knobs are a rotated bitmap.
class PhatLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PhatLookAndFeel();
    ~PhatLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Image knobImage;
};

// Callout boxes without a frame: the menu content paints its own card.
class TransparentCalloutLookAndFeel : public VyrGlobalLNF
{
public:
    TransparentCalloutLookAndFeel() = default;
    ~TransparentCalloutLookAndFeel() override;

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
};

// One shared instance for all open editors; a new one once the last editor has gone.
std::shared_ptr<TransparentCalloutLookAndFeel> acquireSharedCalloutLook();

// The small options-panel knobs: a light disc with a dark dot (one static instance).
juce::LookAndFeel& whiteSmallKnobLook();

// The hover glow of the info-panel hitbox.
std::unique_ptr<juce::LookAndFeel> makeHitboxLook();
