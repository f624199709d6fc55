#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InteractiveSlider : public juce::Slider
{
public:
    InteractiveSlider() = default;

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    int normalDragPixels = 500;
    int fineDragPixels = 4000;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};
