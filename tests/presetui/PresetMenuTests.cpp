// Rows of the preset menu: grouping, order, shadowed loose files, current row and height.
#include "presetui/PresetMenu.h"

#include <gtest/gtest.h>

namespace
{
    using Row = VyrDialog::PresetCalloutRow;

    // The current row is found through the key-to-file mapping; these rows need no files.
    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-preset-root");

    PresetKeyMatch active (const juce::String& key) { return { root, key }; }

    std::vector<PresetEntry> entriesFor (std::initializer_list<const char*> keys)
    {
        std::vector<PresetEntry> list;
        for (auto* k : keys)
            list.push_back ({ k, presetNameForKey (k), isReadOnlyPresetKey (k) });
        return list;
    }

    // "H:LABEL", "P:label", "P*:label" for the current row, "-", "save", "delete".
    juce::String describe (const PresetMenuRows& rows)
    {
        juce::StringArray parts;
        for (const auto& r : rows)
        {
            switch (r.kind)
            {
                case Row::header: parts.add ("H:" + r.label); break;
                case Row::preset: parts.add (juce::String (r.isCurrent ? "P*:" : "P:") + r.label); break;
                case Row::separator: parts.add ("-"); break;
                case Row::savePreset: parts.add ("save"); break;
                case Row::deleteCurrent: parts.add ("delete"); break;
                default: parts.add ("?"); break;
            }
        }
        return parts.joinIntoString ("|");
    }
} // namespace

TEST (PresetMenuRows, GroupsOrderAndLooseFiles)
{
    const auto rows = buildPresetMenuRows (entriesFor ({ "Factory/Default", "Factory/Bass Grind", "Factory/all at eleven",
                                                         "User/Take 10", "User/Take 9", "Loose" }),
                                           active (" user\\Take 9 "));

    EXPECT_EQ (describe (rows),
               "H:FACTORY|P:Default|P:all at eleven|P:Bass Grind|H:USER|P*:Take 9|P:Take 10|H:USER|P:Loose|-|save|delete");

    // Both USER headers share the key "User", so one state folds both.
    EXPECT_EQ (rows[4].key, "User");
    EXPECT_EQ (rows[7].key, "User");
    EXPECT_EQ (rows[5].key, "User/Take 9");
    EXPECT_TRUE (rows[9].key.isEmpty());
    EXPECT_TRUE (rows[10].label.isEmpty());

    // Names keep their case: of 'Take 9' and 'take 9' only the one the key names is current.
    juce::StringArray current;
    for (const auto& r : buildPresetMenuRows (entriesFor ({ "User/Take 9", "User/take 9" }), active ("user\\take 9")))
        if (r.isCurrent)
            current.add (r.key);
    EXPECT_EQ (current, juce::StringArray ("User/take 9"));
}

TEST (PresetMenuRows, FolderOrderAndShadowing)
{
    const auto rows = buildPresetMenuRows (entriesFor ({ "user/u", "Bank 10/x", "Artist/y", "Bank 2/z", "Factory/Default",
                                                         "default", "crunchy", "Factory/Crunchy" }),
                                           active (""));
    EXPECT_EQ (describe (rows), "H:FACTORY|P:Default|P:Crunchy|H:ARTIST|P:y|H:BANK 2|P:z|H:BANK 10|P:x|H:USER|P:u|-|save|delete");

    // A lower-case 'factory' folder still comes first but hides no loose file.
    const auto lower = buildPresetMenuRows (entriesFor ({ "Artist/a", "factory/Default", "factory/b", "default" }), active (""));
    EXPECT_EQ (describe (lower), "H:FACTORY|P:Default|P:b|H:ARTIST|P:a|H:USER|P:default|-|save|delete");
    EXPECT_EQ (lower[0].key, "factory");
}

TEST (PresetMenuRows, VisibleCountAndHeight)
{
    std::vector<PresetEntry> list;
    for (int i = 0; i < 9; ++i)
        list.push_back ({ "User/P" + juce::String (i), "P" + juce::String (i), false });
    list.push_back ({ "Factory/Default", "Default", true });

    const auto rows = buildPresetMenuRows (list, active ("Factory/Default"));
    std::map<juce::String, bool> expanded;

    // 2 headers + 10 presets + 3 action rows = 15 visible rows: the 14-row cap.
    EXPECT_EQ (countVisiblePresetMenuRows (rows, expanded), 15);
    EXPECT_EQ (presetMenuHeightForRows (15), 400);
    EXPECT_EQ (presetMenuHeightForRows (14), 400);
    EXPECT_EQ (presetMenuHeightForRows (13), 372);

    expanded["User"] = false;
    EXPECT_EQ (countVisiblePresetMenuRows (rows, expanded), 6);
    EXPECT_EQ (presetMenuHeightForRows (6), 176);
}
