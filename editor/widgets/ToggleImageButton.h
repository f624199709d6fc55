#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ToggleImageButton : public juce::Button
{
public:
    ToggleImageButton() : juce::Button ({}) {}

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image onImage, offImage;
    juce::String onText, offText;
    bool showOnlyWhilePressed = false;
    bool noImageFallback = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleImageButton)
};
