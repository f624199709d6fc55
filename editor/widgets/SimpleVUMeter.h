/*
 * Declares a level meter that ignores the mouse and pulls its reading from callbacks whenever the
 * owner calls tick.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SimpleVUMeter : public juce::Component
{
public:
    SimpleVUMeter();

    void setSources (std::function<float()> level, std::function<bool()> active);
    void clearSources();
    void tick();

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics&) override;

    std::function<float()> levelGetter;
    std::function<bool()> activeGetter;
    juce::uint32 lastTickMs;
    int quietTicks = 3;
    float targetLevel = 0.0f;
    float displayLevel = 0.0f;
    float holdSeconds = 0.0f;
    /* Outside the 0..1 range, so the first visible tick with a level source repaints even at level
       0. */
    float paintedLevel = -1.0f;

private:
    void resetState (juce::uint32 tickMs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleVUMeter)
};
