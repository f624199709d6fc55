/*
 * Implements the editor's own widgets: sliders, a level meter, knob captions, a delay field, flash
 * overlays and image buttons. Mouse handlers mostly record a target and a start time; tick then
 * moves hover amounts and alphas along by the clock and asks for a repaint, so a widget that isn't
 * ticked stops in mid-fade. Times are 32-bit milliseconds compared by unsigned subtraction. The
 * delay field also brackets its writes with begin and end callbacks and takes care that a begun
 * gesture is ended. Paint methods change none of this state.
 */
#include "editor/EditorWidgets.h"

#include "toolkit/widgets/AnimationClock.h"
#include "toolkit/widgets/CardPainter.h"
#include "toolkit/widgets/Fonts.h"

#include <cmath>

namespace
{
    juce::uint32 nowMs()
    {
        return vyrDSP::ui::AnimationClock::nowMs();
    }

    // Returns how much of the fade has run, 0 to 1. The unsigned difference stays right when the
    // clock wraps: a start at 4294967290 and a now of 10 are 16 ms apart, 0.064 of 250 ms.
    // durationMs must be above 0.
    float fadeProgress (juce::uint32 now, juce::uint32 start, float durationMs)
    {
        return juce::jmin (1.0f, (float) (juce::uint32) (now - start) / durationMs);
    }

    // Eases in and out for k from 0 to 1: 0.25 gives about 0.156, 0.5 gives 0.5, and the slope is
    // flat at both ends.
    float smoothstep (float k)
    {
        return k * k * (3.0f - 2.0f * k);
    }
} // namespace

// ---- InteractiveSlider -----------------------------------------------------------------

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Set on each drag event, so pressing or releasing shift takes effect in the middle of a drag.
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragPixels : normalDragPixels);

    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseDoubleClick (e);
}

// ---- IOVerticalSlider ------------------------------------------------------------------

IOVerticalSlider::Geometry IOVerticalSlider::geometry() const
{
    // Lays out the thumb, track and caption from the size and sizeUnit. For 100 x 400 pixels and a
    // sizeUnit of 40: r is 30, 60 rows go to the text, the track starts at 48 and is 236 high, and
    // the 60-pixel column starts at 20. The jmin calls keep heights from going below 0 in a small
    // component; at a height of 50 the track is 0 high.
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
        // Lets JUCE's own slider code work with the radius from geometry(); the extra 2 pixels
        // match the margin in hitTest.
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
    setSliderSnapsToMousePosition (false);
    onValueChange = [this] { repaint(); };
}

IOVerticalSlider::~IOVerticalSlider()
{
    // interactionLook is destroyed with this object, and the slider base must not be left holding
    // it.
    setLookAndFeel (nullptr);
}

juce::String IOVerticalSlider::dropMinusBeforeZero (const juce::String& text)
{
    if (text.length() < 2 || text[0] != '-' || text[1] != '0')
        return text;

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

    const auto now = nowMs();

    // Brings hoverAmount up to this moment, so the new fade starts where the old one has got to.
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

// Advances the hover fade and the caption's cycle. labelState is 0 at rest, 1 while dragging, 2
// while the value stays after release, 3 while it fades out and 4 while the label fades in. From
// release to rest takes about 1500 + 250 + 250 ms; a new press sets it back to 1 from anywhere.
void IOVerticalSlider::tick (juce::uint32 now)
{
    if (hoverAnimating)
        advanceHover (now);

    switch (labelState)
    {
        case 2:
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
                // The text is swapped at alpha 0, where the change can't be seen.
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

    if (! dragging)
        setHoverTarget (0.0f);
}

void IOVerticalSlider::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    setHoverTarget (isEnabled() ? 1.0f : 0.0f);
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragPixels : dragPixels);
    juce::Slider::mouseDown (e);
    showValue = true;
    textAlpha = 1.0f;
    labelState = 1;
    repaint();
}

