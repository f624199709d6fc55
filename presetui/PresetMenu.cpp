/*
 * Turns a flat list of presets into the ordered rows of the preset menu, and works out how many of
 * those rows show and how tall the box gets. buildPresetMenuRows groups the keys by folder, sorts
 * folders and entries, drops loose presets whose leaf name a Factory preset already has, and emits
 * the result through the two add functions. The key of a header row is the folder name, and
 * countVisiblePresetMenuRows looks up that same key in the map of expanded groups. Nothing is kept
 * between calls.
 */
#include "presetui/PresetMenu.h"

#include "state/AsciiText.h"

#include <algorithm>

using Row = VyrDialog::PresetCalloutRow;

void addHeaderRow (PresetMenuRows& rows, const juce::String& folder)
{
    Row row;
    row.kind = Row::header;
    row.key = folder;
    // ASCII letters only, as every other name of the list is read: JUCE's upper case
    // follows the C library's locale, so a folder would head differently in two hosts.
    row.label = AsciiText::toUpperCase (folder);
    rows.push_back (row);
}

void addPresetRow (PresetMenuRows& rows, const PresetEntry& entry, const PresetKeyMatch& activePreset)
{
    Row row;
    row.kind = Row::preset;
    row.key = entry.key;
    row.label = entry.name;
    row.isCurrent = activePreset.matches (entry.key);
    rows.push_back (row);
}

PresetMenuRows buildPresetMenuRows (const std::vector<PresetEntry>& list, const PresetKeyMatch& activePreset)
{
    // Folder names in plain, case-sensitive character order while grouping.
    std::map<juce::String, std::vector<PresetEntry>> groups;
    std::vector<PresetEntry> loose;

    for (const auto& entry : list)
    {
        juce::String folder, name;

        // The entry keeps its full key and takes only its name from the split, so the match with
        // the active preset still works on whole keys.
        if (splitPresetKey (entry.key, folder, name))
            groups[folder].push_back ({ entry.key, name, entry.isReadOnly });
        else
            loose.push_back (entry);
    }

    juce::StringArray folders;

    for (auto& [folder, entries] : groups)
    {
        const auto isFactory = AsciiText::equalsIgnoreCase (folder, "Factory");
        std::sort (entries.begin(), entries.end(), [isFactory] (const PresetEntry& a, const PresetEntry& b)
                   { return comparePresetFolderEntries (isFactory, a, b); });
        folders.add (folder);
    }

    std::sort (folders.begin(), folders.end(), comparePresetFolderNames);

    // Runs after the sort, which would undo it. Ambient, Bass, Factory becomes Factory, Ambient,
    // Bass: the others keep their order.
    for (int i = 0; i < folders.size(); ++i)
    {
        if (AsciiText::equalsIgnoreCase (folders[i], "Factory"))
        {
            folders.move (i, 0);
            break;
        }
    }

    // A loose file named like a factory preset would be a confusing second entry.
    if (const auto factory = groups.find ("Factory"); factory != groups.end())
    {
        juce::StringArray leaves;

        for (const auto& entry : factory->second)
        {
            // "Factory/Glow" gives the leaf "Glow". A key without a slash, or with one as its last
            // character, is kept whole.
            const auto slash = entry.key.lastIndexOfChar ('/');
            const auto leaf = (slash < 0 || slash == entry.key.length() - 1) ? entry.key
                                                                             : entry.key.substring (slash + 1);
            if (! AsciiText::containsIgnoreCase (leaves, leaf))
                leaves.add (leaf);
        }

        loose.erase (std::remove_if (loose.begin(), loose.end(),
                                     [&leaves] (const PresetEntry& e) { return isShadowedByLeafName (leaves, e.key); }),
                     loose.end());
    }

    std::sort (loose.begin(), loose.end(), comparePresetEntriesLowerKey);

    PresetMenuRows rows;
    rows.reserve (256);

    for (const auto& folder : folders)
    {
        addHeaderRow (rows, folder);

        // The folder names come from the keys of the map, so this lookup finds its group and
        // inserts nothing.
        for (const auto& entry : groups[folder])
            addPresetRow (rows, entry, activePreset);
    }

    if (! loose.empty())
    {
        addHeaderRow (rows, "User");

        for (const auto& entry : loose)
            addPresetRow (rows, entry, activePreset);
    }

    // These rows carry a kind but no key or label, and are added even when the list is empty.
    for (auto kind : { Row::separator, Row::savePreset, Row::deleteCurrent })
    {
        Row row;
        row.kind = kind;
        rows.push_back (row);
    }

    return rows;
}

// Each header decides whether the presets after it count, up to the next header. A collapsed
// folder of 4, an expanded one of 3 and the three closing rows give 1 + 0 + 1 + 3 + 3 = 8.
int countVisiblePresetMenuRows (const PresetMenuRows& rows, const std::map<juce::String, bool>& expanded)
{
    int count = 0;
    bool show = true;

    for (const auto& row : rows)
    {
        if (row.kind == Row::header)
        {
            const auto it = expanded.find (row.key);
            show = it == expanded.end() || it->second;
            ++count;
        }
        else if (row.kind == Row::preset)
        {
            if (show)
                ++count;
        }
        else
        {
            ++count;
        }
    }

    return count;
}

int presetMenuHeightForRows (int visibleRows)
{
    // The 8 pixels are added after the cap: 10 rows give 288, and 14 or more give 400.
    return juce::jmin (visibleRows * presetMenuRowHeight, 14 * presetMenuRowHeight) + 8;
}
