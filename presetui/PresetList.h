#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/*  Preset keys and the editor's preset list. A key is the path of a ".vyr" file relative
    to the preset root, '/'-separated, without the extension ("Factory/Default"), or a bare
    name for a file lying directly in the root. Keys are trimmed before use. Names, keys
    and paths are trimmed, compared and sorted by the rules of AsciiText (ASCII white
    space, ASCII letter case), never by the process's locale.
*/

inline constexpr const char* defaultPresetKey = "Factory/Default";

struct PresetEntry
{
    juce::String key;
    juce::String name;
    bool isReadOnly = false;
};

/** Folder = text before the first '/', name = text after the last '/'. False (and folder
    and name untouched) when the key has no inner '/' or either part is empty. */
bool splitPresetKey (const juce::String& key, juce::String& folder, juce::String& name);

/** The name part of a key, or the whole key when it cannot be split. */
juce::String presetNameForKey (const juce::String& key);

/** Keys in any folder other than "User/" (ignoring case, '\' read as '/') are read-only;
    bare names are not. */
bool isReadOnlyPresetKey (const juce::String& key);

/** The list order: natural comparison of the keys, ignoring ASCII letter case. */
bool comparePresetEntriesByKey (const PresetEntry& a, const PresetEntry& b);

/** The key of a preset file below root: its path with '/' separators, cut before the
    extension (kept when the name itself ends in ".vyr" or the extension is spelled in
    other letter case), and only when that key names this very file again
    (presetFileForKeyBelow). Empty for a file no key can name: a name with
    surrounding spaces or a '\', a folder spelled like "User" in other letter case, a file
    in the root whose bare name is taken by the User folder. */
juce::String presetKeyForFile (const juce::File& root, const juce::File& file);

/** Every "*.vyr" file below root that a key can name (presetKeyForFile) as a sorted entry
    list; "Factory/Default" is appended at the end when no file provides it. */
std::vector<PresetEntry> scanPresetEntries (const juce::File& root);

/** One key read as the preset it names, to find it among others: two keys name the same
    preset exactly when they map to one file (presetFileForKeyBelow: '\' read as '/', the
    User folder in any letter case, file names compared as the platform compares them, so
    with case on Linux). A key that names no file matches nothing. Every comparison of a
    slot's key with the list's keys goes through this. */
class PresetKeyMatch
{
public:
    PresetKeyMatch (const juce::File& root, const juce::String& key);

    bool matches (const juce::String& otherKey) const;

    /** The first entry of list that names the same preset; -1 when none does. */
    int indexIn (const std::vector<PresetEntry>& list) const;

private:
    juce::File root, file;
};

/** The preset display's text for a slot key and its modified flag: " Name * ". */
juce::String presetDisplayText (const juce::String& key, bool modified);

/** presetDisplayText, with the name shortened behind "..." until the text fits width in
    font, so that the " *" mark always shows. */
juce::String fitPresetDisplayText (const juce::String& key, bool modified, const juce::Font& font, float width);

//==============================================================================
// Orderings of the preset menu.

bool comparePresetFolderNames (const juce::String& a, const juce::String& b);
bool comparePresetFolderEntries (bool isFactory, const PresetEntry& a, const PresetEntry& b);
bool comparePresetEntriesLowerKey (const PresetEntry& a, const PresetEntry& b);

/** True when the key's leaf name (after its last '/', or the whole key) is in leafNames,
    ignoring ASCII letter case. */
bool isShadowedByLeafName (const juce::StringArray& leafNames, const juce::String& key);

//==============================================================================
// Save names.

/** Cleans a typed preset name into one that is safe as a single file name in the User
    folder (at most maxPresetNameLength characters and maxPresetNameBytes bytes, no
    control or bidirectional override characters, no trailing ".vyr"); nothing when it
    cleans to an unusable name. */
std::optional<juce::String> sanitisePresetName (const juce::String& text);

inline constexpr int maxPresetNameLength = 64;
