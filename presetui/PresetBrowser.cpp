// The editor's preset list, display, loading, saving and deleting.
#include "editor/PluginEditor.h"

#include "presetui/PresetActions.h"
#include "presetui/PresetList.h"
#include "presetui/PresetMenu.h"
#include "state/AsciiText.h"
#include "state/ParamTree.h"
#include "state/PresetManager.h"
#include "toolkit/dialog/VyrDialog.h"
#include "toolkit/widgets/AnimationClock.h"

#include <optional>

namespace
{
    // Wraps the handler so that an empty onResult is accepted: calling an empty std::function
    // throws, so the inner lambda tests it first. The handler is moved in, not copied.
    void showPresetNameDialog (DrovasMirelluxAudioProcessorEditor* editor, const juce::String& title,
                               const juce::String& message, const juce::String& initialText,
                               std::function<void (int, const juce::String&)> onResult)
    {
        VyrDialog::Factory::showPresetNameDialog (editor, title, message, initialText,
                                                  [onResult = std::move (onResult)] (int result, const juce::String& text)
                                                  {
                                                      if (onResult)
                                                          onResult (result, text);
                                                  });
    }

    // A dialog with one button. The cancel label is empty and the result is ignored, so nothing
    // further happens when it closes.
    void showNotice (DrovasMirelluxAudioProcessorEditor* editor, const juce::String& title, const juce::String& message)
    {
        VyrDialog::Factory::showConfirm (editor, title, message, "OK", {}, [] (int) {});
    }

    using SafeEditor = juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor>;

    // Runs save at once, or after the user agreed to replace the preset of that name when its
    // file exists; repaints the editor either way.
    void saveAfterOverwriteQuestion (DrovasMirelluxAudioProcessorEditor* editor, const juce::String& name,
                                     bool fileExists, std::function<void (DrovasMirelluxAudioProcessorEditor&)> save)
    {
        // Watches the editor across the call to save, which runs a write, a list scan and a whole
        // preset load. After that the plain pointer can no longer be relied on for the repaint.
        const SafeEditor safeEditor (editor);

        if (fileExists)
        {
            // The answer comes back through the callback, so the lambda holds copies of save and
            // of the weak pointer, and this function returns without having saved.
            VyrDialog::Factory::showConfirm (editor, "Overwrite Preset", "\"" + name + "\" already exists. Overwrite it?",
                                             "OVERWRITE", "CANCEL",
                                             [safeEditor, save] (int confirmed)
                                             {
                                                 if (safeEditor == nullptr)
                                                     return;

                                                 // A result of 1 means OVERWRITE. Any other answer
                                                 // leaves the file alone and falls through to the
                                                 // repaint.
                                                 if (confirmed == 1)
                                                     save (*safeEditor);

                                                 // Tested a second time because save has run since
                                                 // the first test.
                                                 if (safeEditor != nullptr)
                                                     safeEditor->repaint();
                                             });
            return;
        }

        save (*editor);

        if (safeEditor != nullptr)
            safeEditor->repaint();
    }

    // The end of a save: the failure dialog, or the list scanned again and the saved preset
    // loaded by key, so that it becomes the active slot's clean preset.
    void finishSave (DrovasMirelluxAudioProcessorEditor& editor, const PresetWriteResult& result, const juce::String& key)
    {
        // Code 0 is success. On failure the list, the slot's key and its baseline stay as they
        // were, and the user can try again.
        if (result.code != 0)
        {
            const auto texts = saveFailureTexts (result.code);
            showNotice (&editor, texts.first, texts.second);
            return;
        }

        // The scan comes before the load because loadPresetByName does not rescan for a key it is
        // given. Without it a new file would be absent from the menu.
        editor.rescanPresetList();
        editor.loadPresetByName (key);
    }
} // namespace

//==============================================================================
void DrovasMirelluxAudioProcessorEditor::rescanPresetList()
{
    // The flag below stays false when this returns early, so the next caller that tests it tries
    // the scan again.
    if (presetManager == nullptr)
        return;

    presetList = scanPresetEntries (presetManager->presetsRoot);
    // Later callers that test this flag skip the walk over the disk. Saving and deleting call the
    // scan directly instead, because they have just changed what is on the disk.
    presetListScanned = true;
}

