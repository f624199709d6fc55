#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class DrovasMirelluxAudioProcessor;

/*  The document the host stores for a plug-in instance ("MIRELLUXStateV3_RESET"):
    both A/B slots with their snapshots, keys, flags and baselines, the active slot,
    the shortcut setting and the global bypass.
*/

namespace HostState
{
    constexpr int numTrackedParams = 14;
    constexpr size_t maxBlobBytes = 4194304;
    constexpr int maxSlotTextChars = 2097152;
    inline const juce::String tag { "MIRELLUXStateV3_RESET" };
    inline const juce::String pluginVersion { "1.5.4" };
    inline const juce::String defaultPresetKey { "Factory/Default" };
} // namespace HostState

/** One slot as read from a host state document. */
struct HostStateSlotRecord
{
    juce::MemoryBlock snapshot;
    juce::String presetKey;
    std::array<float, HostState::numTrackedParams> baseline {};
    int dirtyMask = 0;
    bool modified = false;
    bool valid = false;
};

/** Reads slot 0 (A) or 1 (B) from a host state element: checks, migrates and repairs its
    snapshot, and rebuilds a baseline that is missing or broken. */
HostStateSlotRecord readSlotFromStateXml (const juce::XmlElement& element, DrovasMirelluxAudioProcessor& processor,
                                          int slot);

/** C-style integer reading of an attribute (leading white space, optional sign, digits):
    whether it is non-zero. */
bool readsAsNonZeroInteger (const juce::String& text);
