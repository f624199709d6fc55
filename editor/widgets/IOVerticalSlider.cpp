/*
 * Draws a vertical slider with a round thumb and one line of text that swaps between the label and
 * the value. Presses and drags pass through relativeDrag to juce::Slider, while the mouse handlers
 * set a hover target and a label state. tick advances both against the clock, so nothing fades
 * unless the owner keeps calling it. One set of layout numbers feeds JUCE's drag layout, the
 * clickable area and the drawing, which keeps the three in step.
 */
#include "editor/widgets/IOVerticalSlider.h"

#include "editor/widgets/WidgetEasing.h"
#include "toolkit/widgets/AnimationClock.h"
#include "toolkit/widgets/Fonts.h"

#include <cmath>

using widgetEasing::fadeProgress;
using widgetEasing::smoothstep;

// Takes the space for the text, the top margin and the bottom margin in turn, each limited to what
// is left, so a short component gets a zero track and not a negative one. With w 100, h 400 and
// sizeUnit 16: r is 12, span 340, top 30, rest 310, trackHeight 310 - 32 = 278 and columnX 20.
IOVerticalSlider::Geometry IOVerticalSlider::geometry() const
{
    const int w = getWidth(), h = getHeight();
    const int u = sizeUnit;
    const int r = juce::jmax (0, juce::roundToInt ((float) u * 0.75f));
    const int textRow = juce::jmin (h, 60);
    const int span = h - textRow;
    const int top = juce::jmin (span, r + 18);
    const int rest = span - top;
    const int trackHeight = rest - juce::jmin (rest, juce::jmax (u, r + 2) + 16);
    return { r, top, trackHeight, (w - 60) / 2 };
}

int IOVerticalSlider::IoInteractionLnf::getSliderThumbRadius (juce::Slider& slider)
{
    if (auto* io = dynamic_cast<IOVerticalSlider*> (&slider))
    {
        const auto r = io->geometry().r;
        return r + 2;
    }

    return juce::LookAndFeel_V4::getSliderThumbRadius (slider);
}

juce::Slider::SliderLayout IOVerticalSlider::IoInteractionLnf::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;

    if (auto* io = dynamic_cast<IOVerticalSlider*> (&slider))
    {
        const auto g = io->geometry();
        layout.sliderBounds = { g.columnX, g.top, 60, g.trackHeight };
    }
    else
    {
        // Any other slider that is given this look uses its full bounds.
        layout.sliderBounds = slider.getLocalBounds();
    }

    return layout;
}

IOVerticalSlider::IOVerticalSlider (juce::String labelText)
    : label (std::move (labelText))
{
    setLookAndFeel (&interactionLook);
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (false);
    setMouseDragSensitivity (dragPixels);
    // A press must leave the value alone, because the drag is measured from the value held at
    // mouse-down.
    setSliderSnapsToMousePosition (false);
    onValueChange = [this] { repaint(); };
}

IOVerticalSlider::~IOVerticalSlider()
{
    // The look is a member and is destroyed before the juce::Slider base, so it has to be detached
    // first.
    setLookAndFeel (nullptr);
}

juce::String IOVerticalSlider::dropMinusBeforeZero (const juce::String& text)
{
    if (text.length() < 2 || text[0] != '-' || text[1] != '0')
        return text;

    // Scans the leading number only: "-0.00 dB" stops at the space and loses its sign, while
    // "-0.05" meets the 5 and is returned whole.
    for (int i = 1; i < text.length(); ++i)
    {
        const auto c = text[i];

        if (! (juce::CharacterFunctions::isDigit (c) || c == ',' || c == '.'))
            break;

        if (c != '0' && c != ',' && c != '.')
            return text;
    }

    return text.substring (1);
}

void IOVerticalSlider::setHoverTarget (float target)
{
    if (target == hoverTo)
        return;

    const auto now = vyrDSP::ui::AnimationClock::nowMs();

    // Brings hoverAmount up to this moment, so a fade that turns round midway starts from the size
    // now due and does not jump.
    if (hoverAnimating)
        advanceHover (now);

    hoverFrom = hoverAmount;
    hoverTo = target;
    hoverStartMs = now;
    hoverAnimating = true;
}

void IOVerticalSlider::advanceHover (juce::uint32 now)
{
    const auto k = fadeProgress (now, hoverStartMs, 250.0f);
    hoverAmount = hoverFrom + (hoverTo - hoverFrom) * smoothstep (k);
    hoverAnimating = k < 1.0f;
    repaint();
}

// labelState runs 1 (held), 2 (value stays for 1500 ms), 3 (value fades out), 4 (label fades in),
// then 0 (at rest). Each timed step restarts labelStateMs, and a new press returns to 1 from any
// of them.
void IOVerticalSlider::tick (juce::uint32 now)
{
    if (hoverAnimating)
        advanceHover (now);

    switch (labelState)
    {
        case 2:
            // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00
            // to 0x100 gives 512.
            if ((juce::uint32) (now - labelStateMs) >= 1500)
            {
                labelState = 3;
                labelStateMs = now;
            }
            break;

        case 3:
        {
            const auto k = fadeProgress (now, labelStateMs, 250.0f);
            textAlpha = 1.0f - k;

            if (k >= 1.0f)
            {
                // The text is swapped while its alpha is 0, so the change itself is not seen.
                showValue = false;
                labelState = 4;
                labelStateMs = now;
            }

            repaint();
            break;
        }

        case 4:
        {
            const auto k = fadeProgress (now, labelStateMs, 250.0f);
            textAlpha = k;
            repaint();

            if (k >= 1.0f)
                labelState = 0;
            break;
        }

        default:
            break;
    }
}

void IOVerticalSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    setHoverTarget (isEnabled() ? 1.0f : 0.0f);
}

void IOVerticalSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);

    // A drag may leave the column without shrinking the thumb; leaveDrag settles the hover state
    // afterwards.
    if (! dragging)
        setHoverTarget (0.0f);
}

void IOVerticalSlider::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    setHoverTarget (isEnabled() ? 1.0f : 0.0f);
    // Must come before the base mouseDown: it stores the starting proportion and sets the
    // sensitivity for the drag that JUCE is about to open.
    relativeDrag.begin (e, e.mods.isShiftDown() ? fineDragPixels : dragPixels);
    juce::Slider::mouseDown (e);
    showValue = true;
    textAlpha = 1.0f;
    labelState = 1;
    repaint();
}

void IOVerticalSlider::mouseDrag (const juce::MouseEvent& e)
{
    // After an early end the button may still be down; returning here keeps the label from going
    // back to state 1.
    if (! relativeDrag.isActive())
        return;

    // This calls juce::Slider::mouseDrag itself, so the base handler is not called again here.
    relativeDrag.drag (e, e.mods.isShiftDown() ? fineDragPixels : dragPixels);
    showValue = true;
    textAlpha = 1.0f;
    labelState = 1;
    repaint();
}

void IOVerticalSlider::mouseUp (const juce::MouseEvent& e)
{
    // Read before finish() clears it. Disabling the slider resets dragging but not relativeDrag,
    // and this flag then still takes the label out of state 1. After an early end both flags are
    // false, so the 1500 ms wait is not restarted.
    const bool wasDragging = relativeDrag.isActive();
    relativeDrag.finish();
    juce::Slider::mouseUp (e);

    if (wasDragging || dragging)
        leaveDrag();
}

// Reached from mouseUp and, as relativeDrag's callback, from a drag that was ended early.
void IOVerticalSlider::leaveDrag()
{
    dragging = false;
    setHoverTarget (isMouseOverOrDragging (true) && isMouseOver (true) && isEnabled() ? 1.0f : 0.0f);
    labelState = 2;
    labelStateMs = vyrDSP::ui::AnimationClock::nowMs();
}

bool IOVerticalSlider::hitTest (int x, int y)
{
    const auto g = geometry();
    // The thumb is centred on the track's ends at the extreme values, so the area reaches past
    // them, by 14 pixels when r is 12.
    const int pad = g.r + 2;
    return x >= g.columnX && x < g.columnX + 60 && y >= g.top - pad && y < g.top + g.trackHeight + pad;
}

void IOVerticalSlider::enablementChanged()
{
    juce::Slider::enablementChanged();

    if (! isEnabled())
    {
        dragging = false;
        setHoverTarget (0.0f);
    }
}

void IOVerticalSlider::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    const int w = getWidth(), h = getHeight();
    const int u = sizeUnit;
    const float trackX = (float) geo.columnX + (60.0f - (float) u / 2.0f) / 2.0f;

    g.setColour (juce::Colour (0x002d2d2d));
    g.fillRoundedRectangle (trackX, (float) geo.top, (float) u / 2.0f, (float) geo.trackHeight, 3.0f);

    const auto range = getRange();
    // An empty range would divide by zero, so the thumb rests at the bottom.
    float p = range.getLength() > 0.0 ? (float) ((getValue() - range.getStart()) / range.getLength()) : 0.0f;
    p = juce::jlimit (0.0f, 1.0f, p);

    // With sizeUnit 16 the diameter grows from 24 at rest to 32 at full hover. R is taken from it,
    // so the thumb grows around a fixed centre.
    const float D = 1.5f * (float) u + 8.0f * hoverAmount;
    const float R = D / 2.0f;
    const float y0 = (float) geo.top + (float) geo.trackHeight - p * (float) geo.trackHeight - R;
    const float cx = (float) geo.columnX + 30.0f;
    const float s = 0.45f * D;
    const int c = juce::roundToInt (y0 + R);

    {
        juce::Graphics::ScopedSaveState save (g);
        // The two shadows are clipped on either side of the thumb's centre row c, so they never
        // overlap; the white thumb then covers their inner parts.
        g.reduceClipRegion (0, 0, w, c);
        const float top = y0 - 0.8f * s;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x0d000000), 0.0f, y0 + 0.2f * s,
                                                 juce::Colours::transparentBlack, 0.0f, top, false));
        g.fillEllipse (cx - 0.675f * D, top, 1.35f * D, s);
    }

    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, c, w, juce::jmax (0, h - c));
        const float top = y0 + D - 0.2f * s;
        // Alpha 0x66 is 40%, against about 5% for the shadow above, so the thumb looks lit from
        // the top.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x66000000), 0.0f, top,
                                                 juce::Colours::transparentBlack, 0.0f, y0 + D + 0.8f * s, false));
        g.fillEllipse (cx - 0.675f * D, top, 1.35f * D, s);
    }

    g.setColour (juce::Colours::white);
    g.fillEllipse (cx - R, y0, D, D);

    const auto alpha = juce::jlimit (0.0f, 1.0f, textAlpha);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (255.0f * alpha)));
    g.setFont (montserratFont (18.0f));
    const auto text = showValue ? dropMinusBeforeZero (getTextFromValue (getValue())) : label;
    const int textRow = juce::jmin (h, 60);
    // With h 400 and sizeUnit 16 the text box starts at 400 - 60 - 16 - 16 = 308, exactly where
    // the track ends (30 + 278).
    g.drawText (text, (w - 80) / 2, h - textRow - (60 - textRow) / 2 - u - 16, 80, 60, juce::Justification::centred, false);
}
