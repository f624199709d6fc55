/*
 * Paints a text button whose hover is an amount from 0 to 1 that moves over time. Mouse events
 * call setHoverTarget, which notes the start amount and time and starts the timer; timerCallback
 * then works out the amount from the clock and repaints, and the colour methods blend with it.
 * mouseDown decides whether a press is a popup click or goes to the base class, and mouseUp
 * follows that decision through swallowNextMouseUp. The focus events record where the focus came
 * from, for the ring.
 */
#include "toolkit/widgets/BarButton.h"

#include "toolkit/widgets/AnimationClock.h"

#include <cmath>
#include <utility>

namespace
{
    const juce::Colour lightCaption { 0xFFF2F0E9 };
    const juce::Colour darkCaption { 0xFF1C1C1C };
    const juce::Colour barFill { 0xFF4C4C4C };
    const juce::Colour barFillIdle { 0xFF383838 };
    const juce::Colour filledDefault { 0xFF2D2D2D };
    const juce::Colour darkHover { 0xFF4C4C4C };
    const juce::Colour accent { 0xFFD368AC };
    const juce::Colour shortcutAccentHover { 0xFFDC91C2 };
} // namespace

BarButton::BarButton (const juce::String& text, const juce::Font& captionFont)
    : juce::Button (text)
    , font (captionFont)
{
}

BarButton::~BarButton()
{
    stopTimer();
}

// The weights add up to 1, so a grey returns its own level: 0xFF4C4C4C gives 76/255, about 0.30.
// Pure green gives about 0.83 and counts as light, pure red about 0.49 and does not. Alpha is
// ignored.
float BarButton::brightnessOf (juce::Colour c)
{
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

bool BarButton::isHoverLocked() const
{
    return (bool) getProperties()["menuHoverLock"];
}

bool BarButton::isEffectivelyEnabled() const
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;

    return true;
}

// A button already filled with the accent would fade into its own colour and show no hover, so it
// gets a lighter one. The match is exact, alpha included.
bool BarButton::isShortcutAccentCase() const
{
    const auto baseFill = useCustomColours ? fillColour : filledDefault;
    return accentHover && getProperties()["role"].toString() == "shortcut" && baseFill.getARGB() == accent.getARGB();
}

void BarButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    setHoverTarget (1.0f);
}

void BarButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);

    if (! isHoverLocked())
        setHoverTarget (0.0f);
}

void BarButton::mouseDown (const juce::MouseEvent& e)
{
    // The mouse has taken over from the keyboard: no focus ring.
    if (std::exchange (focusFromKeyboard, false))
        repaint();

    setHoverTarget (1.0f);

    // Spelled out: on Linux JUCE counts only the right button as a popup click.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        // The base class never sees this press, so mouseUp has to keep the release from it as
        // well.
        swallowNextMouseUp = true;

        if (onPopupClick)
            onPopupClick (e);

        return;
    }

    // A popup press whose release never arrived would otherwise make this click's release vanish.
    swallowNextMouseUp = false;
    juce::Button::mouseDown (e);
}

void BarButton::mouseUp (const juce::MouseEvent& e)
{
    if (swallowNextMouseUp)
    {
        swallowNextMouseUp = false;
        return;
    }

    juce::Button::mouseUp (e);
}

bool BarButton::keyPressed (const juce::KeyPress&)
{
    // Keys belong to the parent (a dialog host handles Return and Escape itself).
    return false;
}

void BarButton::focusGained (FocusChangeType cause)
{
    // Only a mouse click is excluded, so focus that code grabs directly counts as keyboard focus
    // too.
    focusFromKeyboard = cause != focusChangedByMouseClick;
    juce::Button::focusGained (cause);
}

void BarButton::focusLost (FocusChangeType cause)
{
    focusFromKeyboard = false;
    juce::Button::focusLost (cause);
}

bool BarButton::isShowingKeyboardFocus() const
{
    return showsKeyboardFocus && focusFromKeyboard && hasKeyboardFocus (false);
}

void BarButton::setHoverTarget (float target)
{
    if (isHoverLocked())
        target = 1.0f;

    // Starting from the current amount avoids a jump when the mouse turns back: leaving at 0.5
    // fades from 0.5 to 0, again over the full 250 ms.
    hoverFrom = hoverAmount;
    hoverTo = juce::jlimit (0.0f, 1.0f, target);
    hoverStartMs = vyrDSP::ui::AnimationClock::nowMs();
    startTimer (timerMs);
}

void BarButton::resetHover()
{
    stopTimer();
    hoverAmount = 0.0f;
    hoverTo = 0.0f;
    hoverStartMs = 0;
    repaint();
}

