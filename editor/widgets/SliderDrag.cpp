#include "editor/widgets/SliderDrag.h"

SliderDrag::SliderDrag (juce::Slider& owner, std::function<void()> onEnded)
    : slider (owner)
    , ended (std::move (onEnded))
    , hideWatcher (owner, [this] { end(); })
{
}

bool SliderDrag::isHorizontal() const
{
    const auto style = slider.getSliderStyle();
    return style == juce::Slider::RotaryHorizontalDrag || style == juce::Slider::LinearHorizontal
           || style == juce::Slider::LinearBar;
}

// The travel JUCE measures for a relative drag of this style, in pixels.
float SliderDrag::travel (const juce::MouseEvent& e) const
{
    const auto d = e.position - e.mouseDownPosition;

    if (slider.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
        return d.x - d.y;

    return isHorizontal() ? d.x : -d.y;
}

void SliderDrag::begin (const juce::MouseEvent& e, int pixelsForFullRange)
{
    active = true;
    pixels = pixelsForFullRange;
    startProportion = slider.valueToProportionOfLength (slider.getValue());
    lastTravel = travel (e);
    offset = 0.0f;
    slider.setMouseDragSensitivity (pixels);
}

void SliderDrag::drag (const juce::MouseEvent& e, int pixelsForFullRange)
{
    if (! active)
        return;

    // A velocity drag (JUCE's, with Ctrl, Alt or Command) moves by each step and ignores the
    // rate; only the drag measured from mouse-down needs its starting point moved.
    const bool velocityDrag = slider.getVelocityBasedMode()
                              != (slider.getVelocityModeIsSwappable()
                                  && e.mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers));

    if (pixelsForFullRange != pixels && ! velocityDrag)
    {
        // Continue from the value reached at the last event: JUCE adds (travel + offset) / rate
        // to the proportion at mouse-down.
        const auto reached = slider.valueToProportionOfLength (slider.getValue()) - startProportion;
        offset = (float) (reached * pixelsForFullRange) - lastTravel;
        pixels = pixelsForFullRange;
        slider.setMouseDragSensitivity (pixels);
    }

    lastTravel = travel (e);
    const auto shifted = isHorizontal() ? e.position.translated (offset, 0.0f) : e.position.translated (0.0f, -offset);
    slider.juce::Slider::mouseDrag (e.withNewPosition (shifted));
}

void SliderDrag::end()
{
    if (! active)
        return;

    active = false;

    // JUCE's mouse-up closes its drag and sends the drag end that closes the gesture.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f, 0.0f,
                               0.0f, 0.0f, 0.0f, &slider, &slider, now, {}, now, 1, false);
    slider.juce::Slider::mouseUp (up);

    if (ended != nullptr)
        ended();
}