void DrovasMirelluxAudioProcessorEditor::updatePresetDisplay()
{
    // Folds activeSlot onto the two valid indices: anything above 0 is slot 1, the rest slot 0.
    const auto slot = activeSlot > 0 ? 1 : 0;
    // The inset counts on both sides: a button 120 wide with an inset of 8 leaves 104 for the
    // text. Before layout the width is not positive, and the full text is used because there is
    // nothing to fit it to. For "User/Deep" with changes that text is " Deep * ".
    const auto width = presetDisplayButton.getWidth() - 2 * presetDisplayButton.textInset;
    const auto text = width > 0 ? fitPresetDisplayText (slotPresetKeys[slot], slotModified[slot],
                                                         presetDisplayButton.font, (float) width)
                                : presetDisplayText (slotPresetKeys[slot], slotModified[slot]);

    if (presetDisplayButton.getButtonText() != text)
        presetDisplayButton.setButtonText (text);
}

//==============================================================================
void DrovasMirelluxAudioProcessorEditor::loadPresetByName (const juce::String& requestedKey)
{
    if (presetManager == nullptr)
        return;

    dismissPresetCallouts();

    auto key = AsciiText::trim (requestedKey);

    // An empty request means "pick one". The list is needed only for this fallback, so the scan is
    // left until here.
    if (key.isEmpty())
    {
        if (! presetListScanned)
            rescanPresetList();

        key = fallbackPresetKey (*presetManager, presetList);
    }

    // The key as the store reads it ('\\' as '/', the User folder in its own spelling, a bare
    // name whose file is in the User folder as that folder's key): the slot then keeps
    // naming the file it was loaded from, for a later delete as well.
    key = presetManager->resolvePresetKey (key);

    auto& apvts = audioProcessor.apvts;
    auto* bypass = apvts.getParameter (ParamTreeIds::bypassOn);
    // Read before the preset is applied, since applying it may change the parameter. The value is
    // reduced to exactly 0 or 1 around the 0.5 threshold.
    const auto rememberedBypass = bypass != nullptr && bypass->getValue() > 0.5f ? 1.0f : 0.0f;

    const auto file = presetManager->presetFileForKey (key);
    // The file is read completely before anything is applied, so an unreadable preset leaves the
    // processor and the slot's key untouched.
    auto tree = readPresetTreeForLoad (file, apvts);

    if (! tree.isValid())
    {
        showNotice (this, "Preset not loaded", "We couldn't load this preset. Please try again.");
        return;
    }

    // Returns the slot that took the preset. Everything below indexes with this value and not with
    // activeSlot, so the key, values and flags all land in the same slot.
    const auto slot = applyLoadedPresetTree (audioProcessor, *presetManager, tree, key);

    // Bypass belongs to the session, not to the preset. If it was off and the preset turned it on,
    // it goes from 1 back to 0 here; if nothing changed, the host gets no notification.
    if (bypass != nullptr && bypass->getValue() != rememberedBypass)
        bypass->setValueNotifyingHost (rememberedBypass);

    // Set only once the load has succeeded, so the display never names a preset that could not be
    // read.
    slotPresetKeys[slot] = key;

    syncFromProcessor();
    updateModeButton();
    updateFilterAndPhaseButtons();
    updateChannelModeButton();

    // One flash over the preset display: from transparent up to 0.4 in 50 ms, then out in 300 ms.
    // Every field is written again, so a load during an earlier flash starts a new one from the
    // beginning. The bounds are taken afresh in case the button has moved since.
    presetFlashOverlay.setBounds (presetDisplayButton.getBounds());
    presetFlashOverlay.toFront (false);
    presetFlashOverlay.mode = EphemeralOverlay::Mode::flash;
    presetFlashOverlay.fadeInMs = 50;
    presetFlashOverlay.fadeOutMs = 300;
    presetFlashOverlay.targetAlpha = 0.4f;
    presetFlashOverlay.startAlpha = 0.0f;
    presetFlashOverlay.fadingOut = false;
    presetFlashOverlay.flashesLeft = 1;
    presetFlashOverlay.startMs = vyrDSP::ui::AnimationClock::nowMs();
    presetFlashOverlay.setAlpha (0.0f);
    presetFlashOverlay.setVisible (true);
    presetFlashOverlay.toFront (false);
    presetFlashOverlay.repaint();

    // The overlay was just raised to the front, so an open dialog has to be raised again to stay
    // above it.
    if (openDialogCount > 0 && topDialog != nullptr)
        topDialog->toFront (true);

    // The window's copy of the slot: the baseline the load just captured.
    for (size_t i = 0; i < (size_t) DrovasMirelluxAudioProcessor::numTrackedParams; ++i)
        slotValues[slot][i] = audioProcessor.slotBaselineOf (slot)[i].load();

    slotModified[slot] = audioProcessor.slotDirtyOf (slot).load();
    slotHasValues[slot] = audioProcessor.slotHasBaselineOf (slot).load();
    // Comes last because it reads the key and the modified flag stored above.
    updatePresetDisplay();
}

