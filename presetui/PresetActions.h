#pragma once

#include "presetui/PresetList.h"
#include "state/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class DrovasMirelluxAudioProcessor;

/*  The file work behind the preset menu's load, save and delete, apart from the window so
    that each rule can be checked on its own. Message thread.
*/

/** The key an empty load request uses: "Factory/Default", "Default", then each key of
    the list, whichever first has a file; "Factory/Default" when none has. */
juce::String fallbackPresetKey (const PresetManager& presets, const std::vector<PresetEntry>& list);

/** Reads a preset file and checks its tree for loading: outside-XML reader, tree checks,
    tree type, repair, and the session properties removed. Invalid on any failure. */
juce::ValueTree readPresetTreeForLoad (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters);

/** Applies a tree from readPresetTreeForLoad as the preset menu's load does: inside the
    processor's slot lock, the replacement marked as an apply with dirty tracking held, the
    live bypass kept (bypass is global), then the key and the baseline recorded for the
    slot that is live (onPresetLoaded). Returns that slot. */
int applyLoadedPresetTree (DrovasMirelluxAudioProcessor& processor, PresetManager& presets, juce::ValueTree tree,
                           const juce::String& key);

/** Where a user preset of a cleaned name goes: the name as the question shows it, its key
    and its file. The overwrite check, the question and the write all use this one
    mapping, so that they always name the same file. The file is File() when the name maps
    to none inside the User folder. */
struct UserPresetTarget
{
    juce::String name;
    juce::String key;
    juce::File file;
};

UserPresetTarget userPresetTarget (const PresetManager& presets, const juce::String& name);

/** Writes the current state as "User/<name>": code 1 for a refused name or target, the
    store's codes 2 to 7, and 6 for a reported success that left no file or an empty one. */
PresetWriteResult savePresetInUserFolder (PresetManager& presets, const juce::String& name);

/** The file of a preset key when it lies in the User folder or any of its subfolders, so
    that a save can write it back; File() for a key of another folder, of a file in the
    root, for a folder, for a key that names no file, and for a file below a subfolder of
    User that is a link. */
juce::File userPresetFileOfKey (const PresetManager& presets, const juce::String& key);

/** Writes the current state to a file of the User folder: the store's codes 2 to 7, and 6
    for a reported success that left no file or an empty one. */
PresetWriteResult savePresetToUserFile (PresetManager& presets, const juce::File& target);

/** The failure dialog's title and message for a save result code other than 0. */
std::pair<juce::String, juce::String> saveFailureTexts (int code);

/** Deletes the file of a writable preset key. Success also when the key's file inside the
    User folder is already gone; failure for a key that maps to no file, for a file in the
    Factory folder or outside the User folder, and for a path on which a link stands
    between the User folder and the file (the file itself included). */
bool deleteUserPresetFile (const PresetManager* presets, const juce::String& key);

/** Whether file lies below folder (at any depth), comparing as the platform compares
    file names. */
bool isFileInsideFolder (const juce::File& file, const juce::File& folder);

/** isFileInsideFolder, and no symbolic link stands between folder and file, the file
    itself included: the path's text is where the file really is. Links above folder do
    not matter. */
bool isFileReallyInsideFolder (const juce::File& file, const juce::File& folder);
