// The editor's copy of the A/B slots and the A/B state menu with the
// process-wide state clipboard.
#include "editor/PluginEditor.h"
#include "engine/NumberText.h"

#include "presetui/PresetList.h"
#include "presetui/SlotSnapshot.h"
#include "presetui/StateClipboard.h"
#include "presetui/StateMenu.h"
#include "state/AsciiText.h"
#include "state/ParamTree.h"

namespace
{
    constexpr size_t numTracked = (size_t) DrovasMirelluxAudioProcessor::numTrackedParams;

    bool isSlotNumber (int slot) noexcept { return slot == 0 || slot == 1; }

    // Keeps blank keys out of the slots and the clipboard: a key of nothing but white space
    // becomes the default one.
    juce::String keyOrDefault (const juce::String& key)
    {
        const auto trimmed = AsciiText::trim (key);
        return trimmed.isEmpty() ? juce::String (defaultPresetKey) : trimmed;
    }

    // A number from a property: a finite number, or a non-empty text that reads as one.
    bool readFiniteNumber (const juce::var& v, double& result)
    {
        if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        {
            result = (double) v;
            // The result is written even when it is not finite, so callers may use it only after a
            // true return.
            return std::isfinite (result);
        }

        if (v.isString())
        {
            const auto text = v.toString().trim();

            if (text.isEmpty())
                return false;

            result = NumberText::readLeading (text);
            return std::isfinite (result);
        }

        return false;
    }

    // The value of the PARAM child with this ID, the first one when there are several.
    bool findParamValue (const juce::ValueTree& tree, const juce::String& id, juce::var& result)
    {
        // Looks at direct children only and stops at the first one with the ID. If that child is
        // not a PARAM or has no value, the answer is false, even when a later child would fit.
        const auto child = tree.getChildWithProperty (ParamTreeIds::id, id);

        if (! child.isValid() || ! child.hasType (ParamTreeIds::param) || ! child.hasProperty (ParamTreeIds::value))
            return false;

        result = child.getProperty (ParamTreeIds::value);
        return true;
    }
} // namespace

// A node's own property comes before those of its children. When nothing is found, the result is
// left untouched.
bool findPropertyRecursive (const juce::ValueTree& tree, const juce::Identifier& name, juce::var& result)
{
    if (tree.hasProperty (name))
    {
        result = tree.getProperty (name);
        return true;
    }

    for (const auto& child : tree)
        if (findPropertyRecursive (child, name, result))
            return true;

    return false;
}

//==============================================================================
void DrovasMirelluxAudioProcessorEditor::loadSlotPresetName (int slot)
{
    if (! isSlotNumber (slot))
        return;

    const auto key = AsciiText::trim (audioProcessor.copySlotPresetKeys()[(size_t) slot]);

    // A blank key from the processor leaves the editor's key as it is, while loadSlotSnapshot puts
    // the default key in its place.
    if (key.isNotEmpty())
        slotPresetKeys[slot] = key;
}

void DrovasMirelluxAudioProcessorEditor::ensureSlotSnapshot (int slot)
{
    if (! isSlotNumber (slot))
        return;

    // Fills the editor's copy only while it has no values, so repeated calls don't overwrite it
    // and just update the display.
    if (! slotHasValues[slot])
    {
        if (AsciiText::trim (slotPresetKeys[slot]).isEmpty())
            slotPresetKeys[slot] = defaultPresetKey;

        // The baseline has to be captured before the loop below copies it.
        if (! audioProcessor.slotHasBaselineOf (slot).load())
            audioProcessor.captureSlotBaseline (slot);

        for (size_t i = 0; i < numTracked; ++i)
            slotValues[slot][i] = audioProcessor.slotBaselineOf (slot)[i].load();

        slotModified[slot] = audioProcessor.slotDirtyOf (slot).load();
        // Takes the processor's flag instead of assuming true: without a baseline the slot stays
        // unfilled and the next call tries again.
        slotHasValues[slot] = audioProcessor.slotHasBaselineOf (slot).load();
    }

    updatePresetDisplay();
}

