#pragma once

// The preset menu driven as a user drives it, through the window's peer: opened with a
// click on the preset display, a row chosen with a click on it, a name typed in keys.
#include "TestHelpers.h"
#include "editor/PluginEditor.h"
#include "toolkit/ToolkitTestSupport.h"
#include "toolkit/dialog/VyrDialog.h"

#include <functional>

namespace preset_menu_input
{
    using Row = VyrDialog::PresetCalloutRow;

    // Opens the menu (when it is not open) and waits for its placement and first layout.
    inline VyrDialog::PresetCalloutContent* open (DrovasMirelluxAudioProcessorEditor& editor,
                                                  toolkit_testing::PeerInput& input)
    {
        if (editor.presetCallout == nullptr)
            input.click (input.centreOf (editor.presetDisplayButton));

        if (! testing_support::pumpUntil ([&] { return editor.presetCallout != nullptr; }, 2000))
            return nullptr;

        testing_support::pumpMessages (40);
        auto* box = editor.presetCallout.getComponent();
        return box != nullptr ? dynamic_cast<VyrDialog::PresetCalloutContent*> (box->getChildComponent (0)) : nullptr;
    }

    // Opens the menu and clicks the first visible row that matches; false when none does.
    inline bool choose (DrovasMirelluxAudioProcessorEditor& editor, juce::Component& window,
                        toolkit_testing::PeerInput& input, const std::function<bool (const Row&)>& matches)
    {
        auto* content = open (editor, input);

        if (content == nullptr)
            return false;

        for (int i = 0; i < (int) content->visibleRows.size(); ++i)
        {
            if (matches (content->visibleRows[(size_t) i]))
            {
                content->list.scrollToEnsureRowIsOnscreen (i);
                testing_support::pumpMessages (20);
                const auto centre = content->list.getRowPosition (i, true).getCentre();
                input.click (window.getLocalPoint (&content->list, centre));
                testing_support::pumpMessages (20);
                return true;
            }
        }

        return false;
    }

    inline bool choosePreset (DrovasMirelluxAudioProcessorEditor& editor, juce::Component& window,
                              toolkit_testing::PeerInput& input, const juce::String& key)
    {
        return choose (editor, window, input, [&] (const Row& r) { return r.kind == Row::preset && r.key == key; });
    }

    inline bool chooseKind (DrovasMirelluxAudioProcessorEditor& editor, juce::Component& window,
                            toolkit_testing::PeerInput& input, int kind)
    {
        return choose (editor, window, input, [kind] (const Row& r) { return r.kind == kind; });
    }

    // Save in the menu, the name typed over the proposed one, then Return; true when the
    // name dialog came and went (an overwrite question left open counts as not).
    inline bool saveAs (DrovasMirelluxAudioProcessorEditor& editor, juce::Component& window,
                        toolkit_testing::PeerInput& input, const juce::String& name)
    {
        if (! chooseKind (editor, window, input, Row::savePreset)
            || ! testing_support::pumpUntil ([&] { return ! editor.dialogHosts.empty(); }, 3000))
            return false;

        testing_support::pumpMessages (50);

        for (auto c : name)
            input.key (juce::KeyPress ((int) c, {}, c));

        input.key (juce::KeyPress (juce::KeyPress::returnKey));
        return testing_support::pumpUntil ([&] { return editor.dialogHosts.empty(); }, 3000);
    }

    // Save in the menu, the proposed name (given to proposed) kept with Return, and the
    // overwrite question, when one comes, confirmed with Return (its message given to
    // question). True when no dialog is left open.
    inline bool saveWithProposedName (DrovasMirelluxAudioProcessorEditor& editor, juce::Component& window,
                                      toolkit_testing::PeerInput& input, juce::String& proposed, juce::String& question)
    {
        proposed = question = {};

        if (! chooseKind (editor, window, input, Row::savePreset)
            || ! testing_support::pumpUntil ([&] { return ! editor.dialogHosts.empty(); }, 3000))
            return false;

        testing_support::pumpMessages (50);

        if (auto* name = dynamic_cast<VyrDialog::PresetNameContent*> (editor.dialogHosts.back()->content.get()))
            proposed = name->textEditor.getText();
        else
            return false;

        input.key (juce::KeyPress (juce::KeyPress::returnKey));

        const auto overwriteQuestion = [&]() -> VyrDialog::ConfirmContent*
        {
            if (editor.dialogHosts.empty())
                return nullptr;
            auto* c = dynamic_cast<VyrDialog::ConfirmContent*> (editor.dialogHosts.back()->content.get());
            return c != nullptr && c->titleLabel.getText() == "Overwrite Preset" ? c : nullptr;
        };

        testing_support::pumpUntil ([&] { return editor.dialogHosts.empty() || overwriteQuestion() != nullptr; }, 3000);

        if (auto* c = overwriteQuestion())
        {
            question = c->messageLabel.getText();
            testing_support::pumpMessages (50);
            input.key (juce::KeyPress (juce::KeyPress::returnKey));
        }

        return testing_support::pumpUntil ([&] { return editor.dialogHosts.empty(); }, 3000);
    }
} // namespace preset_menu_input
