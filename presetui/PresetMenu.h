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
void addPresetRow (PresetMenuRows& rows, const PresetEntry& entry, const juce::String& activeKey);

PresetMenuRows buildPresetMenuRows (const std::vector<PresetEntry>& list, const juce::String& activeKey);

/** The rows that show with the groups' expanded states (missing groups are expanded). */
int countVisiblePresetMenuRows (const PresetMenuRows& rows, const std::map<juce::String, bool>& expanded);

/** The menu box height: 28 pixels a row, at most 14 rows, plus 8. */
int presetMenuHeightForRows (int visibleRows);

inline constexpr int presetMenuRowHeight = 28;
inline constexpr int presetMenuWidth = 406;
