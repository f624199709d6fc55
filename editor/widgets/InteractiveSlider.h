#pragma once

#include "editor/widgets/SliderDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

class InteractiveSlider : public juce::Slider
{
public:
    InteractiveSlider() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The value text with the text-value suffix added only where the text lacks a unit:
    // a parameter text that names its unit already ("1200 Hz", "100%") or is a word ("Off")
    // stays as it is.
    juce::String getTextFromValue (double value) override;

    // Ends a drag in progress and its automation gesture, as a mouse-up would.
    void endDrag() { relativeDrag.end(); }

    int normalDragPixels = 500;
    int fineDragPixels = 4000;

private:
    int dragPixelsFor (const juce::MouseEvent& e) const { return e.mods.isShiftDown() ? fineDragPixels : normalDragPixels; }

    SliderDrag relativeDrag { *this, nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};
