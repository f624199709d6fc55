#pragma once

#include "presetui/PresetList.h"
#include "state/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/*  The file work behind the preset menu's load, save and delete, apart from the window so
    that each rule can be checked on its own. Message thread.
*/

/** The key an empty load request uses: "Factory/Default", "Default", then each key of
    the list, whichever first has a file; "Factory/Default" when none has. */
juce::String fallbackPresetKey (const PresetManager& presets, const std::vector<PresetEntry>& list);

/** Reads a preset file and checks its tree for loading: outside-XML reader, tree checks,
    tree type, repair, and the session properties removed. Invalid on any failure. */
juce::ValueTree readPresetTreeForLoad (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters);

/** The key of a preset file: its path below root with '/' separators, cut before the
    last ".vyr". */
juce::String presetKeyForFile (const juce::File& root, const juce::File& file);

/** Writes the current state as "User/<name>": code 1 for a refused name or target, the
    store's codes 2 to 7, and 6 for a reported success that left no file or an empty one. */
PresetWriteResult savePresetInUserFolder (PresetManager& presets, const juce::String& name);

/** The failure dialog's title and message for a save result code other than 0. */
std::pair<juce::String, juce::String> saveFailureTexts (int code);

/** Deletes the file of a writable preset key. Success also when there is no file for the
    key; failure for a file in the Factory folder or outside the User folder. */
bool deleteUserPresetFile (const PresetManager* presets, const juce::String& key);

/** Whether file lies below folder (at any depth), comparing as the platform compares
    file names. */
bool isFileInsideFolder (const juce::File& file, const juce::File& folder);