void BarButton::timerCallback()
{
    if (! isShowing())
    {
        stopTimer();
        return;
    }

    // Unsigned subtraction stays right when the counter wraps: a start of 4294967290 and a now of
    // 10 give 16 ms.
    const auto elapsed = (juce::uint32) (vyrDSP::ui::AnimationClock::nowMs() - hoverStartMs);
    const float p = juce::jmin (1.0f, (float) elapsed / (float) fadeMs);

    hoverAmount = hoverFrom + (hoverTo - hoverFrom) * p;

    if (p >= 1.0f)
    {
        hoverAmount = hoverTo;
        stopTimer();
    }

    repaint();
}

juce::Colour BarButton::barBackground() const
{
    const float hover = isEffectivelyEnabled() ? juce::jlimit (0.0f, 1.0f, hoverAmount) : 0.0f;
    return barHoverFill ? barFillIdle.interpolatedWith (barFill, hover) : barFill;
}

juce::Colour BarButton::getCurrentFillColour() const
{
    if (! filled)
        return barBackground();

    const auto baseFill = useCustomColours ? fillColour : filledDefault;
    juce::Colour hoverColour;

    if (accentHover)
        hoverColour = isShortcutAccentCase() ? shortcutAccentHover : accent;
    else
        hoverColour = isLight (baseFill) ? juce::Colours::white : darkHover;

    return baseFill.interpolatedWith (hoverColour, juce::jlimit (0.0f, 1.0f, hoverAmount));
}

juce::Colour BarButton::getCurrentCaptionColour() const
{
    // In the bar style a disabled button gets the dark caption even with forceLightText; in the
    // filled style forceLightText wins and the enabled state plays no part.
    if (! filled)
    {
        if (! isEffectivelyEnabled())
            return darkCaption;

        if (forceLightText || getToggleState() || lit)
            return lightCaption;

        return darkCaption;
    }

    if (forceLightText)
        return juce::Colours::white;

    // Contrast follows the blended fill, so the caption can flip during a fade. The shortcut case
    // keeps its own colour because the accent's brightness is about 0.56 and its hover's about
    // 0.67, so the text would turn from white to black near the end.
    if (autoContrastText && ! isShortcutAccentCase())
        return isLight (getCurrentFillColour()) ? juce::Colours::black : juce::Colours::white;

    return useCustomColours ? textColour : juce::Colours::white;
}

juce::Path BarButton::makeShape (float x, float y, float w, float h, float radius) const
{
    juce::Path p;
    const bool anyCorner = roundTopLeft || roundTopRight || roundBottomRight || roundBottomLeft;

    // addRoundedRectangle takes the bottom left flag before the bottom right one, unlike the order
    // of the fields.
    if (radius <= 0.0f || ! anyCorner)
        p.addRectangle (x, y, w, h);
    else
        p.addRoundedRectangle (x, y, w, h, radius, radius, roundTopLeft, roundTopRight, roundBottomLeft,
                               roundBottomRight);

    return p;
}

void BarButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto fill = getCurrentFillColour();
    g.setColour (fill);
    g.fillPath (makeShape (0.0f, 0.0f, w, h, cornerRadius));

    // The inset comes off both sides: a width of 100 with an inset of 12 leaves 76.
    const int textWidth = juce::jmax (0, juce::jmax (0, getWidth() - textInset) - textInset);

    if (textWidth > 0)
    {
        g.setFont (font);
        g.setColour (getCurrentCaptionColour());
        g.drawText (getButtonText(), textInset, 0, textWidth, getHeight(), juce::Justification (textJustification),
                    true);
    }

    if (drawOutline)
    {
        g.setColour (darkCaption);
        g.strokePath (makeShape (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f),
                                 juce::jmax (0.0f, cornerRadius - 1.0f)),
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (isShowingKeyboardFocus())
    {
        // White like a dialog text field's focus outline.
        g.setColour (juce::Colours::white);
        g.strokePath (makeShape (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f),
                                 juce::jmax (0.0f, cornerRadius - 1.0f)),
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // A bar without a hover fill shows its hover as this 1 px line, whose alpha follows the
    // amount: 0.5 gives 128. Below 0.001 the alpha would round to 0 anyway.
    if (! filled && ! barHoverFill && hoverOutline && hoverAmount > 0.001f)
    {
        const auto outline = (autoContrastText && isLight (fill)) ? juce::Colours::black : juce::Colours::white;
        const auto alpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f * hoverAmount));
        g.setColour (outline.withAlpha (alpha));
        g.strokePath (makeShape (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f),
                                 juce::jmax (0.0f, cornerRadius - 0.5f)),
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
