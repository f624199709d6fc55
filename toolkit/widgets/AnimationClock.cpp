/*
 * Both clocks read one replaceable source, held in a function-local static so that it exists
 * before its first use; while it is empty, JUCE's counters answer.
 */
#include "toolkit/widgets/AnimationClock.h"

namespace vyrDSP::ui::AnimationClock
{
    namespace
    {
        // Message thread only, like every animation that reads it.
        std::function<double()>& testSource()
        {
            static std::function<double()> source;
            return source;
        }
    } // namespace

    juce::uint32 nowMs()
    {
        // Going through int64 makes large values wrap as the real counter does: 4294967297.5
        // becomes 1.
        if (auto& source = testSource())
            return (juce::uint32) (juce::int64) source();

        return juce::Time::getMillisecondCounter();
    }

    double nowMsHiRes()
    {
        if (auto& source = testSource())
            return source();

        return juce::Time::getMillisecondCounterHiRes();
    }

    void setTestSource (std::function<double()> source)
    {
        testSource() = std::move (source);
    }
} // namespace vyrDSP::ui::AnimationClock
