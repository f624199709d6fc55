#include "presetui/PresetList.h"

#include "state/AsciiText.h"
#include "state/AtomicFileWrite.h"
#include "state/ExternalXml.h"
#include "state/PresetManager.h"

#include <algorithm>

namespace
{
    const juce::String presetExtension { ".vyr" };

    // Spaces beyond ASCII that a typed name loses at its ends as it loses ASCII white
    // space: Unicode's breaking spaces and the line and paragraph separators. An input
    // method's ideographic space after a name would otherwise give a second preset that
    // shows like the first. No-break spaces are kept, at the ends too.
    bool isNameEndSpace (juce::juce_wchar c) noexcept
    {
        return AsciiText::isWhitespace (c) || c == 0x1680 || (c >= 0x2000 && c <= 0x200a && c != 0x2007) || c == 0x2028
               || c == 0x2029 || c == 0x205f || c == 0x3000;
    }

    juce::String trimName (const juce::String& name) { return AsciiText::trimWhere (name, isNameEndSpace); }

    juce::String dropTrailingDotsAndSpaces (juce::String name)
    {
        name = trimName (name);

        while (name.endsWithChar ('.'))
            name = trimName (name.dropLastCharacters (1));

        return name;
    }

    bool isUnusableName (const juce::String& name)
    {
        return name.isEmpty() || name == "." || name == "..";
    }

    // Characters the save turns into spaces: the C0 and C1 controls, DEL, and the
    // bidirectional embedding, override and isolate characters, which would make a name
    // show in another order than it is stored.
    bool isRefusedNameCharacter (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)
               || juce::String ("\"*/:<>?\\|").containsChar (c);
    }

    // Trailing dots and spaces go, and so does an extension that cleaning left at the end
    // ("x.vyr.vyr"), so that the name always maps to the file it names.
    juce::String finishName (juce::String name)
    {
        for (;;)
        {
            name = dropTrailingDotsAndSpaces (name);

            if (! AsciiText::endsWithIgnoreCase (name, presetExtension))
                return name;

            name = name.dropLastCharacters (presetExtension.length());
        }
    }

    // At most maxPresetNameLength characters and maxPresetNameBytes bytes of UTF-8, cut
    // at a character boundary.
    juce::String capName (const juce::String& name)
    {
        int chars = 0;
        size_t bytes = 0;
        auto p = name.getCharPointer();

        for (; ! p.isEmpty(); ++p, ++chars)
        {
            const auto charBytes = juce::CharPointer_UTF8::getBytesRequiredFor (*p);

            if (chars == maxPresetNameLength || bytes + charBytes > (size_t) maxPresetNameBytes)
                break;

            bytes += charBytes;
        }

        return p.isEmpty() ? name : trimName (juce::String (name.getCharPointer(), p));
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
    const auto k = normalisePresetKey (key);
    juce::String folder, name;
    return splitPresetKey (k, folder, name) ? name : k;
}

bool isReadOnlyPresetKey (const juce::String& key)
{
    const auto k = normalisePresetKey (key);

    if (! k.containsChar ('/'))
        return false;

    return ! k.startsWith (juce::String (userPresetFolderName) + "/");
}

bool comparePresetEntriesByKey (const PresetEntry& a, const PresetEntry& b)
{
    return AsciiText::compareNatural (a.key, b.key) < 0;
}

juce::String presetKeyForFile (const juce::File& root, const juce::File& file)
{
    const auto path = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');

    // The mapping drops one extension, in any letter case, from a key: a name that itself
    // ends in it keeps its own, and so does an extension in other letter case (a preset
    // only where file names ignore case). Whatever else the mapping changes (it trims,
    // reads '\' as '/' and spells the User folder "User") makes the key name another
    // file, and then there is none.
    const auto stem = path.dropLastCharacters (presetExtension.length());
    const auto key = path.endsWith (presetExtension) && ! AsciiText::endsWithIgnoreCase (stem, presetExtension) ? stem : path;

    // A name that decodes beyond Unicode would give a key no saved project can carry. One
    // that is not UTF-8 in shortest form (a Latin-1 "R\xF6hre", an overlong '/') reads as
    // other characters than the entry on disk holds, and paths compare by those
    // characters: its key would name a file that is not there.
    return isShortestFormUtf8 (path) && isWithinUnicode (key) && presetFileForKeyBelow (root, key) == file
               ? key
               : juce::String();
}

namespace
{
    // Preset files are matched as the platform matches file names: with letter case where
    // names keep it, as the key mapping does.
    bool hasPresetExtension (const juce::String& fileName)
    {
        return juce::File::areFileNamesCaseSensitive() ? fileName.endsWith (presetExtension)
                                                       : AsciiText::endsWithIgnoreCase (fileName, presetExtension);
    }
} // namespace

