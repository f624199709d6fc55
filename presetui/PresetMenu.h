#pragma once

#include "presetui/PresetList.h"
#include "toolkit/dialog/PresetCallout.h"

#include <map>
#include <vector>

/*  The rows of the preset menu: folders (Factory first, then by name), each with its
    presets, then the presets lying directly in the root under a "User" header, then the
    separator and the two actions.
*/
using PresetMenuRows = std::vector<VyrDialog::PresetCalloutRow>;

void addHeaderRow (PresetMenuRows& rows, const juce::String& folder);
/** The row is marked current when its key names the active slot's preset. */
void addPresetRow (PresetMenuRows& rows, const PresetEntry& entry, const PresetKeyMatch& activePreset);

PresetMenuRows buildPresetMenuRows (const std::vector<PresetEntry>& list, const PresetKeyMatch& activePreset);

/** The rows that show with the groups' expanded states (missing groups are expanded). */
int countVisiblePresetMenuRows (const PresetMenuRows& rows, const std::map<juce::String, bool>& expanded);

/** The menu box height: 28 pixels a row, at most 14 rows, plus 8. */
int presetMenuHeightForRows (int visibleRows);

inline constexpr int presetMenuRowHeight = 28;
inline constexpr int presetMenuWidth = 406;
