#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The time base of every fade in the toolkit. Tests replace it to step animations
// without sleeping; the plug-in always runs on JUCE's counters.
namespace vyrDSP::ui::AnimationClock
{
    // juce::Time::getMillisecondCounter, or the test source truncated to whole milliseconds.
    juce::uint32 nowMs();

    // juce::Time::getMillisecondCounterHiRes, or the test source.
    double nowMsHiRes();

    // Installs a test time source (milliseconds); an empty function restores the real clock.
    void setTestSource (std::function<double()> source);
} // namespace vyrDSP::ui::AnimationClock
