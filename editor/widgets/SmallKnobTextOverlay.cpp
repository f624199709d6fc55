/*
 * Shows a knob's label and, while the knob is being dragged, its value in the same place. A drag
 * puts the value at full strength, the release starts a hold of 1500 ms, and the value then fades
 * out over 250 ms. paint gives the label whatever opacity the value leaves, so the two cross-fade.
 * The hold and the fade advance only through tick, whose times must come from the same clock as
 * those given to dragEnded.
 */
#include "editor/widgets/SmallKnobTextOverlay.h"

#include "editor/widgets/WidgetEasing.h"
#include "toolkit/widgets/Fonts.h"

#include <cmath>

using widgetEasing::fadeProgress;

SmallKnobTextOverlay::SmallKnobTextOverlay()
{
    // Mouse events pass through to the component beneath, so the overlay does not block a knob it
    // covers.
    setInterceptsMouseClicks (false, false);
}

void SmallKnobTextOverlay::dragStarted()
{
    state = dragging;
    valueAlpha = 1.0f;
    valueText = formatSmallKnobValue (*this);
    repaint();
}

void SmallKnobTextOverlay::valueChanged()
{
    // A change that arrives outside a drag does not bring the value up.
    if (state != dragging)
        return;

    valueText = formatSmallKnobValue (*this);
    repaint();
}

void SmallKnobTextOverlay::dragEnded (juce::uint32 now)
{
    if (state != dragging)
        return;

    state = holding;
    lastChangeMs = now;
    valueText = formatSmallKnobValue (*this);
    valueAlpha = 1.0f;
    repaint();
}

void SmallKnobTextOverlay::tick (juce::uint32 now)
{
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFF00 to 0x100 it is
    // 512 ms.
    if (state == holding && (juce::uint32) (now - lastChangeMs) >= 1500)
    {
        state = fading;
        fadeStartMs = now;
        fadeStartAlpha = valueAlpha;
        repaint();
    }

    // Not an else branch: the tick that ends the hold also runs the first fade step, with f at 0.
    if (state == fading)
    {
        const auto f = fadeProgress (now, fadeStartMs, 250.0f);
        valueAlpha = fadeStartAlpha * (1.0f - f);

        if (f >= 1.0f)
        {
            state = idle;
            valueAlpha = 0.0f;
        }

        repaint();
    }
}

void SmallKnobTextOverlay::paint (juce::Graphics& g)
{
    g.setFont (montserratFont (16.0f));

    // A value at 0.25 leaves the label at 0.75.
    const auto a = juce::jlimit (0.0f, 1.0f, 1.0f - valueAlpha);

    if (a > 0.001f)
    {
        g.setColour (juce::Colours::white.withAlpha (a));
        g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
    }

    const auto v = juce::jlimit (0.0f, 1.0f, valueAlpha);

    if (v > 0.001f)
    {
        g.setColour (juce::Colours::white.withAlpha (v));
        g.drawText (valueText.isNotEmpty() ? valueText : formatSmallKnobValue (*this), getLocalBounds(),
                    juce::Justification::centred, false);
    }
}

juce::String formatSmallKnobValue (const SmallKnobTextOverlay& overlay)
{
    if (overlay.knob == nullptr)
        return {};

    const double x = overlay.knob->getValue();
    // nearbyint follows the current rounding mode, by default halves to even, so 2.5 shows as 2.
    const auto n = (juce::int64) std::nearbyint (x);

    if (overlay.isPercent)
        return juce::String (n) + "%";

    if (overlay.knob->textFromValueFunction != nullptr)
    {
        const auto t = overlay.knob->textFromValueFunction (x).trim();

        if (t.equalsIgnoreCase ("off"))
            return "OFF";

        // A text that already has its unit stays as it is, while "440" becomes "440hz".
        if (t.endsWithIgnoreCase ("hz"))
            return t;

        return t + "hz";
    }

    return juce::String (n) + "hz";
}
