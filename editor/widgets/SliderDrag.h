#pragma once

#include "editor/widgets/HideWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/*  The relative mouse drag of the editor's sliders (knobs and gain strips), on top of JUCE's.

    JUCE measures a drag from the mouse-down point and applies the whole travel at the rate
    of the moment, so switching between the normal and the fine rate (Shift) in the middle
    of a drag would make the value jump. Here the drag goes on from the value it has reached,
    at the new rate, from the point where the rate changed.

    A drag also ends, with its automation gesture, when the slider stops showing or when
    the owner ends it (the editor does before its attachments go): input that still arrives
    for it afterwards is ignored until the next mouse-down.
*/
class SliderDrag
{
public:
    // onEnded runs after a drag was ended early, so the slider can leave its drag state.
    SliderDrag (juce::Slider& owner, std::function<void()> onEnded);

    // At mouse-down, before juce::Slider::mouseDown.
    void begin (const juce::MouseEvent&, int pixelsForFullRange);

    // Hands the drag to juce::Slider::mouseDrag at this rate.
    void drag (const juce::MouseEvent&, int pixelsForFullRange);

    // At mouse-up.
    void finish() noexcept { active = false; }

    // Ends an open drag now, as a mouse-up would.
    void end();

    bool isActive() const noexcept { return active; }

private:
    float travel (const juce::MouseEvent&) const;
    bool isHorizontal() const;

    juce::Slider& slider;
    std::function<void()> ended;
    HideWatcher hideWatcher;
    bool active = false;
    int pixels = 0;
    double startProportion = 0.0;
    float lastTravel = 0.0f;
    float offset = 0.0f;
};