void IOVerticalSlider::mouseDrag (const juce::MouseEvent& e)
{
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragPixels : dragPixels);
    juce::Slider::mouseDrag (e);
    showValue = true;
    textAlpha = 1.0f;
    labelState = 1;
    repaint();
}

void IOVerticalSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    dragging = false;
    // mouseExit left the hover alone during the drag, so it is settled here by where the pointer
    // is now.
    setHoverTarget (isMouseOverOrDragging (true) && isMouseOver (true) && isEnabled() ? 1.0f : 0.0f);
    labelState = 2;
    labelStateMs = nowMs();
}

bool IOVerticalSlider::hitTest (int x, int y)
{
    const auto g = geometry();
    const int pad = g.r + 2;
    // The thumb's centre can reach either end of the track, so the area extends by its radius plus
    // 2. With the numbers in geometry() that is y 16 to 315.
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
    // An empty range would divide by 0, so it puts the thumb at the bottom.
    float p = range.getLength() > 0.0 ? (float) ((getValue() - range.getStart()) / range.getLength()) : 0.0f;
    p = juce::jlimit (0.0f, 1.0f, p);

    // The thumb grows by 8 pixels at full hover: 60 to 68 for a sizeUnit of 40.
    const float D = 1.5f * (float) u + 8.0f * hoverAmount;
    const float R = D / 2.0f;
    // Top edge of the thumb. Its centre moves over the full track height, from the lower end at p
    // = 0 to the upper end at p = 1, whatever the hover size.
    const float y0 = (float) geo.top + (float) geo.trackHeight - p * (float) geo.trackHeight - R;
    const float cx = (float) geo.columnX + 30.0f;
    const float s = 0.45f * D;
    // The row through the thumb's centre splits the two shadows: the faint one is clipped to the
    // part above it, the stronger one to the part below.
    const int c = juce::roundToInt (y0 + R);

    {
        juce::Graphics::ScopedSaveState save (g);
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
    g.drawText (text, (w - 80) / 2, h - textRow - (60 - textRow) / 2 - u - 16, 80, 60, juce::Justification::centred, false);
}

// ---- SimpleVUMeter ---------------------------------------------------------------------

SimpleVUMeter::SimpleVUMeter() : lastTickMs (nowMs())
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

// Puts the meter back to silence. A tickMs of 0 means there was no earlier tick, and paintedLevel
// -1 lies outside the 0 to 1 range, so the next visible tick with a source repaints.
void SimpleVUMeter::resetState (juce::uint32 tickMs)
{
    lastTickMs = tickMs;
    quietTicks = 3;
    targetLevel = 0.0f;
    displayLevel = 0.0f;
    holdSeconds = 0.0f;
    paintedLevel = -1.0f;

    // Off the message thread the repaint is left to the next tick.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread())
            repaint();
}

void SimpleVUMeter::setSources (std::function<float()> level, std::function<bool()> active)
{
    levelGetter = std::move (level);
    activeGetter = std::move (active);
    resetState (nowMs());
}

void SimpleVUMeter::clearSources()
{
    levelGetter = nullptr;
    activeGetter = nullptr;
    resetState (0);
}

void SimpleVUMeter::tick()
{
    if (levelGetter == nullptr)
        return;

    const auto now = nowMs();

    if (! isVisible())
    {
        // The clock keeps running while hidden, so the first visible tick doesn't see one long
        // step.
        lastTickMs = now;
        return;
    }

    const float dt = lastTickMs == 0 ? 1.0f / 60.0f : (float) (juce::uint32) (now - lastTickMs) / 1000.0f;
    lastTickMs = now;
    const float step = juce::jmin (dt, 0.25f);

    float v = levelGetter();
    v = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;

    // An inactive source gets two more ticks of its own reading after the last active one; from
    // the third on the level is set to 0.
    if (activeGetter == nullptr || activeGetter() || v > 0.0005f)
    {
        quietTicks = 0;
    }
    else if (quietTicks < 2)
    {
        ++quietTicks;
    }
    else
    {
        quietTicks = 3;
        v = 0.0f;
    }

    targetLevel = v;

    // A level at or above the display arms a hold of 0.1 s. A lower one first uses up that hold,
    // with the bar kept still, and only then falls.
    if (v >= displayLevel)
    {
        holdSeconds = 0.1f;
    }
    else if (holdSeconds > 0.0f)
    {
        holdSeconds = juce::jmax (0.0f, holdSeconds - step);
        targetLevel = v = displayLevel;
    }

    // Rises with a time constant of 40 ms and falls with 420 ms. At 60 ticks a second this covers
    // about 34 % of the distance upwards per tick, and about 4 % downwards.
    const float tau = v > displayLevel ? 0.04f : 0.42f;
    float a = 1.0f - std::exp (-step / tau);
    a = std::isfinite (a) ? juce::jlimit (0.0f, 1.0f, a) : 1.0f;
    float m = displayLevel + (v - displayLevel) * a;

    // Caps the speed at 24 per second up and 5 down; in 1/60 s that is 0.4 and about 0.083.
    m = juce::jlimit (displayLevel - 5.0f * step, displayLevel + 24.0f * step, m);
    m = std::isfinite (m) ? juce::jlimit (0.0f, 1.0f, m) : 0.0f;
    displayLevel = m;

    // Small changes aren't painted, but crossing 0.0005 is, so the last sliver of the bar gets
    // erased.
    if (((displayLevel > 0.0005f) != (paintedLevel > 0.0005f)) || std::abs (displayLevel - paintedLevel) >= 0.002f)
    {
        repaint();
        paintedLevel = displayLevel;
    }
}

void SimpleVUMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (0xff2d2d2d));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const float level = juce::jlimit (0.0f, 1.0f, displayLevel);

    if (level <= 0.0005f)
        return;

    const float l = level * h;

    if (l <= 0.5f)
        return;

    const float a = juce::jlimit (0.0f, 1.0f, 0.18f + 0.82f * smoothstep (level));
    const juce::Colour red = juce::Colour (0xffc01c2c).withAlpha (a);
    const juce::Colour white = juce::Colours::white.withAlpha (a);

    // The gradient spans the whole meter, not the bar, so a colour belongs to a height: red in the
    // top 8 pixels, white from 24 down. In a meter 200 high these stops are 0.04 and 0.12.
    juce::ColourGradient gradient (red, w / 2.0f, 0.0f, white, w / 2.0f, h, false);
    const float hh = juce::jmax (h, 1.0f);
    gradient.addColour (juce::jmin (1.0, 8.0 / hh), red);
    gradient.addColour (juce::jmin (1.0, 24.0 / hh), white);

    juce::Graphics::ScopedSaveState save (g);
    const int barTop = (int) std::floor (h - l);
    g.reduceClipRegion (0, barTop, getWidth(), getHeight() - barTop);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (0.0f, h - l, w, l, 3.0f);
}