//==============================================================================
void DrovasMirelluxAudioProcessorEditor::doSavePreset()
{
    if (! presetListScanned)
        rescanPresetList();

    juce::String defaultName ("My Preset");
    const auto key = AsciiText::trim (slotPresetKeys[activeSlot > 0 ? 1 : 0]);

    // No key, or the factory default, proposes "My Preset". Any other preset proposes the last
    // part of its key: "User/Bass/Deep" gives "Deep", and a factory preset offers its own name
    // too.
    if (key.isNotEmpty() && ! AsciiText::equalsIgnoreCase (key, defaultPresetKey))
    {
        const auto name = AsciiText::trim (presetNameForKey (key));

        if (name.isNotEmpty())
            defaultName = name;
    }

    // The slot's key and the proposal as the dialog opens: the proposal kept names the
    // loaded preset, whatever the name rules would make of its text.
    showPresetNameDialog (
        this, "Save Preset", "Enter a name for the new preset", defaultName,
        [safeThis = SafeEditor (this), key, proposed = defaultName] (int result, const juce::String& text)
        {
            // The editor may have been closed while the dialog was open.
            if (safeThis == nullptr)
                return;

            if (result != 1)
            {
                safeThis->repaint();
                return;
            }

            // The proposal (also when typed again) on a preset of the User folder or one of
            // its subfolders saves over that very file, loaded back by its own key. The name
            // rules would map some names ("A  B", "Take 2.", a trailing U+3000, and every
            // name in a subfolder) onto another preset.
            if (text == proposed && safeThis->presetManager != nullptr)
            {
                const auto own = userPresetFileOfKey (*safeThis->presetManager, key);

                // An empty file means the key does not belong to a user preset. The proposal is
                // then treated like any typed name, so a factory preset kept under its own name is
                // written as a new file in the User folder.
                if (own != juce::File())
                {
                    // With the key "User/Bass/Deep" the file in the Bass subfolder is replaced and
                    // "User/Bass/Deep" is loaded back, where the route by name would have produced
                    // "User/Deep".
                    saveAfterOverwriteQuestion (safeThis.getComponent(), proposed, own.existsAsFile(),
                                                [own, key] (DrovasMirelluxAudioProcessorEditor& editor)
                                                {
                                                    // The manager is tested again because the overwrite
                                                    // answer can arrive long after the test above.
                                                    if (editor.presetManager != nullptr)
                                                        finishSave (editor, savePresetToUserFile (*editor.presetManager, own), key);
                                                });
                    return;
                }
            }

            // "Bass/Lead .vyr" becomes "Bass Lead": the extension goes, the slash turns into a
            // space and the end is trimmed. A text such as "..." has nothing left after cleaning
            // and gets the notice.
            const auto cleaned = sanitisePresetName (text);

            if (! cleaned.has_value())
            {
                showNotice (safeThis.getComponent(), "Invalid Name",
                            "This preset name can't be used. Please choose another name.");
                safeThis->repaint();
                return;
            }

            if (safeThis->presetManager == nullptr)
                return;

            // One mapping for the check, the question and the write.
            const auto target = userPresetTarget (*safeThis->presetManager, *cleaned);
            const auto name = target.name;

            saveAfterOverwriteQuestion (safeThis.getComponent(), name, target.file.existsAsFile(),
                                        [name] (DrovasMirelluxAudioProcessorEditor& editor)
                                        { editor.savePresetWithName (name); });
        });
}

