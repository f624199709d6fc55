/*
 * Declares a field that shows and edits a delay held by its owner. The owner's value is reached
 * through getValueMs and setValueMs, and displayValue is the snapped copy that is drawn. The owner
 * has to keep calling tick, because fades, polling and the end of a wheel gesture depend on it.
 */
#pragma once

#include "editor/widgets/HideWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The 0.01 ms grid of the phase-delay field, 0..6 ms.
float snapDelayMs (double x);

class MsDelayForPhaseControl : public juce::Component
{
public:
    MsDelayForPhaseControl();
    ~MsDelayForPhaseControl() override;

    // Installs the four callbacks; a gesture still open on the old ones is ended first.
    void setCallbacks (std::function<float()> getter, std::function<void (float)> setter,
                       std::function<void()> begin, std::function<void()> end);
    // May call endGesture, so run it while whatever the callbacks refer to still exists.
    void clearCallbacks();
    void tick (juce::uint32 nowMs);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    std::function<float()> getValueMs;
    std::function<void (float)> setValueMs;
    std::function<void()> beginGesture, endGesture;
    float displayValue = 0.0f;
    bool dragging = false;
    float hoverAmount = 0.0f, hoverFrom = 0.0f, hoverTo = 0.0f;
    juce::uint32 hoverStartMs = 0;
    bool hoverAnimating = false;
    float dragStartValue = 0.0f;
    int dragStartY = 0;
    int dragPixels = 750;
    bool wheelActive = false;
    juce::uint32 lastWheelMs = 0;
    // Unsnapped during a fine wheel gesture, so that steps smaller than 0.01 ms add up.
    double wheelValue = 0.0;
    int wheelPixels = 750;
    int wheelEndTimeoutMs = 250;
    // Pixels, or wheel steps, for the full 6 ms: 750 gives 0.008 ms each, 6000 gives 0.001.
    int normalPixels = 750;
    int finePixels = 6000;
    juce::uint32 lastPollMs = 0;

private:
    void startHover (float target);
    void resetToZero();
    void endOpenGesture();

    // Ends an open gesture when the field stops showing, since its mouse-up may not arrive.
    HideWatcher hideWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MsDelayForPhaseControl)
};