// ---- small-knob captions ---------------------------------------------------------------

SmallKnobTextOverlay::SmallKnobTextOverlay()
{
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
    // Changes from outside a drag don't bring up the value.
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
    // The value stays for 1500 ms after the drag, then fades for 250 ms; a new drag in between
    // returns to the dragging state.
    if (state == holding && (juce::uint32) (now - lastChangeMs) >= 1500)
    {
        state = fading;
        fadeStartMs = now;
        fadeStartAlpha = valueAlpha;
        repaint();
    }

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

    // The label takes the share the value gives up: a valueAlpha of 0.25 draws the label at 0.75.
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

// Builds the caption's text. Percent knobs show a whole number; others pass through the knob's own
// text function, where "off" becomes "OFF", "80 Hz" stays and "80" becomes "80hz". Without that
// function the rounded value gets "hz".
juce::String formatSmallKnobValue (const SmallKnobTextOverlay& overlay)
{
    if (overlay.knob == nullptr)
        return {};

    const double x = overlay.knob->getValue();
    const auto n = (juce::int64) std::nearbyint (x);

    if (overlay.isPercent)
        return juce::String (n) + "%";

    if (overlay.knob->textFromValueFunction != nullptr)
    {
        const auto t = overlay.knob->textFromValueFunction (x).trim();

        if (t.equalsIgnoreCase ("off"))
            return "OFF";

        if (t.endsWithIgnoreCase ("hz"))
            return t;

        return t + "hz";
    }

    return juce::String (n) + "hz";
}

// ---- phase-delay field -----------------------------------------------------------------

float snapDelayMs (double x)
{
    // Valid delays run from 0 to 6 ms in steps of 0.01: 1.236 gives 1.24, 7.5 gives 6. Negative
    // and non-finite input gives 0.
    if (! std::isfinite (x) || x < 0.0)
        return 0.0f;

    const auto snapped = std::round (juce::jmin (x, 6.0) * 100.0) / 100.0;
    return std::isfinite (snapped) ? (float) snapped : 0.0f;
}

MsDelayForPhaseControl::MsDelayForPhaseControl()
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

MsDelayForPhaseControl::~MsDelayForPhaseControl()
{
    clearCallbacks();
}

void MsDelayForPhaseControl::setCallbacks (std::function<float()> getter, std::function<void (float)> setter,
                                           std::function<void()> begin, std::function<void()> end)
{
    // An open gesture is ended through the old callback, since the new one never saw it begin.
    if ((dragging || wheelActive) && endGesture != nullptr)
        endGesture();

    dragging = false;
    wheelActive = false;

    getValueMs = std::move (getter);
    setValueMs = std::move (setter);
    beginGesture = std::move (begin);
    endGesture = std::move (end);

    displayValue = getValueMs != nullptr ? snapDelayMs (getValueMs()) : 0.0f;
    repaint();
}

void MsDelayForPhaseControl::clearCallbacks()
{
    // An automation gesture left open would hang in the host.
    if ((dragging || wheelActive) && endGesture != nullptr)
        endGesture();

    getValueMs = nullptr;
    setValueMs = nullptr;
    beginGesture = nullptr;
    endGesture = nullptr;
    dragging = false;
    wheelActive = false;
    hoverAnimating = false;
}

void MsDelayForPhaseControl::startHover (float target)
{
    hoverFrom = hoverAmount;
    hoverTo = target;
    hoverStartMs = nowMs();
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

// Callers must have checked setValueMs and opened a gesture; with the display already at 0,
// nothing is written.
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

    // A wheel gesture still waiting for its timeout is ended first, so gestures don't overlap.
    if (wheelActive)
    {
        wheelActive = false;

        if (endGesture != nullptr)
            endGesture();
    }

    if (getValueMs != nullptr)
        displayValue = snapDelayMs (getValueMs());

    if (e.mods.isAltDown())
    {
        if (setValueMs == nullptr)
            return;

        // An alt-click is a complete gesture by itself; a value already at 0 opens none and writes
        // nothing.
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
    // Shift is read once at the press and holds for the whole drag, unlike in the sliders above.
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

    // Upwards raises the value: dragPixels of travel cover the full 6 ms, half of it 3 ms. Working
    // from the start value keeps rounding errors from adding up.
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

    // The second press of a double click has usually started a drag, so the reset joins that
    // gesture. Clearing dragStartValue keeps a further move from jumping back to the old value.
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

    float step = wheel.deltaY >= 0.0f ? 1.0f : -1.0f;

    if (wheel.isReversed)
        step = -step;

    // The first wheel event opens a gesture and fixes the step size; later ones continue it until
    // tick closes it.
    if (! wheelActive)
    {
        wheelActive = true;
        wheelValue = getValueMs != nullptr ? snapDelayMs (getValueMs()) : displayValue;
        wheelPixels = e.mods.isShiftDown() ? finePixels : normalPixels;

        if (beginGesture != nullptr)
            beginGesture();
    }

    lastWheelMs = nowMs();
    const float increment = step * (6.0f / (float) wheelPixels);
    wheelValue = juce::jlimit (0.0, 6.0, wheelValue + (double) increment);

    // In fine mode wheelValue keeps its unrounded sum. Steps of 0.004 ms, for instance, would
    // round away one by one, but two make 0.008 and show as 0.01.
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

    // A wheel sends no end event, so a pause longer than wheelEndTimeoutMs ends the gesture.
    if (wheelActive && (juce::uint32) (now - lastWheelMs) > (juce::uint32) wheelEndTimeoutMs)
    {
        wheelActive = false;

        if (endGesture != nullptr)
            endGesture();
    }

    // Follows changes made elsewhere up to about 30 times a second, but not during a gesture,
    // where the user's value leads.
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

    g.setColour (zero || dragging ? juce::Colours::white : juce::Colours::black);
    g.setFont (montserratFont (15.0f));
    g.drawText (juce::String (d, 2) + "ms", getLocalBounds(), juce::Justification::centred, false);
}

// ---- overlays, footswitch, panels, hitbox ----------------------------------------------

EphemeralOverlay::EphemeralOverlay()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);
}

