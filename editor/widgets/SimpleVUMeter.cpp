/*
 * Draws a level bar that rises fast, holds briefly and falls slowly. Each tick reads the level
 * callback, applies the quiet rule, the hold and the smoothing in that order, and stores
 * displayLevel for paint. A repaint is requested only when the bar has changed enough to see.
 */
#include "editor/widgets/SimpleVUMeter.h"

#include "editor/widgets/WidgetEasing.h"
#include "toolkit/widgets/AnimationClock.h"

#include <cmath>

using widgetEasing::smoothstep;

SimpleVUMeter::SimpleVUMeter() : lastTickMs (vyrDSP::ui::AnimationClock::nowMs())
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void SimpleVUMeter::resetState (juce::uint32 tickMs)
{
    lastTickMs = tickMs;
    quietTicks = 3;
    targetLevel = 0.0f;
    displayLevel = 0.0f;
    holdSeconds = 0.0f;
    paintedLevel = -1.0f;

    // Components may be repainted only from the message thread; on another thread the reset state
    // is left for the next tick to draw.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread())
            repaint();
}

void SimpleVUMeter::setSources (std::function<float()> level, std::function<bool()> active)
{
    levelGetter = std::move (level);
    activeGetter = std::move (active);
    resetState (vyrDSP::ui::AnimationClock::nowMs());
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

    const auto now = vyrDSP::ui::AnimationClock::nowMs();

    if (! isVisible())
    {
        // Keeps the clock current while hidden, so the first visible tick does not count the
        // hidden time.
        lastTickMs = now;
        return;
    }

    const float dt = lastTickMs == 0 ? 1.0f / 60.0f : (float) (juce::uint32) (now - lastTickMs) / 1000.0f;
    lastTickMs = now;
    // Limits a long stall to a quarter of a second of movement.
    const float step = juce::jmin (dt, 0.25f);

    float v = levelGetter();
    v = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;

    // With an inactive source, the first two near-silent ticks after activity still use the
    // reading; from the third on the level is forced to 0.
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

    if (v >= displayLevel)
    {
        // Every rise or equal reading renews the 0.1 s hold. While it runs, a lower reading is
        // replaced by the present level, so the bar stands still.
        holdSeconds = 0.1f;
    }
    else if (holdSeconds > 0.0f)
    {
        holdSeconds = juce::jmax (0.0f, holdSeconds - step);
        targetLevel = v = displayLevel;
    }

    // A 16 ms step covers about 33% of the gap upwards but only about 4% downwards.
    const float tau = v > displayLevel ? 0.04f : 0.42f;
    float a = 1.0f - std::exp (-step / tau);
    a = std::isfinite (a) ? juce::jlimit (0.0f, 1.0f, a) : 1.0f;
    float m = displayLevel + (v - displayLevel) * a;

    m = juce::jlimit (displayLevel - 5.0f * step, displayLevel + 24.0f * step, m);
    m = std::isfinite (m) ? juce::jlimit (0.0f, 1.0f, m) : 0.0f;
    displayLevel = m;

    // Repaints on a change of 0.002, or when the level crosses the 0.0005 below which paint draws
    // no bar.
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

    juce::ColourGradient gradient (red, w / 2.0f, 0.0f, white, w / 2.0f, h, false);
    const float hh = juce::jmax (h, 1.0f);
    // The gradient is tied to the meter's height, not the bar's, so red shows only near the top.
    // At h 200 the stops are 8 / 200 = 0.04 and 24 / 200 = 0.12; hh prevents a division by zero.
    gradient.addColour (juce::jmin (1.0, 8.0 / hh), red);
    gradient.addColour (juce::jmin (1.0, 24.0 / hh), white);

    juce::Graphics::ScopedSaveState save (g);
    // Rounded down so the clip does not cut the bar's partly covered top row.
    const int barTop = (int) std::floor (h - l);
    g.reduceClipRegion (0, barTop, getWidth(), getHeight() - barTop);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (0.0f, h - l, w, l, 3.0f);
}
