/*
 * Edits a delay of 0 to 6 ms by dragging, wheel, Alt-click or double-click, and passes it on
 * through the owner's callbacks. Each edit is wrapped in beginGesture and endGesture, and the
 * dragging and wheelActive flags record which kind is open, so at most one is open at a time. tick
 * runs the hover fade, closes a wheel gesture that has gone quiet and, between gestures, polls the
 * getter for changes made elsewhere.
 */
#include "editor/widgets/MsDelayForPhaseControl.h"

#include "editor/widgets/WidgetEasing.h"
#include "engine/NumberText.h"
#include "toolkit/widgets/AnimationClock.h"
#include "toolkit/widgets/Fonts.h"

#include <cmath>

using widgetEasing::fadeProgress;
using widgetEasing::smoothstep;

// NaN, infinity and negative input give 0, while finite values above 6 give 6. 1.234 becomes
// 123.4, rounds to 123 and returns 1.23.
float snapDelayMs (double x)
{
    if (! std::isfinite (x) || x < 0.0)
        return 0.0f;

    const auto snapped = std::round (juce::jmin (x, 6.0) * 100.0) / 100.0;
    return std::isfinite (snapped) ? (float) snapped : 0.0f;
}

MsDelayForPhaseControl::MsDelayForPhaseControl()
    : hideWatcher (*this, [this] { endOpenGesture(); })
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

MsDelayForPhaseControl::~MsDelayForPhaseControl()
{
    // Closes an open gesture while endGesture can still be called.
    clearCallbacks();
}

void MsDelayForPhaseControl::setCallbacks (std::function<float()> getter, std::function<void (float)> setter,
                                           std::function<void()> begin, std::function<void()> end)
{
    endOpenGesture();

    getValueMs = std::move (getter);
    setValueMs = std::move (setter);
    beginGesture = std::move (begin);
    endGesture = std::move (end);

    // Reads the value at once, so the field need not wait for the next poll.
    displayValue = getValueMs != nullptr ? snapDelayMs (getValueMs()) : 0.0f;
    repaint();
}

void MsDelayForPhaseControl::clearCallbacks()
{
    endOpenGesture();

    getValueMs = nullptr;
    setValueMs = nullptr;
    beginGesture = nullptr;
    endGesture = nullptr;
    hoverAnimating = false;
}

// An automation gesture left open would hang in the host: a drag or a wheel gesture that
// cannot reach its own end (the field hides, its callbacks change) ends here.
void MsDelayForPhaseControl::endOpenGesture()
{
    // Both flags are cleared before the callback runs, so a nested call finds nothing open and
    // cannot send a second end.
    const bool wasOpen = dragging || wheelActive;
    dragging = false;
    wheelActive = false;

    if (wasOpen)
    {
        if (endGesture != nullptr)
            endGesture();

        repaint();
    }
}

void MsDelayForPhaseControl::startHover (float target)
{
    // Starts from the present amount, so leaving halfway through a fade reverses it without a
    // jump.
    hoverFrom = hoverAmount;
    hoverTo = target;
    hoverStartMs = vyrDSP::ui::AnimationClock::nowMs();
    hoverAnimating = true;
}

void MsDelayForPhaseControl::mouseEnter (const juce::MouseEvent&)
{
    startHover (1.0f);
}

void MsDelayForPhaseControl::mouseExit (const juce::MouseEvent&)
{
    startHover (0.0f);
}

// Calls setValueMs unchecked: callers make sure it is set and that a gesture is open.
void MsDelayForPhaseControl::resetToZero()
{
    if (std::abs (displayValue) > 1.0e-6f)
    {
        displayValue = 0.0f;
        setValueMs (0.0f);
        repaint();
    }
}

void MsDelayForPhaseControl::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
        return;

    // A wheel gesture may still be waiting for its timeout; it is closed here so that it does not
    // overlap the one this press opens.
    if (wheelActive)
    {
        wheelActive = false;

        if (endGesture != nullptr)
            endGesture();
    }

    if (getValueMs != nullptr)
        displayValue = snapDelayMs (getValueMs());

    // Alt-click is a complete gesture of its own, sent only if there is something to reset.
    // dragging stays false, so the moves and the release that follow are ignored.
    if (e.mods.isAltDown())
    {
        if (setValueMs == nullptr)
            return;

        if (std::abs (displayValue) > 1.0e-6f)
        {
            if (beginGesture != nullptr)
                beginGesture();

            resetToZero();

            if (endGesture != nullptr)
                endGesture();
        }
        else
        {
            displayValue = 0.0f;
            repaint();
        }
        return;
    }

    dragStartValue = displayValue;
    dragStartY = e.y;
    // The rate is fixed at the press; Shift pressed or released later has no effect on this drag.
    dragPixels = e.mods.isShiftDown() ? finePixels : normalPixels;
    dragging = true;

    if (beginGesture != nullptr)
        beginGesture();

    repaint();
}

void MsDelayForPhaseControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Measured from the starting value each time, so rounding does not build up. At 750 pixels for
    // 6 ms, 125 pixels up adds 1 ms; at 6000 it takes 1000.
    const auto v = snapDelayMs (snapDelayMs (dragStartValue + (double) (dragStartY - e.y) * 6.0 / dragPixels));

    if (std::abs (v - displayValue) > 1.0e-6f)
    {
        displayValue = v;

        if (setValueMs != nullptr)
            setValueMs (v);

        repaint();
    }
}

void MsDelayForPhaseControl::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    dragging = false;

    // Sends the final value once more, before the gesture closes.
    if (setValueMs != nullptr)
        setValueMs (snapDelayMs (displayValue));

    if (endGesture != nullptr)
        endGesture();

    repaint();
}

void MsDelayForPhaseControl::mouseDoubleClick (const juce::MouseEvent&)
{
    if (setValueMs == nullptr)
        return;

    // With a gesture already open the reset belongs to it, so no second begin is sent. Zeroing
    // wheelValue makes the next wheel step count from 0.
    if (dragging || wheelActive)
    {
        resetToZero();
        dragStartValue = 0.0f;
        wheelValue = 0.0;
        return;
    }

    if (beginGesture != nullptr)
        beginGesture();

    resetToZero();
    dragStartValue = 0.0f;
    wheelValue = 0.0;

    if (endGesture != nullptr)
        endGesture();
}

void MsDelayForPhaseControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (setValueMs == nullptr || dragging || wheel.deltaY == 0.0f)
        return;

    // Only the direction counts, not the size of the movement, and a reversed scroll setting is
    // undone.
    float step = wheel.deltaY >= 0.0f ? 1.0f : -1.0f;

    if (wheel.isReversed)
        step = -step;

    if (! wheelActive)
    {
        wheelActive = true;
        wheelValue = getValueMs != nullptr ? snapDelayMs (getValueMs()) : displayValue;
        wheelPixels = e.mods.isShiftDown() ? finePixels : normalPixels;

        if (beginGesture != nullptr)
            beginGesture();
    }

    lastWheelMs = vyrDSP::ui::AnimationClock::nowMs();
    const float increment = step * (6.0f / (float) wheelPixels);
    wheelValue = juce::jlimit (0.0, 6.0, wheelValue + (double) increment);

    // A normal step is 0.008 ms, which snapping carries to the next 0.01: 1.00 gives 1.008, then
    // 1.01. A fine step is 0.001 and would be rounded away every time, so wheelValue keeps it
    // unsnapped and the shown value moves after about five steps.
    if (wheelPixels == normalPixels)
        wheelValue = snapDelayMs (wheelValue);

    const auto r = snapDelayMs (wheelValue);

    if (std::abs (r - displayValue) > 1.0e-6f)
    {
        displayValue = r;
        setValueMs (r);
        repaint();
    }
}

bool MsDelayForPhaseControl::hitTest (int x, int y)
{
    return x >= 0 && y >= 0 && x < getWidth() && y < getHeight();
}

void MsDelayForPhaseControl::tick (juce::uint32 now)
{
    if (hoverAnimating)
    {
        const auto w = fadeProgress (now, hoverStartMs, 250.0f);
        hoverAmount = hoverFrom + (hoverTo - hoverFrom) * smoothstep (w);

        if (w >= 1.0f)
        {
            hoverAmount = hoverTo;
            hoverAnimating = false;
        }

        repaint();
    }

    // A wheel has no release event, so a pause longer than the timeout ends the gesture.
    if (wheelActive && (juce::uint32) (now - lastWheelMs) > (juce::uint32) wheelEndTimeoutMs)
    {
        wheelActive = false;

        if (endGesture != nullptr)
            endGesture();
    }

    // Polls about 30 times a second at most, and not during a gesture, when a value read back
    // could overwrite the one being edited.
    if (! dragging && ! wheelActive && getValueMs != nullptr && (juce::uint32) (now - lastPollMs) >= 33)
    {
        lastPollMs = now;
        const auto v = snapDelayMs (getValueMs());

        if (std::abs (v - displayValue) > 0.0005f)
        {
            displayValue = v;
            repaint();
        }
    }
}

void MsDelayForPhaseControl::paint (juce::Graphics& g)
{
    const auto d = snapDelayMs (displayValue);
    const bool zero = std::abs (d) <= 1.0e-6f;
    const auto hover = juce::jlimit (0.0f, 1.0f, hoverAmount);

    juce::Colour fill = zero ? juce::Colour (0xff2d2d2d).interpolatedWith (juce::Colour (0xff4c4c4c), hover)
                             : juce::Colour (0xffe6e7e8).interpolatedWith (juce::Colour (0xffffffff), hover);

    if (dragging)
        fill = juce::Colour (0xff4c4c4c);

    g.setColour (fill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    // The fill during a drag is dark even for a non-zero value, so the text has to be white then
    // too.
    g.setColour (zero || dragging ? juce::Colours::white : juce::Colours::black);
    g.setFont (montserratFont (15.0f));
    g.drawText (NumberText::fixed (d, 2) + "ms", getLocalBounds(), juce::Justification::centred, false);
}