void EphemeralOverlay::tick (juce::uint32 now)
{
    if (! isVisible() && getAlpha() <= 0.001f)
        return;

    if (fadingOut)
    {
        // A duration under 1 ms jumps to the end and avoids a division by 0.
        const float t = fadeOutMs < 1 ? 1.0f : fadeProgress (now, startMs, (float) fadeOutMs);
        setAlpha ((1.0f - t) * startAlpha);

        if (t >= 1.0f)
        {
            if (mode == flash)
            {
                // With flashesLeft at 2 the first fade-out starts over from alpha 0, the second
                // hides the overlay.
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
                fadingOut = true;
                startMs = now;
                startAlpha = targetAlpha;
            }
        }
    }

    repaint();
}

void EphemeralOverlay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (fillColour);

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

void ToggleImageButton::paintButton (juce::Graphics& g, bool, bool down)
{
    if (showOnlyWhilePressed && ! down)
        return;

    const bool on = getToggleState();
    juce::Image image = on ? onImage : offImage;

    // A missing image is replaced by the one for the other state, unless noImageFallback is set.
    if (image.isNull())
    {
        if (noImageFallback)
            return;

        image = on ? offImage : onImage;

        if (image.isNull())
            return;
    }

    g.setOpacity (down ? 0.85f : 1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (! g.getClipBounds().isEmpty())
    {
        const auto iw = (float) image.getWidth(), ih = (float) image.getHeight();

        if (iw <= 0.0f || ih <= 0.0f)
        {
            g.drawImageAt (image, 0, 0);
        }
        else
        {
            // The larger ratio fills the whole button and lets the rest run over the edge: an
            // image of 100 x 50 in a button of 100 x 100 is scaled by 2 and shifted 50 to the
            // left.
            const auto s = juce::jmax ((float) getWidth() / iw, (float) getHeight() / ih);
            g.drawImageTransformed (image, juce::AffineTransform::scale (s).translated (((float) getWidth() - iw * s) / 2.0f,
                                                                                       ((float) getHeight() - ih * s) / 2.0f));
        }
    }

    const auto& text = on ? onText : offText;

    if (text.isNotEmpty())
    {
        g.setOpacity (1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (montserratFont (12.0f));
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
    }
}

void InfoPanel::paint (juce::Graphics& g)
{
    drawShadowedCard (g, CardStyle::panel(), getLocalBounds().toFloat());
}

void VyrDSPPanelToggleHitboxButton::startHover (float target)
{
    // Starting at the current amount avoids a jump when the pointer leaves during the fade-in.
    hoverFrom = hoverAmount;
    hoverTo = target;
    hoverStartMs = nowMs();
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
    // The hitbox look's drawButtonBackground reads this amount as the strength of the glow.
    hoverAmount = hoverFrom + (hoverTo - hoverFrom) * smoothstep (w);

    if (w >= 1.0f)
    {
        hoverAmount = hoverTo;
        hoverAnimating = false;
    }

    repaint();
}