// Writes without asking, so the caller must have settled any overwrite first. The name "Deep" is
// loaded back as "User/Deep", the key the next scan gives that file.
void DrovasMirelluxAudioProcessorEditor::savePresetWithName (const juce::String& name)
{
    if (presetManager == nullptr)
        return;

    finishSave (*this, savePresetInUserFolder (*presetManager, name), "User/" + AsciiText::trim (name));
}

//==============================================================================
void DrovasMirelluxAudioProcessorEditor::confirmAndDeleteCurrent()
{
    if (! presetListScanned)
        rescanPresetList();

    // A copy, also held by the dialog's callback: the preset deleted is the one the question
    // named, even if the active slot or its key changes before the answer.
    const auto key = slotPresetKeys[activeSlot > 0 ? 1 : 0];

    // The display shows "Default" for an empty key, but here it counts as no selection.
    if (key.isEmpty())
    {
        showNotice (this, "Delete Preset", "No preset selected. Select a preset to delete.");
        return;
    }

    // Decided by folder: keys under "User/" and bare names pass, and those in any other folder are
    // refused.
    if (isReadOnlyPresetKey (key))
    {
        showNotice (this, "Delete Preset", "Factory presets cannot be deleted.");
        return;
    }

    const auto shownName = presetNameForKey (key);

    VyrDialog::Factory::showConfirm (
        this, "Delete Preset",
        "Are you sure you want to permanently delete\n\"" + shownName + "\"?", "Delete", "Cancel",
        [safeThis = juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> (this), key] (int result)
        {
            if (safeThis == nullptr)
                return;

            if (result != 1)
            {
                safeThis->repaint();
                return;
            }

            // On failure the slot keeps its key and the list is not scanned again.
            if (! deleteUserPresetFile (safeThis->presetManager, key))
            {
                showNotice (safeThis.getComponent(), "Delete Preset",
                            "We couldn't delete this preset. Please try again.");
                return;
            }

            // The scan drops the deleted entry before the default preset is loaded. The load is
            // needed because the slot's key would otherwise go on naming a file that no longer
            // exists.
            safeThis->rescanPresetList();
            safeThis->loadPresetByName (defaultPresetKey);

            if (safeThis != nullptr)
                safeThis->repaint();
        });
}

