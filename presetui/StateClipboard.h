#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  The A/B state clipboard, one per host process and shared by every editor in it, so a
    slot copied in one plug-in instance can be pasted into another. The lock is held only
    while the fields are copied in or out, never while the processor is called.
*/
struct StateClipboard
{
    juce::CriticalSection lock;
    juce::MemoryBlock state;
    juce::String presetKey;
    bool modified = false;
    bool hasValues = false;
    std::vector<float> values;

    /** A copy of the fields, taken under the lock. */
    struct Contents
    {
        juce::MemoryBlock state;
        juce::String presetKey;
        bool modified = false;
        bool hasValues = false;
        std::vector<float> values;
    };

    Contents read();
    void write (Contents contents);

    /** The process-wide instance, created on first use. */
    static StateClipboard& getInstance();
};