// Decodes the slot's state and checks its type before writing any field of the editor, so a false
// return leaves the editor's copy as it was. The values come from the processor's baseline if
// there is one, otherwise from the PARAM children, and for a parameter missing there from its
// current value.
bool DrovasMirelluxAudioProcessorEditor::loadSlotSnapshot (int slot)
{
    const auto s = slot > 0 ? 1 : 0;
    juce::MemoryBlock block;

    if (! audioProcessor.getSlotState (s, block))
        return false;

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    // The tree type is a constant: the live tree may be replaced meanwhile.
    if (! tree.isValid() || tree.getType() != ParamTreeIds::treeType)
        return false;

    stripSessionProperties (tree);
    slotPresetKeys[s] = keyOrDefault (audioProcessor.copySlotPresetKeys()[(size_t) s]);

    if (audioProcessor.slotHasBaselineOf (s).load())
    {
        for (size_t i = 0; i < numTracked; ++i)
            slotValues[s][i] = audioProcessor.slotBaselineOf (s)[i].load();
    }
    else
    {
        for (size_t i = 0; i < numTracked; ++i)
        {
            auto* param = slotParams[i];

            if (param == nullptr)
            {
                slotValues[s][i] = 0.0f;
                continue;
            }

            // A snapshot keeps its values in its PARAM children.
            juce::var found;
            double real = 0.0;

            if (findParamValue (tree, audioProcessor.trackedParamIds[i], found) && readFiniteNumber (found, real))
            {
                // The tree holds real values, the slot holds normalised ones: 2.5 in a linear
                // range of 0 to 10 becomes 0.25. A result that is not finite becomes 0, and a tiny
                // remainder below 1e-12, or a negative zero, becomes exactly 0.
                auto v = (double) param->getNormalisableRange().convertTo0to1 ((float) real);
                v = std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0;
                slotValues[s][i] = std::abs (v) < 1.0e-12 ? 0.0f : (float) v;
            }
            else
            {
                // getValue is already normalised, so it needs no conversion.
                slotValues[s][i] = param->getValue();
            }
        }
    }

    slotHasValues[s] = true;
    slotModified[s] = audioProcessor.slotDirtyOf (s).load();
    return true;
}

void DrovasMirelluxAudioProcessorEditor::refreshSlot (int slot)
{
    if (! isSlotNumber (slot))
        return;

    // Without a readable snapshot, the key, flags and baseline are fetched one by one. If there is
    // no baseline either, the old numbers stay but slotHasValues turns false, which makes
    // ensureSlotSnapshot fill them again.
    if (! loadSlotSnapshot (slot))
    {
        loadSlotPresetName (slot);
        slotModified[slot] = audioProcessor.slotDirtyOf (slot).load();
        slotHasValues[slot] = audioProcessor.slotHasBaselineOf (slot).load();

        if (slotHasValues[slot])
            for (size_t i = 0; i < numTracked; ++i)
                slotValues[slot][i] = audioProcessor.slotBaselineOf (slot)[i].load();
    }

    updatePresetDisplay();
    repaint();
}

