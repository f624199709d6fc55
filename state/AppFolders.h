#pragma once

#include <juce_core/juce_core.h>

// The one place that names the folders the plug-in keeps files in.
namespace vyrDSP::paths
{
    // Settings of the maker's plug-ins: ~/.config/vyrDSP on Linux,
    // ~/Library/Application Support/vyrDSP on macOS.
    juce::File settingsFolder();

    // Root of the preset tree: <application data>/vyrDSP/<product>/Presets.
    juce::File presetRoot (const juce::String& productName);
} // namespace vyrDSP::paths
