#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The preset store on disk (factory and user folders, manifest, atomic writes).
class PresetManager
{
public:
    PresetManager() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
