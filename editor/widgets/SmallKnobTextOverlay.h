/*
 * Declares the overlay that swaps a knob's label for its value during a drag, with the state that
 * tick carries from one call to the next.
 */
#pragma once

#include "editor/widgets/InteractiveSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SmallKnobTextOverlay : public juce::Component
{
public:
    enum State
    {
        idle = 0,
        dragging = 1,
        holding = 2,
        fading = 3
    };

    SmallKnobTextOverlay();

    void paint (juce::Graphics&) override;

    // The value display's state machine, driven by the knob's callbacks and the timer.
    void dragStarted();
    void valueChanged();
    void dragEnded (juce::uint32 nowMs);
    void tick (juce::uint32 nowMs);

    // Not deleted here. While it is null the value text is empty; once set, it must stay valid for
    // as long as the overlay paints.
    InteractiveSlider* knob = nullptr;
    juce::String label;
    juce::String valueText;
    bool isPercent = false;
    State state = idle;
    // Opacity of the value: 0 shows the label alone, 1 the value alone.
    float valueAlpha = 0.0f;
    // Time of the release, from which the hold is counted.
    juce::uint32 lastChangeMs = 0;
    juce::uint32 fadeStartMs = 0;
    float fadeStartAlpha = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallKnobTextOverlay)
};

juce::String formatSmallKnobValue (const SmallKnobTextOverlay& overlay);
