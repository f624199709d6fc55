/*
 * Declares a stateless component whose whole look comes from its paint override.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InfoPanel : public juce::Component
{
public:
    InfoPanel() = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPanel)
};