std::vector<PresetEntry> scanPresetEntries (const juce::File& root)
{
    std::vector<PresetEntry> entries;

    if (root.isDirectory())
    {
        // Through links to folders, each folder once: no arrangement of links makes the walk
        // endless or lists a preset twice.
        juce::Array<juce::File> files;
        walkFolderTree (root, true, [&files] (const FolderEntry& entry)
                        {
                            if (hasPresetExtension (entry.file.getFileName()))
                                files.add (entry.file);
                        });

        for (const auto& file : files)
        {
            // A file no key can name stays out: its entry would load, and delete, another.
            const auto key = presetKeyForFile (root, file);

            if (key.isNotEmpty())
                entries.push_back ({ key, presetNameForKey (key), isReadOnlyPresetKey (key) });
        }

        std::sort (entries.begin(), entries.end(), comparePresetEntriesByKey);
    }

    const auto hasDefault = std::any_of (entries.begin(), entries.end(),
                                         [] (const PresetEntry& e) { return AsciiText::equalsIgnoreCase (e.key, defaultPresetKey); });

    if (! hasDefault)
        entries.push_back ({ defaultPresetKey, "Default", true });

    return entries;
}

PresetKeyMatch::PresetKeyMatch (const juce::File& presetRoot, const juce::String& key)
    : root (presetRoot), file (presetRoot != juce::File() ? presetFileForKeyBelow (presetRoot, key) : juce::File())
{
}

bool PresetKeyMatch::matches (const juce::String& otherKey) const
{
    return file != juce::File() && presetFileForKeyBelow (root, otherKey) == file;
}

int PresetKeyMatch::indexIn (const std::vector<PresetEntry>& list) const
{
    for (size_t i = 0; i < list.size(); ++i)
        if (matches (list[i].key))
            return (int) i;

    return -1;
}

juce::String presetDisplayText (const juce::String& key, bool modified)
{
    auto k = AsciiText::trim (key);

    if (k.isEmpty())
        k = defaultPresetKey;

    auto name = presetNameForKey (k);

    if (modified)
        name << " *";

    return " " + name + " ";
}

juce::String fitPresetDisplayText (const juce::String& key, bool modified, const juce::Font& font, float width)
{
    const auto full = presetDisplayText (key, modified);

    if (font.getStringWidthFloat (full) <= width)
        return full;

    // The name gives way, never the modified mark.
    auto k = AsciiText::trim (key);
    const auto name = presetNameForKey (k.isEmpty() ? juce::String (defaultPresetKey) : k);
    const juce::String ending = juce::String ("...") + (modified ? " * " : " ");

    const auto shortened = [&] (int kept) { return " " + AsciiText::trimEnd (name.substring (0, kept)) + ending; };

    // The width grows with the characters kept: search for the most that fit by halving,
    // so a long name costs a few measurements, not one for every length.
    int fits = 0, tooLong = name.length();

    while (tooLong - fits > 1)
    {
        const auto kept = fits + (tooLong - fits) / 2;

        if (font.getStringWidthFloat (shortened (kept)) <= width)
            fits = kept;
        else
            tooLong = kept;
    }

    return fits > 0 ? shortened (fits) : " " + ending;
}

//==============================================================================
// The natural comparison ignores the case of ASCII letters, and only of those, in every
// locale: lower-casing first would change nothing.
bool comparePresetFolderNames (const juce::String& a, const juce::String& b)
{
    return AsciiText::compareNatural (a, b) < 0;
}

bool comparePresetFolderEntries (bool isFactory, const PresetEntry& a, const PresetEntry& b)
{
    if (isFactory)
    {
        const auto aIsDefault = AsciiText::equalsIgnoreCase (a.key, defaultPresetKey);
        const auto bIsDefault = AsciiText::equalsIgnoreCase (b.key, defaultPresetKey);

        if (aIsDefault != bIsDefault)
            return aIsDefault;
    }

    return AsciiText::compareNatural (a.name, b.name) < 0;
}

bool comparePresetEntriesLowerKey (const PresetEntry& a, const PresetEntry& b)
{
    return AsciiText::compareNatural (a.key, b.key) < 0;
}

bool isShadowedByLeafName (const juce::StringArray& leafNames, const juce::String& key)
{
    const auto slash = key.lastIndexOfChar ('/');
    const auto leaf = (slash < 0 || slash == key.length() - 1) ? key : key.substring (slash + 1);
    return AsciiText::containsIgnoreCase (leafNames, leaf);
}

//==============================================================================
std::optional<juce::String> sanitisePresetName (const juce::String& text)
{
    auto name = trimName (text);

    if (AsciiText::endsWithIgnoreCase (name, presetExtension))
        name = name.dropLastCharacters (presetExtension.length());

    // Characters no file system takes in a name, and the folder separators: the name
    // always stays one file directly in the User folder.
    juce::String cleaned;
    cleaned.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        cleaned += isRefusedNameCharacter (c) ? juce::juce_wchar (' ') : c;
    }

    while (cleaned.contains ("  "))
        cleaned = cleaned.replace ("  ", " ");

    name = finishName (trimName (cleaned));

    if (isUnusableName (name))
        return std::nullopt;

    name = finishName (capName (name));

    if (isUnusableName (name))
        return std::nullopt;

    return name;
}