//==============================================================================
void DrovasMirelluxAudioProcessorEditor::showStateContextMenuForSlot (int slot, BarButton& anchor)
{
    if (tearingDown)
        return;

    // Only one state menu is tracked, so one still showing is dismissed before its pointer is
    // replaced below.
    if (auto* box = stateMenuCallout.getComponent(); box != nullptr && box->isShowing())
        dismissStateContextMenu();

    dismissPresetCallouts();

    const auto clipboardState = StateClipboard::getInstance().read().state;
    // This result only sets whether the paste button is enabled when the menu opens. The clipboard
    // can change while the menu is up, so the paste action checks again.
    const auto canPaste = audioProcessor.isValidSlotState (clipboardState.getData(), clipboardState.getSize());

    const auto s = slot > 0 ? 1 : 0;
    const auto other = 1 - s;
    auto menu = std::make_unique<VyrStateMenu> (s);

    using SafeEditor = juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor>;
    // The button actions can run after the editor is gone. The safe pointer is then null, and each
    // action tests it first.
    const SafeEditor safeThis (this);

    menu->onDismiss = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->dismissStateContextMenu();
    };

    menu->setupButton (
        menu->copyToOtherButton,
        [safeThis, s, other]
        {
            if (safeThis == nullptr)
                return;

            // Only the target slot is refreshed, and only after a successful copy, as the source
            // keeps its state.
            if (safeThis->audioProcessor.copySlot (s, other))
            {
                safeThis->refreshSlot (other);
                safeThis->flashComponent (other == 0 ? safeThis->slotAButton : safeThis->slotBButton, 0.4f, 2);
            }
        },
        true, true, false, false);

    menu->setupButton (
        menu->copyStateButton,
        [safeThis, s]
        {
            if (safeThis == nullptr)
                return;

            juce::MemoryBlock block;

            if (! safeThis->audioProcessor.getSlotState (s, block))
                return;

            // Everything is gathered first and written in one call, so an editor that reads the
            // clipboard meanwhile gets either the old contents or the new ones, never a mix.
            StateClipboard::Contents c;
            c.state = std::move (block);
            c.presetKey = keyOrDefault (safeThis->slotPresetKeys[s]);
            c.modified = safeThis->slotModified[s];
            c.hasValues = safeThis->slotHasValues[s];
            c.values.assign (std::begin (safeThis->slotValues[s]), std::end (safeThis->slotValues[s]));
            StateClipboard::getInstance().write (std::move (c));

            safeThis->flashComponent (s == 0 ? safeThis->slotAButton : safeThis->slotBButton, 0.4f, 2);
        },
        false, false, false, false);

    menu->setupButton (
        menu->pasteStateButton,
        [safeThis, s]
        {
            if (safeThis == nullptr)
                return;

            // One local copy serves both the check and the paste, so a write from another editor
            // in between cannot swap the bytes.
            const auto c = StateClipboard::getInstance().read();
            auto& owner = safeThis->audioProcessor;

            if (! owner.isValidSlotState (c.state.getData(), c.state.getSize()) || ! owner.setSlotState (s, c.state))
                return;

            // Follows the accepted state, so a refused paste leaves the slot's key, flags and
            // values alone. refreshSlot comes last because it reads back what was set here.
            owner.setSlotInfo (s, keyOrDefault (c.presetKey), c.modified, c.hasValues, c.values);
            safeThis->refreshSlot (s);
            safeThis->flashComponent (s == 0 ? safeThis->slotAButton : safeThis->slotBButton, 0.35f);
        },
        false, false, false, false);

    menu->setupButton (
        menu->resetButton,
        [safeThis, s]
        {
            if (safeThis == nullptr)
                return;

            auto& owner = safeThis->audioProcessor;
            // The reset is built on a copy of the state and reaches the slot only through
            // setSlotState.
            auto tree = owner.apvts.copyState();
            resetParamValuesToDefaults (tree, owner.apvts);
            stripSessionProperties (tree);

            if (! tree.isValid())
                return;

            juce::MemoryBlock block;

            // If no XML is made, the block stays empty and the test below ends the action with the
            // slot unchanged.
            if (auto xml = NumberText::createXml (tree))
                juce::AudioProcessor::copyXmlToBinary (*xml, block);

            if (block.isEmpty())
                return;

            // Normalised defaults. A missing parameter keeps 0, the same value loadSlotSnapshot
            // stores for one.
            std::vector<float> defaults (numTracked, 0.0f);

            for (size_t i = 0; i < numTracked; ++i)
                if (auto* p = owner.trackedParams[i])
                    defaults[i] = juce::jlimit (0.0f, 1.0f, p->getDefaultValue());

            if (! owner.setSlotState (s, block))
                return;

            owner.setSlotInfo (s, defaultPresetKey, false, true, defaults);
            safeThis->refreshSlot (s);
            safeThis->flashComponent (s == 0 ? safeThis->slotAButton : safeThis->slotBButton, 0.3f);
        },
        false, false, true, true);

    // The button and the size must be set before the launch below, which moves the menu into the
    // call-out box and leaves this pointer null.
    menu->pasteStateButton.setEnabled (canPaste);
    menu->setSize (VyrStateMenu::menuWidth, VyrStateMenu::menuHeight);

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (menu), anchor.getBounds().translated (0, -12), this);

    if (calloutLook != nullptr)
        box.setLookAndFeel (calloutLook.get());

    box.setArrowSize (0.0f);
    box.addComponentListener (this);
    // Made transparent before it becomes visible, so that it fades in over 250 ms at its final
    // place instead of appearing at full strength first.
    box.setAlpha (0.0f);
    box.setVisible (true);
    juce::Desktop::getInstance().getAnimator().animateComponent (&box, box.getBounds(), 1.0f, 250, false, 1.0, 1.0);

    stateMenuCallout = &box;
    updateOverlayOrder();

    // Comes after the overlay order is updated, so an open dialog ends up in front of the new
    // menu.
    if (openDialogCount > 0 && topDialog != nullptr)
        topDialog->toFront (true);
}
