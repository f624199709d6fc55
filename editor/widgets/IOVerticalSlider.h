#pragma once

#include "editor/widgets/SliderDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

class IOVerticalSlider : public juce::Slider
{
public:
    class IoInteractionLnf : public juce::LookAndFeel_V4
    {
    public:
        int getSliderThumbRadius (juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

    explicit IOVerticalSlider (juce::String labelText);
    ~IOVerticalSlider() override;

    void tick (juce::uint32 nowMs);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;

    // Strip geometry shared by the look, the hit test and the painter.
    struct Geometry
    {
        int r, top, trackHeight, columnX;
    };
    Geometry geometry() const;

    // "-0.00 dB" reads as "0.00 dB"; a real negative value keeps its sign.
    static juce::String dropMinusBeforeZero (const juce::String& text);

    // Ends a drag in progress and its automation gesture, as a mouse-up would.
    void endDrag() { relativeDrag.end(); }

    float hoverAmount = 0.0f;
    float hoverFrom = 0.0f;
    float hoverTo = 0.0f;
    juce::uint32 hoverStartMs = 0;
    bool hoverAnimating = false;
    bool dragging = false;
    IoInteractionLnf interactionLook;
    juce::String label;
    int sizeUnit = 16;
    int dragPixels = 500;
    int fineDragPixels = 4000;
    bool showValue = false;
    float textAlpha = 1.0f;
    int labelState = 0;
    juce::uint32 labelStateMs = 0;

private:
    void setHoverTarget (float target);
    void advanceHover (juce::uint32 nowMs);
    void leaveDrag();

    SliderDrag relativeDrag { *this, [this] { leaveDrag(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOVerticalSlider)
};
