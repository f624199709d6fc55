/*
 * Declares a text button that keeps an animated hover amount, set in motion by mouse events and
 * advanced by tick.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VyrDSPPanelToggleHitboxButton : public juce::TextButton
{
public:
    VyrDSPPanelToggleHitboxButton() : juce::TextButton ("vyrDSPPanelToggleHitbox") {}

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void startHover (float target);
    void tick (juce::uint32 nowMs);

    /* Current amount, on its way from hoverFrom to hoverTo while hoverAnimating is set; otherwise
       it rests. */
    float hoverAmount = 0.0f;
    float hoverFrom = 0.0f, hoverTo = 0.0f;
    juce::uint32 hoverStartMs = 0;
    bool hoverAnimating = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VyrDSPPanelToggleHitboxButton)
};
