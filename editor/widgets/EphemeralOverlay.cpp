/*
 * Fades a filled shape in and out by changing the component's alpha, one step per tick call. A
 * fade in runs from startAlpha to targetAlpha; then hold keeps it there, while flash turns to a
 * fade out. Ticks must use the same millisecond clock as startMs.
 */
#include "editor/widgets/EphemeralOverlay.h"

#include "editor/widgets/WidgetEasing.h"

using widgetEasing::fadeProgress;

EphemeralOverlay::EphemeralOverlay()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);
}

void EphemeralOverlay::tick (juce::uint32 now)
{
    // A visible overlay at alpha 0 must still get through, because the next flash of a series
    // starts there.
    if (! isVisible() && getAlpha() <= 0.001f)
        return;

    const auto alphaBefore = getAlpha();

    if (fadingOut)
    {
        const float t = fadeOutMs < 1 ? 1.0f : fadeProgress (now, startMs, (float) fadeOutMs);
        setAlpha ((1.0f - t) * startAlpha);

        if (t >= 1.0f)
        {
            if (mode == flash)
            {
                // The count before the decrement decides: starting at 2, the first fade out
                // restarts the fade in and leaves 1, the second finds 1 and hides the overlay.
                const int before = flashesLeft--;

                if (before >= 2)
                {
                    startMs = now;
                    startAlpha = 0.0f;
                    fadingOut = false;
                }
                else
                {
                    setVisible (false);
                }

                setAlpha (0.0f);
            }
            else if (mode == hide)
            {
                setAlpha (0.0f);
                setVisible (false);
            }
        }
    }
    else
    {
        const float t = fadeInMs < 1 ? 1.0f : fadeProgress (now, startMs, (float) fadeInMs);
        setAlpha (startAlpha + (targetAlpha - startAlpha) * t);

        if (t >= 1.0f)
        {
            if (mode == hold)
            {
                setAlpha (targetAlpha);
            }
            else if (mode == flash)
            {
                // The fade out is timed from this tick, so a late frame lengthens the flash
                // instead of cutting into its fade out.
                fadingOut = true;
                startMs = now;
                startAlpha = targetAlpha;
            }
        }
    }

    // Only a changing opacity is painted: a held dim stands still at no cost.
    if (! juce::approximatelyEqual (getAlpha(), alphaBefore))
        repaint();
}

void EphemeralOverlay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (fillColour);

    // Without a radius or a rounded corner the shape is a plain rectangle, so no path is needed.
    if (cornerRadius <= 0.0f || ! (roundTopLeft || roundTopRight || roundBottomLeft || roundBottomRight))
    {
        g.fillRect (bounds);
        return;
    }

    juce::Path path;
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerRadius,
                              cornerRadius, roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);
    g.fillPath (path);
}
