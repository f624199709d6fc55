/*
 * Animates a hover amount between 0 and 1 as the mouse enters, leaves or presses the button.
 * startHover records where the fade begins and ends, and tick moves the amount over 250 ms, so it
 * needs regular calls with AnimationClock times.
 */
#include "editor/widgets/VyrDSPPanelToggleHitboxButton.h"

#include "editor/widgets/WidgetEasing.h"
#include "toolkit/widgets/AnimationClock.h"

using widgetEasing::fadeProgress;
using widgetEasing::smoothstep;

void VyrDSPPanelToggleHitboxButton::startHover (float target)
{
    // Starting from the current amount avoids a jump when the direction turns mid-fade: leaving at
    // 0.4 fades from 0.4 to 0.
    hoverFrom = hoverAmount;
    hoverTo = target;
    hoverStartMs = vyrDSP::ui::AnimationClock::nowMs();
    hoverAnimating = true;
}

void VyrDSPPanelToggleHitboxButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextButton::mouseEnter (e);
    startHover (1.0f);
}

void VyrDSPPanelToggleHitboxButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    startHover (0.0f);
}

void VyrDSPPanelToggleHitboxButton::mouseDown (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDown (e);
    startHover (1.0f);
}

void VyrDSPPanelToggleHitboxButton::mouseUp (const juce::MouseEvent& e)
{
    juce::TextButton::mouseUp (e);
}

void VyrDSPPanelToggleHitboxButton::tick (juce::uint32 now)
{
    if (! hoverAnimating)
        return;

    const auto w = fadeProgress (now, hoverStartMs, 250.0f);
    // Eased, not linear: a quarter of the way in time gives about 0.16 of the change.
    hoverAmount = hoverFrom + (hoverTo - hoverFrom) * smoothstep (w);

    if (w >= 1.0f)
    {
        // Once on the target, later ticks return early and cause no repaint.
        hoverAmount = hoverTo;
        hoverAnimating = false;
    }

    repaint();
}
