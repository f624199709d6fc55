/*
 * Gives the editor its preset and slot methods in a minimal form: most do nothing, and
 * loadSlotSnapshot reports that there is no snapshot. The preset display still works from the
 * slot's key and modified flag, and a slot button can be flashed.
 */
#include "editor/PluginEditor.h"

// Placeholders for the preset browser and A/B menus until presetui/ provides them.

bool DrovasMirelluxAudioProcessorEditor::loadSlotSnapshot (int) { return false; }
void DrovasMirelluxAudioProcessorEditor::loadSlotPresetName (int slot) { slotPresetKeys[slot > 0 ? 1 : 0] = audioProcessor.slotPresetOf (slot); }
void DrovasMirelluxAudioProcessorEditor::ensureSlotSnapshot (int) {}
void DrovasMirelluxAudioProcessorEditor::refreshSlot (int) {}
void DrovasMirelluxAudioProcessorEditor::highlightSlot (int slot)
{
    if (slot < 0)
        slot = audioProcessor.isStateA.load() ? 1 : 0;

    flashComponent (slot > 0 ? static_cast<juce::Component&> (slotBButton) : slotAButton, 0.4f);
}
void DrovasMirelluxAudioProcessorEditor::updatePresetDisplay()
{
    const auto key = slotPresetKeys[activeSlot > 0 ? 1 : 0];
    // "Warm/Glow" shows as "Glow", or "Glow*" once the slot is modified. A key without a slash
    // shows whole.
    presetDisplayButton.setButtonText (key.fromLastOccurrenceOf ("/", false, false) + (slotModified[activeSlot > 0 ? 1 : 0] ? "*" : ""));
}
void DrovasMirelluxAudioProcessorEditor::rescanPresetList() { presetListScanned = true; }
void DrovasMirelluxAudioProcessorEditor::loadPresetByName (const juce::String&) {}
void DrovasMirelluxAudioProcessorEditor::showPresetCalloutMenu() {}
void DrovasMirelluxAudioProcessorEditor::showStateContextMenuForSlot (int, BarButton&) {}