//==============================================================================
void DrovasMirelluxAudioProcessorEditor::showPresetCalloutMenu()
{
    // A box opened now would register the editor as its listener while the editor is going away.
    if (tearingDown)
        return;

    dismissStateContextMenu();

    if (! presetListScanned)
        rescanPresetList();

    const auto activeKey = AsciiText::trim (slotPresetKeys[activeSlot > 0 ? 1 : 0]);
    // The current preset is matched by file and not by key text, so different spellings of one key
    // still mark the right row. With no manager the root is empty and no row matches.
    const PresetKeyMatch activePreset (presetManager != nullptr ? presetManager->presetsRoot : juce::File(), activeKey);
    auto rows = buildPresetMenuRows (presetList, activePreset);
    const auto canDelete = ! isReadOnlyPresetKey (activeKey);
    const auto height = presetMenuHeightForRows (countVisiblePresetMenuRows (rows, presetGroupExpanded));

    const SafeEditor safeThis (this);

    auto content = std::make_unique<VyrDialog::PresetCalloutContent>();
    // Ownership passes to the call-out box below, but the anchor still has to be written after
    // that, so a plain pointer is kept.
    auto* contentPtr = content.get();
    // Copied before the move on the next line, which empties rows. Both lists start out the same.
    content->allRows = rows;
    content->visibleRows = std::move (rows);
    content->onPresetChosen = [safeThis] (const juce::String& key)
    {
        if (safeThis != nullptr)
            safeThis->loadPresetByName (key);
    };
    content->onSavePreset = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->doSavePreset();
    };
    content->onDeleteCurrent = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->confirmAndDeleteCurrent();
    };
    content->onDismiss = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->dismissPresetCallouts();
    };
    content->canDeleteCurrent = canDelete;
    // Points at the editor's own map, so groups folded in one menu are still folded in the next.
    // The map has to outlive the content.
    content->expandedGroups = &presetGroupExpanded;

    auto& list = content->list;
    list.setName ("PresetList");
    list.setModel (content.get());
    content->addAndMakeVisible (list);
    list.setMultipleSelectionEnabled (false);
    list.setRowHeight (presetMenuRowHeight);
    list.getViewport()->setSingleStepSizes (20, presetMenuRowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    auto& scrollBar = list.getVerticalScrollBar();
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80ffffff));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff383838));
    content->setOpaque (false);
    content->setWantsKeyboardFocus (true);

    // emplace leaves existing entries alone: a group the user folded stays folded, and a header
    // seen for the first time starts expanded.
    for (const auto& row : content->allRows)
        if (row.kind == VyrDialog::PresetCalloutRow::header)
            presetGroupExpanded.emplace (row.key, true);

    content->applyHeightToMatchRows();

    int currentRow = -1;

    // Searches the visible rows, since the list box counts rows by these indices.
    for (int i = 0; i < (int) content->visibleRows.size(); ++i)
    {
        const auto& row = content->visibleRows[(size_t) i];

        if (row.kind == VyrDialog::PresetCalloutRow::preset && row.isCurrent)
        {
            currentRow = i;
            break;
        }
    }

    if (currentRow >= 0)
    {
        // The first true holds back scrolling, as the content gets its size further down. The flag
        // on the next line leaves bringing the row into view to the layout.
        list.selectRow (currentRow, true, true);
        content->selectCurrentOnLayout = true;
    }
    else
    {
        list.deselectAllRows();
    }

    // Holds the three preset buttons in their full hover look while the menu is open, wherever the
    // mouse is.
    for (auto* b : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
    {
        b->getProperties().set ("menuHoverLock", true);
        b->setHoverTarget (1.0f);
    }

    // The size must be set before the launch, because a call-out box takes its own size from its
    // content.
    content->setSize (presetMenuWidth, height);

    const auto anchorX = prevPresetButton.getX() - 80;
    const auto anchorY = presetDisplayButton.getBottom();
    // The box owns the content from here on and deletes itself when dismissed. The target area is
    // in editor coordinates because the editor is passed as the parent.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content),
                                                        { anchorX, anchorY, presetMenuWidth, 1 }, this);

    if (calloutLook != nullptr)
        box.setLookAndFeel (calloutLook.get());

    box.setArrowSize (0.0f);
    box.addComponentListener (this);

    const juce::Point<int> editorPoint (anchorX, anchorY + 6);
    // Converts the point into the coordinates of the box's parent, or into screen coordinates when
    // it has none. Returns the position so that the content's anchor can be kept equal to it.
    const auto placeBox = [] (juce::Component& editor, juce::CallOutBox& b, juce::Point<int> pointInEditor)
    {
        const auto p = b.getParentComponent() != nullptr
                           ? b.getParentComponent()->getLocalPoint (&editor, pointInEditor)
                           : editor.localPointToGlobal (pointInEditor);
        b.setTopLeftPosition (p);
        return p;
    };

    box.setSize (presetMenuWidth, height);
    // Overrides the position the box chose for itself. With the previous button at x 200 and the
    // display ending at y 40, the editor point is (120, 46).
    const auto boxPoint = placeBox (*this, box, editorPoint);
    contentPtr->anchorPoint = boxPoint;
    contentPtr->hasAnchorPoint = true;

    const juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);
    const juce::Component::SafePointer<VyrDialog::PresetCalloutContent> safeContent (contentPtr);

    // A call-out box can work out its position again from the target area, so the placement is
    // repeated twice shortly after the launch.
    for (int delayMs : { 1, 16 })
    {
        juce::Timer::callAfterDelay (delayMs, [safeThis, safeBox, safeContent, editorPoint, placeBox]
        {
            // The menu or the whole editor can be gone before the delay has passed, hence the weak
            // pointers.
            if (safeThis == nullptr || safeBox == nullptr)
                return;

            const auto p = placeBox (*safeThis, *safeBox, editorPoint);

            if (safeContent != nullptr)
            {
                safeContent->anchorPoint = p;
                safeContent->hasAnchorPoint = true;
            }
        });
    }

    // Made transparent before it is shown, so it does not flash up at full strength. The
    // animation's target is the current bounds, so it only fades in, over 250 ms.
    box.setAlpha (0.0f);
    box.setVisible (true);
    juce::Desktop::getInstance().getAnimator().animateComponent (&box, box.getBounds(), 1.0f, 250, false, 1.0, 1.0);

    // Stored before the overlay order is updated, so that the new box can be taken into account
    // there.
    presetCallout = &box;
    updateOverlayOrder();
}
