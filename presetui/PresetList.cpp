#include "presetui/PresetList.h"

#include <algorithm>

namespace
{
    const juce::String presetExtension { ".vyr" };

    // JUCE's natural comparison ignores case already; the lower-casing keeps the
    // comparison the same on every platform.
    int compareLowerNatural (const juce::String& a, const juce::String& b)
    {
        return a.toLowerCase().compareNatural (b.toLowerCase());
    }

    juce::String dropTrailingDotsAndSpaces (juce::String name)
    {
        while (name.endsWithChar ('.') || name.endsWithChar (' '))
            name = name.dropLastCharacters (1);

        return name.trim();
    }

    bool isUnusableName (const juce::String& name)
    {
        return name.isEmpty() || name == "." || name == "..";
    }
} // namespace

bool splitPresetKey (const juce::String& key, juce::String& folder, juce::String& name)
{
    const auto firstSlash = key.indexOfChar ('/');

    if (firstSlash <= 0 || firstSlash == key.length() - 1)
        return false;

    folder = key.substring (0, firstSlash);
    name = key.substring (key.lastIndexOfChar ('/') + 1);
    return folder.isNotEmpty() && name.isNotEmpty();
}

juce::String presetNameForKey (const juce::String& key)
{
    juce::String folder, name;
    return splitPresetKey (key, folder, name) ? name : key;
}

bool isReadOnlyPresetKey (const juce::String& key)
{
    const auto k = key.trim().replaceCharacter ('\\', '/');

    if (! k.containsChar ('/'))
        return false;

    return ! k.substring (0, 5).equalsIgnoreCase ("User/");
}

bool comparePresetEntriesByKey (const PresetEntry& a, const PresetEntry& b)
{
    return a.key.compareNatural (b.key) < 0;
}

std::vector<PresetEntry> scanPresetEntries (const juce::File& root)
{
    std::vector<PresetEntry> entries;

    if (root.isDirectory())
    {
        // noCycles: a link back up the tree must not make the walk endless.
        const auto files = root.findChildFiles (juce::File::findFiles, true, "*" + presetExtension,
                                                juce::File::FollowSymlinks::noCycles);

        for (const auto& file : files)
        {
            auto path = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
            const auto extension = path.lastIndexOf (presetExtension);

            if (extension >= 0)
                path = path.substring (0, extension);

            const auto key = path.trim();

            if (key.isEmpty())
                continue;

            entries.push_back ({ key, presetNameForKey (key), isReadOnlyPresetKey (key) });
        }

        std::sort (entries.begin(), entries.end(), comparePresetEntriesByKey);
    }

    const auto hasDefault = std::any_of (entries.begin(), entries.end(),
                                         [] (const PresetEntry& e) { return e.key.equalsIgnoreCase (defaultPresetKey); });

    if (! hasDefault)
        entries.push_back ({ defaultPresetKey, "Default", true });

    return entries;
}

juce::String presetDisplayText (const juce::String& key, bool modified)
{
    auto k = key.trim();

    if (k.isEmpty())
        k = defaultPresetKey;

    auto name = presetNameForKey (k);

    if (modified)
        name << " *";

    return " " + name + " ";
}

//==============================================================================
bool comparePresetFolderNames (const juce::String& a, const juce::String& b)
{
    return compareLowerNatural (a, b) < 0;
}

bool comparePresetFolderEntries (bool isFactory, const PresetEntry& a, const PresetEntry& b)
{
    if (isFactory)
    {
        const auto aIsDefault = a.key.equalsIgnoreCase (defaultPresetKey);
        const auto bIsDefault = b.key.equalsIgnoreCase (defaultPresetKey);

        if (aIsDefault != bIsDefault)
            return aIsDefault;
    }

    return compareLowerNatural (a.name, b.name) < 0;
}

bool comparePresetEntriesLowerKey (const PresetEntry& a, const PresetEntry& b)
{
    return compareLowerNatural (a.key, b.key) < 0;
}

bool isShadowedByLeafName (const juce::StringArray& leafNames, const juce::String& key)
{
    const auto slash = key.lastIndexOfChar ('/');
    const auto leaf = (slash < 0 || slash == key.length() - 1) ? key : key.substring (slash + 1);
    return leafNames.contains (leaf, true);
}

//==============================================================================
std::optional<juce::String> sanitisePresetName (const juce::String& text)
{
    auto name = text.trim();

    if (name.endsWithIgnoreCase (presetExtension))
        name = name.dropLastCharacters (presetExtension.length());

    // Characters no file system takes in a name, and the folder separators: the name
    // always stays one file directly in the User folder.
    juce::String cleaned;
    cleaned.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool refused = c < 0x20 || juce::String ("\"*/:<>?\\|").containsChar (c);
        cleaned += refused ? juce::juce_wchar (' ') : c;
    }

    while (cleaned.contains ("  "))
        cleaned = cleaned.replace ("  ", " ");

    name = dropTrailingDotsAndSpaces (cleaned.trim());

    if (isUnusableName (name))
        return std::nullopt;

    if (name.length() > maxPresetNameLength)
        name = dropTrailingDotsAndSpaces (name.substring (0, maxPresetNameLength).trim());

    if (isUnusableName (name))
        return std::nullopt;

    return name;
}
