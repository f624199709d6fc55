// The preset browser in a real editor window: loading, stepping, saving, deleting and the
// menu, with the dialogs answered as a user would.
#include "editor/PluginEditor.h"
#include "presetui/PresetList.h"
#include "presetui/PresetMenu.h"
#include "state/PresetManager.h"
#include "state/PresetTestSupport.h"
#include "toolkit/ToolkitTestSupport.h"
#include "toolkit/dialog/VyrDialog.h"
#include "TestHelpers.h"
#include "CommaLocale.h"
#include "presetui/LocaleSensitiveNames.h"
#include "presetui/PresetMenuInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

namespace
{
    class PresetBrowser : public preset_test::FreshHome
    {
    protected:
        void SetUp() override
        {
            FreshHome::SetUp();
            openWindow();
        }

        // A new plug-in instance with its window open and focused.
        void openWindow()
        {
            processor = std::make_unique<DrovasMirelluxAudioProcessor>();
            processor->prepareToPlay (48000.0, 256);
            editor = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            editor->toFront (true);

            // Keys reach the editor, and the preset menu stays open, only while the window
            // has the X focus; JUCE focuses the editor again when the focus event arrives.
            ASSERT_TRUE (testing_support::waitForKeyboardFocus (*editor));
            input = std::make_unique<toolkit_testing::PeerInput> (*editor);
        }

        void TearDown() override
        {
            closeWindow();
            FreshHome::TearDown();
        }

        void closeWindow()
        {
            input.reset();
            editor.reset();
            processor.reset();
            // Lets the delayed calls of closing menus run, so none is pending at exit.
            testing_support::pumpMessages (400);
        }

        float real (const char* id)
        {
            auto* p = processor->apvts.getParameter (id);
            return p->convertFrom0to1 (p->getValue());
        }

        void setReal (const char* id, float value)
        {
            auto* p = processor->apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        juce::String presetText (float drive, const juce::String& extra = {})
        {
            return "<MIRELLUXParamsV3_RESET" + extra + "><PARAM id=\"ts9DriveKnob\" value=\"" + juce::String (drive)
                   + "\"/><PARAM id=\"bypassOn\" value=\"1\"/></MIRELLUXParamsV3_RESET>";
        }

        // The dialog on top, when it is of type T.
        template <typename T>
        T* topDialogAs()
        {
            if (editor->dialogHosts.empty())
                return nullptr;
            return dynamic_cast<T*> (editor->dialogHosts.back()->content.get());
        }

        juce::String topTitle()
        {
            if (auto* c = topDialogAs<VyrDialog::ConfirmContent>())
                return c->titleLabel.getText();
            if (auto* t = topDialogAs<VyrDialog::TextInputContent>())
                return t->titleLabel.getText();
            return {};
        }

        juce::String topMessage()
        {
            if (auto* c = topDialogAs<VyrDialog::ConfirmContent>())
                return c->messageLabel.getText();
            return {};
        }

        // Answers the dialog on top and lets it close.
        void answer (int result)
        {
            ASSERT_FALSE (editor->dialogHosts.empty());
            const auto before = editor->dialogHosts.size();
            auto close = editor->dialogHosts.back()->closeFunction;
            close (result);
            testing_support::pumpUntil ([&] { return editor->dialogHosts.size() < before; }, 3000);
        }

        void typeNameAndSave (const juce::String& text)
        {
            auto* dialog = topDialogAs<VyrDialog::PresetNameContent>();
            ASSERT_NE (dialog, nullptr);
            dialog->textEditor.setText (text, true);
            answer (1);
        }

        int activeSlot() const { return processor->isStateA.load() ? 0 : 1; }

        juce::String processorKey (int slot)
        {
            const juce::SpinLock::ScopedLockType sl (processor->slotPresetLock);
            return processor->slotPresetOf (slot);
        }

        // Input as the user gives it, through the window's peer.
        void key (const juce::KeyPress& k) { input->key (k); }
        void nextKey() { key ({ juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0 }); }
        void previousKey() { key ({ juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0 }); }
        void click (juce::Component& c) { input->click (input->centreOf (c)); }

        // Opens the preset menu with a click on the preset display.
        VyrDialog::PresetCalloutContent* openMenu()
        {
            if (editor->presetCallout == nullptr)
                click (editor->presetDisplayButton);

            if (! testing_support::pumpUntil ([this] { return editor->presetCallout != nullptr; }, 2000))
                return nullptr;

            testing_support::pumpMessages (40); // the box's own placement and first layout
            auto* box = editor->presetCallout.getComponent();
            return box != nullptr ? dynamic_cast<VyrDialog::PresetCalloutContent*> (box->getChildComponent (0))
                                  : nullptr;
        }

        void closeMenu()
        {
            editor->dismissPresetCallouts();
            testing_support::pumpMessages (20);
        }

        // Clicks a visible row of the open menu, scrolled into view first.
        void clickMenuRow (VyrDialog::PresetCalloutContent& content, int row)
        {
            content.list.scrollToEnsureRowIsOnscreen (row);
            testing_support::pumpMessages (20);
            const auto area = content.list.getRowPosition (row, true);
            input->click (editor->getLocalPoint (&content.list, area.getCentre()));
            testing_support::pumpMessages (20);
        }

        // The visible rows of the open menu that are presets, and the one marked current.
        static std::vector<int> presetRows (const VyrDialog::PresetCalloutContent& content)
        {
            std::vector<int> rows;
            for (int i = 0; i < (int) content.visibleRows.size(); ++i)
                if (content.visibleRows[(size_t) i].kind == VyrDialog::PresetCalloutRow::preset)
                    rows.push_back (i);
            return rows;
        }

        static std::vector<int> currentRows (const VyrDialog::PresetCalloutContent& content)
        {
            std::vector<int> rows;
            for (int i : presetRows (content))
                if (content.visibleRows[(size_t) i].isCurrent)
                    rows.push_back (i);
            return rows;
        }

        // The drive value of every preset file below the root: each file of these tests
        // has its own, so the live value tells which file the last load read.
        std::map<juce::String, float> driveOfEveryFile() const
        {
            std::map<juce::String, float> drives;
            for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*.vyr", juce::File::FollowSymlinks::no))
                if (auto xml = juce::XmlDocument::parse (f))
                    for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
                        if (p->getStringAttribute ("id") == "ts9DriveKnob")
                            drives[f.getRelativePathFrom (root)] = (float) p->getDoubleAttribute ("value");
            return drives;
        }

        // The file (relative to the root) whose drive value is live now; empty when none.
        juce::String loadedFile (const std::map<juce::String, float>& drives)
        {
            const auto live = real ("ts9DriveKnob");
            for (const auto& [path, drive] : drives)
                if (std::abs (drive - live) < 1.0e-3f)
                    return path;
            return {};
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
        std::unique_ptr<toolkit_testing::PeerInput> input;
    };
} // namespace

TEST_F (PresetBrowser, LoadAppliesPresetKeepsBypassAndCleansTheSlot)
{
    preset_test::writeBytes (user().getChildFile ("Hot.vyr"), presetText (8.0f, " isStateA=\"0\" presetName=\"X\""));

    editor->loadPresetByName ("Factory/Bass Grind");
    setReal ("ts9DriveKnob", real ("ts9DriveKnob") + 1.5f);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return editor->slotModified[0]; }, 2000));

    editor->loadPresetByName ("  User/Hot  ");

    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_NEAR (real ("ts9DriveKnob"), 8.0f, 1e-4);
    EXPECT_EQ (real ("bypassOn"), 0.0f); // the file's bypass is never applied
    EXPECT_FALSE (processor->apvts.state.hasProperty ("isStateA"));
    EXPECT_FALSE (processor->apvts.state.hasProperty ("presetName"));
    EXPECT_EQ (editor->slotPresetKeys[0], "User/Hot");
    EXPECT_EQ (processorKey (0), "User/Hot");
    EXPECT_FALSE (processor->slotDirtyOf (0).load());
    EXPECT_FALSE (editor->slotModified[0]);
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), " Hot ");
    EXPECT_TRUE (editor->presetFlashOverlay.isVisible());

    testing_support::pumpMessages (80);
    EXPECT_FALSE (processor->slotDirtyOf (0).load());

    // While bypassed, a load keeps the plug-in bypassed.
    setReal ("bypassOn", 1.0f);
    editor->loadPresetByName ("Factory/Default");
    EXPECT_EQ (real ("bypassOn"), 1.0f);
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), " Default ");
}

TEST_F (PresetBrowser, LoadingTheSameValuesStillClearsTheMark)
{
    editor->loadPresetByName ("Factory/Default");
    setReal ("ts9DriveKnob", real ("ts9DriveKnob") + 1.0f);
    testing_support::pumpUntil ([&] { return editor->slotModified[0]; }, 2000);
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), " Default * ");

    editor->loadPresetByName ("Factory/Default");
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), " Default ");
}

TEST_F (PresetBrowser, FailedLoadKeepsStateAndShowsTheDialog)
{
    editor->loadPresetByName ("Factory/Bass Grind");
    setReal ("ts9DriveKnob", 3.0f);
    testing_support::pumpMessages (80);
    const auto shownBefore = editor->presetDisplayButton.getButtonText();

    preset_test::writeBytes (user().getChildFile ("Other.vyr"), "<OtherTree/>");
    preset_test::writeBytes (user().getChildFile ("Doc.vyr"),
                             "<!DOCTYPE x SYSTEM \"/etc/passwd\">" + presetText (9.0f));
    preset_test::writeBytes (user().getChildFile ("Bad.vyr"), presetText (8.0f).replace ("8", "loud"));

    for (auto* key : { "User/Gone", "User/Other", "User/Doc", "User/Bad", "../../etc/passwd" })
    {
        editor->loadPresetByName (key);
        EXPECT_EQ (topTitle(), "Preset not loaded") << key;
        EXPECT_EQ (topMessage(), "We couldn't load this preset. Please try again.") << key;
        auto* c = topDialogAs<VyrDialog::ConfirmContent>();
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->confirmButton.getButtonText(), "OK");
        EXPECT_FALSE (c->cancelButton.isVisible());
        answer (1);

        EXPECT_NEAR (real ("ts9DriveKnob"), 3.0f, 1e-4) << key;
        EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Bass Grind") << key;
        EXPECT_EQ (editor->presetDisplayButton.getButtonText(), shownBefore) << key;
    }
}

TEST_F (PresetBrowser, AFactoryPresetWithABinaryAttributeIsNotLoadedFromTheMenu)
{
    // A value tree would decode base64:x as binary data sized from its text: "-1." asks
    // for SIZE_MAX bytes. The file is damaged like any other.
    editor->loadPresetByName ("Factory/Default");
    setReal ("ts9DriveKnob", 3.0f);
    testing_support::pumpMessages (80);
    const auto shownBefore = editor->presetDisplayButton.getButtonText();

    const auto file = factory().getChildFile ("Bass Grind.vyr");
    const auto text = file.loadFileAsString();
    ASSERT_TRUE (text.contains ("<MIRELLUXParamsV3_RESET "));
    preset_test::writeBytes (file, text.replace ("<MIRELLUXParamsV3_RESET ",
                                                 "<MIRELLUXParamsV3_RESET base64:x=\"-1.\" "));

    auto* content = openMenu();
    ASSERT_NE (content, nullptr);
    int row = -1;
    for (int i : presetRows (*content))
        if (content->visibleRows[(size_t) i].key == "Factory/Bass Grind")
            row = i;
    ASSERT_GE (row, 0);
    clickMenuRow (*content, row);

    EXPECT_EQ (topTitle(), "Preset not loaded");
    EXPECT_EQ (topMessage(), "We couldn't load this preset. Please try again.");
    answer (1);
    EXPECT_NEAR (real ("ts9DriveKnob"), 3.0f, 1e-4);
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), shownBefore);
}

TEST_F (PresetBrowser, PresetsInOverlongMarkupOrNamedInLatin1AreNeitherLoadedNorListed)
{
    editor->loadPresetByName ("Factory/Default");
    setReal ("ts9DriveKnob", 3.0f);
    testing_support::pumpMessages (80);
    const auto shownBefore = editor->presetDisplayButton.getButtonText();

    // An overlong '<' (C0 BC) opens an instruction before text inside the root, which
    // JUCE's parser loops on for ever; the spaces after the root are a hostile file's.
    const std::string hidden = "<MIRELLUXParamsV3_RESET>\xc0\xbc?x?>1<PARAM id=\"ts9DriveKnob\" value=\"9\"/>"
                               "</MIRELLUXParamsV3_RESET>    ";
    ASSERT_TRUE (user().createDirectory().wasOk());
    ASSERT_TRUE (user().getChildFile ("Hidden.vyr").replaceWithData (hidden.data(), hidden.size()));

    // Names in Latin-1, as archives from other systems unpack them.
    for (const std::string name : { "R\xf6hre Lead.vyr", "Caf\xe9 Noir.vyr" })
        std::ofstream (user().getFullPathName().toStdString() + "/" + name) << presetText (6.0f);

    auto* content = openMenu();
    ASSERT_NE (content, nullptr);
    juce::StringArray userKeys;
    int row = -1;
    for (int i : presetRows (*content))
    {
        const auto& key = content->visibleRows[(size_t) i].key;
        if (key.startsWith ("User/"))
            userKeys.add (key);
        if (key == "User/Hidden")
            row = i;
    }
    EXPECT_EQ (userKeys.joinIntoString (", "), "User/Hidden");
    ASSERT_GE (row, 0);

    {
        testing_support::HangGuard guard ("choosing a preset in overlong markup");
        clickMenuRow (*content, row);
    }

    EXPECT_EQ (topTitle(), "Preset not loaded");
    answer (1);
    EXPECT_NEAR (real ("ts9DriveKnob"), 3.0f, 1e-4);
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), shownBefore);
}

//==============================================================================
// Folder layouts users and their tools make: each preset is listed once, by its own name,
// and the walk ends promptly whatever the links.

TEST_F (PresetBrowser, EveryFolderLayoutListsEachPresetOnceThroughTheMenu)
{
    const auto makeLink = [] (const juce::File& link, const juce::File& target)
    { ASSERT_TRUE (target.createSymbolicLink (link, false)) << link.getFullPathName(); };

    struct Layout
    {
        const char* what;
        std::function<void()> make;
        const char* userKeys; // every listed key below User, in the menu's order
    };

    const Layout layouts[] = {
        { "names beginning with '~'",
          [&]
          {
              preset_test::writeBytes (preset_test::asStands (user(), "~Lead.vyr"), presetText (1.0f));
              preset_test::writeBytes (preset_test::asStands (user(), "~Drafts/Take.vyr"), presetText (2.0f));
          },
          "User/~Lead, User/~Drafts/Take" },
        // Read as HOME, the entry "~" led the walk back to the preset root until the stack
        // overflowed.
        { "an entry named '~'",
          [&]
          {
              preset_test::writeBytes (user().getChildFile ("Mine.vyr"), presetText (1.0f));
              preset_test::writeBytes (preset_test::asStands (user(), "~"), presetText (2.0f));
              ASSERT_TRUE (preset_test::asStands (root, "Factory/~").createDirectory().wasOk());
          },
          "User/Mine" },
        // Two links to a link back to the folder: each was walked again at every level.
        { "links to a link back to their folder",
          [&]
          {
              const auto loop = user().getChildFile ("Loop");
              preset_test::writeBytes (loop.getChildFile ("Take.vyr"), presetText (1.0f));
              makeLink (loop.getChildFile ("c"), loop);
              makeLink (loop.getChildFile ("a"), loop.getChildFile ("c"));
              makeLink (loop.getChildFile ("b"), loop.getChildFile ("c"));
          },
          "User/Loop/Take" },
        // ~/.config a link, as dotfile managers make it, and a link in User to User's real
        // path: the same folder under two spellings.
        { "the same folder under two spellings",
          [&]
          {
              const auto config = home.getChildFile (".config");
              const auto moved = home.getChildFile ("dotfiles/config");
              ASSERT_TRUE (moved.getParentDirectory().createDirectory().wasOk());
              ASSERT_TRUE (config.moveFileTo (moved));
              makeLink (config, moved);
              preset_test::writeBytes (user().getChildFile ("Mine.vyr"), presetText (1.0f));
              makeLink (user().getChildFile ("Self"), resolvedPath (user()));
          },
          "User/Mine" },
        // A link to a folder that is also reached by its own path lists it under that path.
        { "a link beside the folder it leads to",
          [&]
          {
              preset_test::writeBytes (user().getChildFile ("Real/Take.vyr"), presetText (1.0f));
              makeLink (user().getChildFile ("Alias"), user().getChildFile ("Real"));
          },
          "User/Real/Take" },
    };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.what);
        ASSERT_TRUE (user().deleteRecursively());
        layout.make();

        // The menu's first open walks the folders again.
        editor->presetListScanned = false;
        juce::StringArray userKeys;
        {
            testing_support::HangGuard guard (std::string ("walking ") + layout.what);
            auto* content = openMenu();
            ASSERT_NE (content, nullptr);

            for (const auto& row : content->allRows)
                if (row.kind == VyrDialog::PresetCalloutRow::preset && row.key.startsWith ("User/"))
                    userKeys.add (row.key);
        }
        closeMenu();

        EXPECT_EQ (userKeys.joinIntoString (", "), juce::String (layout.userKeys));

        // Every listed preset loads its own file.
        for (const auto& key : userKeys)
        {
            editor->loadPresetByName (key);
            EXPECT_EQ (editor->slotPresetKeys[0], key);
            EXPECT_TRUE (editor->dialogHosts.empty()) << key;
        }

        // The '~' entries are the user's own: nothing of HOME was taken for them.
        EXPECT_TRUE (root.isDirectory());
    }
}

TEST_F (PresetBrowser, ATypedNameBeginningWithATildeSavesListsLoadsAndDeletesLikeAnyOther)
{
    setReal ("ts9DriveKnob", 6.5f);
    editor->doSavePreset();
    typeNameAndSave ("~Lead");
    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_TRUE (preset_test::asStands (user(), "~Lead.vyr").existsAsFile());
    EXPECT_EQ (editor->slotPresetKeys[0], "User/~Lead");
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), " ~Lead ");

    // Listed under USER, and loaded from its row.
    editor->loadPresetByName ("Factory/Default");
    setReal ("ts9DriveKnob", 1.0f);
    editor->presetListScanned = false;
    auto* content = openMenu();
    ASSERT_NE (content, nullptr);
    int row = -1;
    for (int i : presetRows (*content))
        if (content->visibleRows[(size_t) i].key == "User/~Lead")
            row = i;
    ASSERT_GE (row, 0);
    EXPECT_EQ (content->visibleRows[(size_t) row].label, "~Lead");
    clickMenuRow (*content, row);
    EXPECT_EQ (editor->slotPresetKeys[0], "User/~Lead");
    EXPECT_NEAR (real ("ts9DriveKnob"), 6.5f, 1e-4);

    // Deleted through the window, and gone from the list.
    editor->confirmAndDeleteCurrent();
    EXPECT_EQ (topMessage(), "Are you sure you want to permanently delete\n\"~Lead\"?");
    answer (1);
    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_FALSE (preset_test::asStands (user(), "~Lead.vyr").exists());
    for (const auto& e : editor->presetList)
        EXPECT_NE (e.key, "User/~Lead");
}

TEST_F (PresetBrowser, AThrowDuringTheTreeReplacementLeavesNoApplyOpen)
{
    struct ThrowingListener : juce::ValueTree::Listener
    {
        void valueTreeRedirected (juce::ValueTree&) override { throw std::runtime_error ("listener"); }
    } listener;

    processor->apvts.state.addListener (&listener);
    EXPECT_THROW (editor->loadPresetByName ("Factory/Bass Grind"), std::runtime_error);
    processor->apvts.state.removeListener (&listener);

    EXPECT_FALSE (processor->stateApply.isApplying());
    EXPECT_FALSE (processor->suppressDirtyTracking.load());
}

TEST_F (PresetBrowser, EmptyKeyFallsBack)
{
    preset_test::writeBytes (root.getChildFile ("Default.vyr"), presetText (4.0f));
    ASSERT_TRUE (factory().getChildFile ("Default.vyr").deleteFile());

    editor->loadPresetByName ("   ");
    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_EQ (editor->slotPresetKeys[0], "Default");
    EXPECT_NEAR (real ("ts9DriveKnob"), 4.0f, 1e-4);

    ASSERT_TRUE (root.getChildFile ("Default.vyr").deleteFile());
    editor->presetListScanned = false;
    editor->loadPresetByName ({});
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/All At Eleven"); // first of the list
}

TEST_F (PresetBrowser, NextAndPreviousStepThroughTheListAndWrap)
{
    editor->rescanPresetList();
    const auto list = editor->presetList;
    ASSERT_GE (list.size(), 10u);
    EXPECT_EQ (list.front().key, "Factory/All At Eleven");

    // Shift+Left and Shift+Right, and clicks on the < and > buttons, as the user sends them.
    editor->loadPresetByName (list.front().key);
    previousKey();
    EXPECT_EQ (editor->slotPresetKeys[0], list.back().key); // wraps to the last entry

    nextKey();
    EXPECT_EQ (editor->slotPresetKeys[0], list.front().key); // and back to the first
    nextKey();
    EXPECT_EQ (editor->slotPresetKeys[0], list[1].key);

    click (editor->nextPresetButton);
    EXPECT_EQ (editor->slotPresetKeys[0], list[2].key);
    click (editor->prevPresetButton);
    click (editor->prevPresetButton);
    EXPECT_EQ (editor->slotPresetKeys[0], list.front().key);
    click (editor->prevPresetButton);
    EXPECT_EQ (editor->slotPresetKeys[0], list.back().key);
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), presetDisplayText (list.back().key, false));

    // A key that is not in the list steps from the first entry.
    processor->setSlotPresetName (0, "User/Nowhere");
    editor->slotPresetKeys[0] = "User/Nowhere";
    nextKey();
    EXPECT_EQ (editor->slotPresetKeys[0], list[1].key);
    editor->slotPresetKeys[0] = "User/Nowhere";
    click (editor->prevPresetButton);
    EXPECT_EQ (editor->slotPresetKeys[0], list.back().key);
}

TEST_F (PresetBrowser, SaveCleansTheNameAndLoadsTheNewPreset)
{
    setReal ("ts9DriveKnob", 6.5f);
    editor->doSavePreset();

    auto* dialog = topDialogAs<VyrDialog::PresetNameContent>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->titleLabel.getText(), "Save Preset");
    EXPECT_EQ (dialog->textEditor.getText(), "My Preset");

    typeNameAndSave ("  My:Preset?.VYR ");
    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_TRUE (user().getChildFile ("My Preset.vyr").existsAsFile());
    EXPECT_EQ (editor->slotPresetKeys[0], "User/My Preset");
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), " My Preset ");
    EXPECT_NEAR (real ("ts9DriveKnob"), 6.5f, 1e-4);

    // The next save proposes the current name; a slash never makes a subfolder.
    editor->doSavePreset();
    EXPECT_EQ (topDialogAs<VyrDialog::PresetNameContent>()->textEditor.getText(), "My Preset");
    typeNameAndSave ("a/b");
    EXPECT_TRUE (user().getChildFile ("a b.vyr").existsAsFile());
    EXPECT_EQ (editor->slotPresetKeys[0], "User/a b");

    // Cancel saves nothing.
    editor->doSavePreset();
    answer (0);
    EXPECT_EQ (editor->slotPresetKeys[0], "User/a b");
}

TEST_F (PresetBrowser, RefusedNamesShowInvalidName)
{
    for (auto* typed : { "...", ".", "..", "   " })
    {
        editor->doSavePreset();
        typeNameAndSave (typed);
        EXPECT_EQ (topTitle(), "Invalid Name") << typed;
        EXPECT_EQ (topMessage(), "This preset name can't be used. Please choose another name.");
        answer (1);
    }

    EXPECT_EQ (preset_test::listTree (user()).size(), 0);
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");
}

TEST_F (PresetBrowser, OverwriteAsksFirst)
{
    preset_test::writeBytes (user().getChildFile ("Take 2.vyr"), presetText (1.0f));
    const auto before = preset_test::bytesOf (user().getChildFile ("Take 2.vyr"));
    setReal ("ts9DriveKnob", 9.0f);

    editor->doSavePreset();
    typeNameAndSave ("Take 2.");
    EXPECT_EQ (topTitle(), "Overwrite Preset");
    EXPECT_EQ (topMessage(), "\"Take 2\" already exists. Overwrite it?");
    auto* c = topDialogAs<VyrDialog::ConfirmContent>();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->confirmButton.getButtonText(), "OVERWRITE");
    EXPECT_EQ (c->cancelButton.getButtonText(), "CANCEL");

    answer (0);
    EXPECT_EQ (preset_test::bytesOf (user().getChildFile ("Take 2.vyr")), before);
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");

    editor->doSavePreset();
    typeNameAndSave ("Take 2");
    answer (1);
    EXPECT_NE (preset_test::bytesOf (user().getChildFile ("Take 2.vyr")), before);
    EXPECT_EQ (editor->slotPresetKeys[0], "User/Take 2");
}

TEST_F (PresetBrowser, FailedWriteShowsPresetNotSaved)
{
    // A plain file where the User folder belongs.
    ASSERT_TRUE (user().deleteRecursively());
    preset_test::writeBytes (user(), "x");

    editor->savePresetWithName ("Take");
    EXPECT_EQ (topTitle(), "Preset not saved");
    EXPECT_EQ (topMessage(), "We couldn't save your preset. Please try again.");
    answer (1);
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");
}

TEST_F (PresetBrowser, AShortWriteIsAFailedSaveThatKeepsTheOldPreset)
{
    // The user overwrites a preset through the menu and the dialogs while the disk takes
    // only part of the file (a quota, a full network share).
    const auto target = user().getChildFile ("My Preset.vyr");
    ASSERT_EQ (editor->presetManager->savePreset (target).code, 0);
    const auto good = preset_test::bytesOf (target);
    ASSERT_GT (good.getSize(), 400u);
    setReal ("ts9DriveKnob", 9.0f);

    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->getPeer() != nullptr && editor->getPeer()->isFocused(); }));
    testing_support::pumpMessages (300);
    toolkit_testing::PeerInput input (*editor);

    input.key (juce::KeyPress ('p', {}, 'p'));
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->presetCallout.getComponent() != nullptr; }));
    auto* menu = dynamic_cast<VyrDialog::PresetCalloutContent*> (editor->presetCallout->getChildComponent (0));
    ASSERT_NE (menu, nullptr);
    testing_support::pumpMessages (100);

    int saveRow = -1;
    for (int i = 0; i < (int) menu->visibleRows.size(); ++i)
        if (menu->visibleRows[(size_t) i].kind == VyrDialog::PresetCalloutRow::savePreset)
            saveRow = i;
    ASSERT_GE (saveRow, 0);
    menu->list.scrollToEnsureRowIsOnscreen (saveRow);
    input.click (editor->getLocalPoint (&menu->list, menu->list.getRowPosition (saveRow, true).getCentre()));

    // The name dialog proposes "My Preset"; Return takes it, and the overwrite is confirmed
    // from the keyboard.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return topDialogAs<VyrDialog::PresetNameContent>() != nullptr; }));
    testing_support::pumpMessages (50);
    EXPECT_EQ (topDialogAs<VyrDialog::PresetNameContent>()->textEditor.getText(), "My Preset");
    input.key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return topTitle() == "Overwrite Preset"; }));
    testing_support::pumpMessages (50);

    auto* overwrite = topDialogAs<VyrDialog::ConfirmContent>();
    ASSERT_NE (overwrite, nullptr);

    {
        testing_support::ScopedFileSizeLimit limit (300);

        for (int i = 0; i < 4 && ! overwrite->confirmButton.hasKeyboardFocus (false); ++i)
            input.key (juce::KeyPress (juce::KeyPress::tabKey));
        ASSERT_TRUE (overwrite->confirmButton.hasKeyboardFocus (false));
        input.key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (testing_support::pumpUntil ([this] { return topTitle() == "Preset not saved"; }));
    }

    EXPECT_EQ (topMessage(), "We couldn't save your preset. Please try again.");
    EXPECT_EQ (preset_test::bytesOf (target), good);
    EXPECT_EQ (preset_test::listTree (user()), juce::StringArray ({ "My Preset.vyr" }));
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");
    EXPECT_NEAR (real ("ts9DriveKnob"), 9.0f, 1e-4);
    answer (1);
}

TEST_F (PresetBrowser, DeleteFlow)
{
    // Read-only keys are refused without a question.
    editor->confirmAndDeleteCurrent();
    EXPECT_EQ (topTitle(), "Delete Preset");
    EXPECT_EQ (topMessage(), "Factory presets cannot be deleted.");
    answer (1);

    preset_test::writeBytes (user().getChildFile ("Take 2.vyr"), presetText (2.0f));
    editor->loadPresetByName ("User/Take 2");
    editor->rescanPresetList();

    // Cancel keeps everything.
    editor->confirmAndDeleteCurrent();
    EXPECT_EQ (topMessage(), "Are you sure you want to permanently delete\n\"Take 2\"?");
    EXPECT_EQ (topDialogAs<VyrDialog::ConfirmContent>()->confirmButton.getButtonText(), "DELETE");
    answer (0);
    EXPECT_TRUE (user().getChildFile ("Take 2.vyr").existsAsFile());

    // The question names the preset to delete, even when the slot changes meanwhile.
    editor->confirmAndDeleteCurrent();
    editor->handleCommandMessage (DrovasMirelluxAudioProcessorEditor::switchSlot);
    testing_support::pumpMessages (30);
    answer (1);
    EXPECT_FALSE (user().getChildFile ("Take 2.vyr").exists());
    EXPECT_EQ (editor->slotPresetKeys[editor->activeSlot], "Factory/Default");
    for (const auto& e : editor->presetList)
        EXPECT_NE (e.key, "User/Take 2");
}

TEST_F (PresetBrowser, DeleteOfARootPresetFailsAndAMissingFileSucceeds)
{
    preset_test::writeBytes (root.getChildFile ("Loose.vyr"), presetText (2.0f));
    editor->loadPresetByName ("Loose");
    editor->confirmAndDeleteCurrent();
    answer (1);
    EXPECT_EQ (topTitle(), "Delete Preset");
    EXPECT_EQ (topMessage(), "We couldn't delete this preset. Please try again.");
    answer (1);
    EXPECT_TRUE (root.getChildFile ("Loose.vyr").existsAsFile());
    EXPECT_EQ (editor->slotPresetKeys[0], "Loose");

    preset_test::writeBytes (user().getChildFile ("Gone.vyr"), presetText (2.0f));
    editor->loadPresetByName ("User/Gone");
    ASSERT_TRUE (user().getChildFile ("Gone.vyr").deleteFile());
    editor->confirmAndDeleteCurrent();
    answer (1);
    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");
}

TEST_F (PresetBrowser, MenuShowsRowsAndKnowsWhetherDeleteActs)
{
    editor->showPresetCalloutMenu();
    testing_support::pumpMessages (40);

    auto* box = editor->presetCallout.getComponent();
    ASSERT_NE (box, nullptr);
    auto* content = dynamic_cast<VyrDialog::PresetCalloutContent*> (box->getChildComponent (0));
    ASSERT_NE (content, nullptr);

    // Under the preset bar, kept there after the box's own placement.
    EXPECT_EQ (box->getPosition(), juce::Point<int> (54, 55));
    EXPECT_TRUE (content->hasAnchorPoint);
    EXPECT_EQ (content->anchorPoint, juce::Point<int> (54, 55));

    EXPECT_FALSE (content->canDeleteCurrent);
    EXPECT_EQ (content->allRows.front().label, "FACTORY");
    EXPECT_EQ (content->allRows[1].label, "Default");
    EXPECT_TRUE (content->allRows[1].isCurrent);
    EXPECT_EQ (content->list.getSelectedRow(), 1);
    EXPECT_EQ (content->getWidth(), presetMenuWidth);
    EXPECT_EQ (content->getHeight(), 400); // 1 header, 10 presets, 3 actions
    EXPECT_TRUE ((bool) editor->presetDisplayButton.getProperties()["menuHoverLock"]);
    EXPECT_EQ (editor->presetGroupExpanded.count ("Factory"), 1u);

    // Choosing a row loads it and closes the menu.
    content->onPresetChosen ("Factory/Bass Grind");
    testing_support::pumpMessages (40);
    EXPECT_EQ (editor->presetCallout.getComponent(), nullptr);
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Bass Grind");

    // A collapsed group shrinks the next menu and selects nothing.
    editor->presetGroupExpanded["Factory"] = false;
    preset_test::writeBytes (user().getChildFile ("Mine.vyr"), presetText (2.0f));
    editor->rescanPresetList();
    editor->loadPresetByName ("User/Mine");
    editor->slotPresetKeys[0] = "Factory/Bass Grind";
    editor->showPresetCalloutMenu();
    testing_support::pumpMessages (40);
    box = editor->presetCallout.getComponent();
    ASSERT_NE (box, nullptr);
    content = dynamic_cast<VyrDialog::PresetCalloutContent*> (box->getChildComponent (0));
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getHeight(), 6 * 28 + 8); // FACTORY, USER, Mine, 3 actions
    EXPECT_EQ (content->list.getSelectedRow(), -1);
    editor->dismissPresetCallouts();
}

//==============================================================================
// Nothing is overwritten, deleted or lost without the user asking.

TEST_F (PresetBrowser, ANameThatStillEndsInTheExtensionAsksBeforeReplacingThatFile)
{
    preset_test::writeBytes (user().getChildFile ("x.vyr"), presetText (1.0f));
    const auto before = preset_test::bytesOf (user().getChildFile ("x.vyr"));
    setReal ("ts9DriveKnob", 9.0f);

    for (auto* typed : { "x.vyr.vyr", "x.VYR.vyr", "x.vyr .vyr" })
    {
        editor->doSavePreset();
        typeNameAndSave (typed);
        EXPECT_EQ (topTitle(), "Overwrite Preset") << typed;
        EXPECT_EQ (topMessage(), "\"x\" already exists. Overwrite it?") << typed;
        answer (0);

        EXPECT_EQ (preset_test::bytesOf (user().getChildFile ("x.vyr")), before) << typed;
        EXPECT_EQ (preset_test::listTree (user()), juce::StringArray ("x.vyr")) << typed;
        EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default") << typed;
    }
}

TEST_F (PresetBrowser, SavingUnderTheProposedNameWritesTheLoadedPresetAndNoOther)
{
    // The drive value a preset file holds; -1 when it holds none.
    const auto driveIn = [] (const juce::File& f)
    {
        if (auto xml = juce::XmlDocument::parse (f))
            for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
                if (p->getStringAttribute ("id") == "ts9DriveKnob")
                    return (float) p->getDoubleAttribute ("value");
        return -1.0f;
    };

    // Loads a file as the user does, from its menu row; a file the list cannot name (a
    // name with a leading space) or does not hold (reached through a link to a folder the
    // walk has already been through) as a host restores it, by key.
    const auto load = [&] (const juce::File& f)
    {
        const auto key = presetKeyForFile (root, f);
        const auto listed = std::any_of (editor->presetList.begin(), editor->presetList.end(),
                                         [&] (const PresetEntry& e) { return key.isNotEmpty() && e.key == key; });

        if (listed)
            ASSERT_TRUE (preset_menu_input::choosePreset (*editor, *editor, *input, key)) << key;
        else
            editor->loadPresetByName (key.isNotEmpty() ? key : "User/" + f.getFileNameWithoutExtension());

        ASSERT_TRUE (testing_support::pumpUntil ([&] { return editor->presetCallout == nullptr; }, 2000));
        ASSERT_TRUE (editor->dialogHosts.empty()) << topMessage();
        ASSERT_EQ (presetFileForKeyBelow (root, editor->slotPresetKeys[0]), f) << editor->slotPresetKeys[0];
        ASSERT_NEAR (real ("ts9DriveKnob"), driveIn (f), 1.0e-3f);
    };

    // Two files in the User folder: the first one's name, as the name rules clean it (or,
    // in a subfolder, as the menu shows it), names the second one.
    const std::pair<juce::String, juce::String> pairs[] = {
        { "A  B", "A B" },
        { locale_names::utf8 ("Lead\xe3\x80\x80"), "Lead" },
        { "Take 2.", "Take 2" },
        { " Solo", "Solo" },
        { "x.vyr", "x" },
        { "What?", "What" },
        { "Sub/Lead", "Lead" },
    };

    float drive = 1.0f;

    for (const auto& [first, second] : pairs)
    {
        ASSERT_TRUE (user().deleteRecursively());
        const juce::File files[] = { user().getChildFile (first + ".vyr"), user().getChildFile (second + ".vyr") };
        preset_test::writeBytes (files[0], presetText (drive += 0.1f));
        preset_test::writeBytes (files[1], presetText (drive += 0.1f));
        editor->rescanPresetList();

        for (const auto& loaded : files)
        {
            SCOPED_TRACE ("[" + loaded.getRelativePathFrom (user()) + "] beside ["
                          + (loaded == files[0] ? files[1] : files[0]).getRelativePathFrom (user()) + "]");
            load (loaded);
            const auto& other = loaded == files[0] ? files[1] : files[0];
            const auto otherBefore = preset_test::bytesOf (other);
            const auto treeBefore = preset_test::listTree (user());

            setReal ("ts9DriveKnob", drive += 0.1f);
            juce::String proposed, question;
            ASSERT_TRUE (preset_menu_input::saveWithProposedName (*editor, *editor, *input, proposed, question))
                << topTitle() << ": " << topMessage();

            EXPECT_EQ (question, "\"" + proposed + "\" already exists. Overwrite it?");
            EXPECT_EQ (preset_test::bytesOf (other), otherBefore);
            EXPECT_NEAR (driveIn (loaded), drive, 1.0e-3f);
            EXPECT_EQ (preset_test::listTree (user()), treeBefore);
            EXPECT_EQ (presetFileForKeyBelow (root, editor->slotPresetKeys[0]), loaded) << editor->slotPresetKeys[0];
        }

        // The proposed name typed again is the proposal.
        {
            SCOPED_TRACE ("retyped: [" + files[0].getRelativePathFrom (user()) + "]");
            load (files[0]);
            const auto otherBefore = preset_test::bytesOf (files[1]);
            setReal ("ts9DriveKnob", drive += 0.1f);
            juce::String proposed, question;
            ASSERT_TRUE (preset_menu_input::chooseKind (*editor, *editor, *input, VyrDialog::PresetCalloutRow::savePreset));
            ASSERT_TRUE (testing_support::pumpUntil ([this] { return topDialogAs<VyrDialog::PresetNameContent>() != nullptr; }, 3000));
            proposed = topDialogAs<VyrDialog::PresetNameContent>()->textEditor.getText();
            answer (0);

            // Typed over the proposal, then Return: the overwrite question stays open.
            EXPECT_FALSE (preset_menu_input::saveAs (*editor, *editor, *input, proposed));
            ASSERT_EQ (topTitle(), "Overwrite Preset");
            key (juce::KeyPress (juce::KeyPress::returnKey));
            ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->dialogHosts.empty(); }, 3000));
            EXPECT_EQ (preset_test::bytesOf (files[1]), otherBefore);
            EXPECT_NEAR (driveIn (files[0]), drive, 1.0e-3f);
        }
    }

    // A preset with no namesake: in subfolders of User at any depth, and one whose file
    // name leaves too little room for the temporary file's own additions (80 x U+97F3 is
    // 240 bytes). Written without a temporary file of the test's own, which would not fit.
    const juce::String alone[] = {
        "Sub/Solo",
        "A/B/Deep",
        juce::String::repeatedString (locale_names::utf8 ("\xe9\x9f\xb3"), 80),
    };

    for (const auto& path : alone)
    {
        SCOPED_TRACE ("alone: [" + path + "] of " + juce::String ((int) path.getNumBytesAsUTF8()) + " bytes");
        ASSERT_TRUE (user().deleteRecursively());
        const auto loaded = user().getChildFile (path + ".vyr");
        ASSERT_TRUE (loaded.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (loaded.appendText (presetText (drive += 0.1f), false, false, nullptr));
        editor->rescanPresetList();
        load (loaded);
        const auto treeBefore = preset_test::listTree (root);

        setReal ("ts9DriveKnob", drive += 0.1f);
        const auto saved = drive;
        juce::String proposed, question;
        ASSERT_TRUE (preset_menu_input::saveWithProposedName (*editor, *editor, *input, proposed, question))
            << topTitle() << ": " << topMessage();

        EXPECT_EQ (proposed, loaded.getFileNameWithoutExtension());
        EXPECT_EQ (question, "\"" + proposed + "\" already exists. Overwrite it?");
        EXPECT_NEAR (driveIn (loaded), saved, 1.0e-3f);
        EXPECT_EQ (preset_test::listTree (root), treeBefore);
        EXPECT_EQ (presetFileForKeyBelow (root, editor->slotPresetKeys[0]), loaded) << editor->slotPresetKeys[0];

        // Loaded again after a change, the preset brings the saved values back.
        setReal ("ts9DriveKnob", drive += 0.1f);
        load (loaded);
        EXPECT_NEAR (real ("ts9DriveKnob"), saved, 1.0e-3f);
    }

    // Where the loaded preset is not a file below the User folder, the proposed name saves
    // a preset of that name in the User folder, and the loaded file is kept. A subfolder
    // of User that is a link (into Factory, or out of the preset folder) does not count
    // as below it: a save there would write into the folder it leads to.
    const std::pair<const char*, const char*> elsewhere[] = {
        { "Factory/Bass Grind.vyr", "User/Bass Grind.vyr" },
        { "Loose.vyr", "User/Loose.vyr" },
        { "User/ToFactory/Default.vyr", "User/Default.vyr" },
        { "User/Outside/Far.vyr", "User/Far.vyr" },
    };

    ASSERT_TRUE (user().deleteRecursively());
    ASSERT_TRUE (user().createDirectory().wasOk());
    const auto outside = home.getChildFile ("Outside");
    preset_test::writeBytes (outside.getChildFile ("Far.vyr"), presetText (drive += 0.1f));
    ASSERT_TRUE (factory().createSymbolicLink (user().getChildFile ("ToFactory"), true));
    ASSERT_TRUE (outside.createSymbolicLink (user().getChildFile ("Outside"), true));

    for (const auto& [loadedPath, savedPath] : elsewhere)
    {
        SCOPED_TRACE (loadedPath);
        const auto loaded = root.getChildFile (loadedPath);
        if (! loaded.existsAsFile())
            preset_test::writeBytes (loaded, presetText (drive += 0.1f));
        editor->rescanPresetList();
        load (loaded);
        const auto loadedBefore = preset_test::bytesOf (loaded);

        setReal ("ts9DriveKnob", drive += 0.1f);
        juce::String proposed, question;
        ASSERT_TRUE (preset_menu_input::saveWithProposedName (*editor, *editor, *input, proposed, question));
        EXPECT_TRUE (question.isEmpty()) << question;
        EXPECT_EQ (preset_test::bytesOf (loaded), loadedBefore);
        EXPECT_NEAR (driveIn (root.getChildFile (savedPath)), drive, 1.0e-3f);
        EXPECT_EQ (editor->slotPresetKeys[0], juce::String (savedPath).dropLastCharacters (4));
    }
}

TEST_F (PresetBrowser, DeletesThatCannotNameAUserFileFailAndChangeNothing)
{
    // Files a hostile or broken key could reach: one in the home folder, the factory
    // default through ".." and through links inside the User folder.
    const auto victim = home.getChildFile ("victim.vyr");
    preset_test::writeBytes (victim, presetText (3.0f));
    ASSERT_TRUE (factory().createSymbolicLink (user().getChildFile ("link"), true));
    ASSERT_TRUE (factory().getChildFile ("Bass Grind.vyr").createSymbolicLink (user().getChildFile ("Linked.vyr"), true));
    const auto factoryBefore = preset_test::listTree (factory());
    const auto userBefore = preset_test::listTree (user());

    editor->loadPresetByName ("Factory/Bass Grind");
    setReal ("ts9DriveKnob", 6.25f);
    testing_support::pumpMessages (40);

    for (auto* key : { "User/../../../../../victim", "User/../Factory/Default", "user\\..\\Factory\\Default",
                       "User/link/Default", "User\\link\\Default", "User/Linked", "User/" })
    {
        processor->setSlotPresetName (0, key);
        editor->slotPresetKeys[0] = key;

        editor->confirmAndDeleteCurrent();
        ASSERT_EQ (topTitle(), "Delete Preset") << key;
        ASSERT_TRUE (topMessage().startsWith ("Are you sure")) << key;
        answer (1);

        EXPECT_EQ (topTitle(), "Delete Preset") << key;
        EXPECT_EQ (topMessage(), "We couldn't delete this preset. Please try again.") << key;
        answer (1);

        EXPECT_TRUE (victim.existsAsFile()) << key;
        EXPECT_EQ (preset_test::listTree (factory()), factoryBefore) << key;
        EXPECT_EQ (preset_test::listTree (user()), userBefore) << key;
        EXPECT_NEAR (real ("ts9DriveKnob"), 6.25f, 1e-4) << key; // Default was not loaded
        EXPECT_EQ (editor->slotPresetKeys[0], key) << key;
    }
}

TEST_F (PresetBrowser, EveryUserOfAKeyReadsItTheSameWay)
{
    struct Case
    {
        const char* loadKey;  // as a project or the clipboard may store it
        const char* fileName; // in the User folder
        const char* shown;
    };

    const Case cases[] = {
        { "user/Take", "Take.vyr", " Take " },
        { "User\\Take", "Take.vyr", " Take " },
        { "USER\\Sub\\Deep", "Sub/Deep.vyr", " Deep " },
        { " User//Take.VYR ", "Take.vyr", " Take " },
        { "Lead", "Lead.vyr", " Lead " }, // a bare name whose file is in the User folder
    };

    // A root file of the same name must survive the delete of the User one.
    preset_test::writeBytes (root.getChildFile ("Lead.vyr"), presetText (1.0f));

    for (const auto& c : cases)
    {
        const auto file = user().getChildFile (c.fileName);
        preset_test::writeBytes (file, presetText (4.5f));
        setReal ("ts9DriveKnob", 1.0f);

        editor->loadPresetByName (c.loadKey);
        ASSERT_TRUE (editor->dialogHosts.empty()) << c.loadKey << ": " << topMessage();
        EXPECT_NEAR (real ("ts9DriveKnob"), 4.5f, 1e-4) << c.loadKey;
        EXPECT_EQ (editor->presetDisplayButton.getButtonText(), c.shown) << c.loadKey;

        // Writable, so the question comes, and DELETE removes exactly the loaded file.
        editor->confirmAndDeleteCurrent();
        ASSERT_TRUE (topMessage().startsWith ("Are you sure")) << c.loadKey << ": " << topMessage();
        answer (1);
        EXPECT_TRUE (editor->dialogHosts.empty()) << c.loadKey << ": " << topMessage();
        EXPECT_FALSE (file.exists()) << c.loadKey;
        EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default") << c.loadKey;
    }

    EXPECT_TRUE (root.getChildFile ("Lead.vyr").existsAsFile());
}

TEST_F (PresetBrowser, NamesOfFourByteCharactersAndControlsSaveCleaned)
{
    const auto guitar = juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8")); // U+1F3B8, 4 bytes
    const auto bidi = juce::String (juce::CharPointer_UTF8 ("Lead\xe2\x80\xae" "gnp.exe")); // RIGHT-TO-LEFT OVERRIDE

    struct Case
    {
        juce::String typed;
        juce::String saved;
    };

    const Case cases[] = {
        { juce::String::repeatedString (guitar, 64), juce::String::repeatedString (guitar, 56) },
        { "Dry" + juce::String::charToString (0x7f) + "Room", "Dry Room" },
        { bidi, "Lead gnp.exe" },
    };

    for (const auto& c : cases)
    {
        editor->doSavePreset();
        typeNameAndSave (c.typed);
        EXPECT_TRUE (editor->dialogHosts.empty()) << c.saved << ": " << topTitle();

        const auto file = user().getChildFile (c.saved + ".vyr");
        EXPECT_TRUE (file.existsAsFile()) << c.saved;
        EXPECT_LE ((int) file.getFileName().getNumBytesAsUTF8(), 255);
        EXPECT_EQ (editor->slotPresetKeys[0], "User/" + c.saved);
    }

    EXPECT_EQ (preset_test::listTree (user()).size(), 3);
}

TEST_F (PresetBrowser, ALongNameGivesWayToTheModifiedMark)
{
    preset_test::writeBytes (user().getChildFile ("Overheads Detail copy.vyr"), presetText (2.0f));
    editor->loadPresetByName ("User/Overheads Detail copy");
    setReal ("ts9DriveKnob", 7.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return editor->slotModified[0]; }, 2000));
    editor->updatePresetDisplay();

    const auto& button = editor->presetDisplayButton;
    const auto text = button.getButtonText();
    EXPECT_TRUE (text.endsWith (" * ")) << text;
    EXPECT_TRUE (text.startsWith (" Overheads")) << text;
    EXPECT_LE (button.font.getStringWidthFloat (text), (float) (button.getWidth() - 2 * button.textInset)) << text;

    // Clean again, the mark goes and the name fits as it is or shortened.
    editor->loadPresetByName ("User/Overheads Detail copy");
    EXPECT_FALSE (button.getButtonText().contains ("*"));
    EXPECT_LE (button.font.getStringWidthFloat (button.getButtonText()),
               (float) (button.getWidth() - 2 * button.textInset));
}

TEST_F (PresetBrowser, ALoadRecordsItsKeyAndBaselineInTheSlotThatIsLive)
{
    // A host restores a state whose live slot is B; the window has not looked yet.
    processor->setSlotPresetName (0, "Factory/Crunchy Vox");
    processor->captureSlotBaseline (0);
    juce::MemoryBlock state;
    processor->switchToStateB();
    processor->getStateInformation (state);
    processor->switchToStateA();
    std::array<float, DrovasMirelluxAudioProcessor::numTrackedParams> baselineA {};
    for (size_t i = 0; i < baselineA.size(); ++i)
        baselineA[i] = processor->slotBaselineOf (0)[i].load();

    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_FALSE (processor->isStateA.load());
    const auto keyA = processorKey (0);
    for (size_t i = 0; i < baselineA.size(); ++i)
        baselineA[i] = processor->slotBaselineOf (0)[i].load();

    editor->loadPresetByName ("Factory/Bass Grind");

    EXPECT_EQ (processorKey (1), "Factory/Bass Grind");
    EXPECT_EQ (processorKey (0), keyA);
    for (size_t i = 0; i < baselineA.size(); ++i)
        EXPECT_EQ (processor->slotBaselineOf (0)[i].load(), baselineA[i]) << i;
    EXPECT_FALSE (processor->slotDirtyOf (1).load());

    // Back on A, its own settings match its own baseline: no mark.
    processor->switchToStateA();
    testing_support::pumpMessages (80);
    EXPECT_FALSE (processor->slotDirtyOf (0).load());
}

//==============================================================================
// Every entry of the list stands for exactly the file it was made from.

namespace
{
    struct FileCase
    {
        juce::String path; // relative to the preset root
        bool listed;       // false: no key can name this file, so the list leaves it out
    };

    std::vector<FileCase> keyFileCases()
    {
        const auto nfc = juce::String (juce::CharPointer_UTF8 ("Cr\xc3\xa8me"));  // e-grave as one character
        const auto nfd = juce::String (juce::CharPointer_UTF8 ("Cre\xcc\x80me")); // e and a combining grave

        return {
            { "User/x.vyr", true },
            { "User/x.vyr.vyr", true },     // a name that itself ends in the extension
            { "User/y.vyr", true },
            { "User/y.VYR.vyr", true },
            { "User/Lead.vyr", true },
            { "User/lead.vyr", true },      // differs only in case
            { "User/Lead .vyr", false },    // a key is trimmed: it would name Lead.vyr
            { "User/Foo.vyr", true },
            { "user/Foo.vyr", false },      // a key's User folder ignores case: it would name User/Foo.vyr
            { "User/a/b.vyr", true },
            { "User/a\\b.vyr", false },     // a key's '\\' separates: it would name User/a/b.vyr
            { "User/" + nfc + ".vyr", true },
            { "User/" + nfd + ".vyr", true }, // the same name in another Unicode form is another file
            { "Loose.vyr", true },
            { "Lead.vyr", false },          // the bare key "Lead" names User/Lead.vyr
        };
    }
} // namespace

class PresetBrowserKeys : public PresetBrowser
{
protected:
    void SetUp() override
    {
        PresetBrowser::SetUp();

        float drive = 0.15f;
        for (const auto& c : keyFileCases())
        {
            preset_test::writeBytes (root.getChildFile (c.path), presetText (drive));
            drive += 0.3f;
        }

        drives = driveOfEveryFile();
        ASSERT_EQ (drives.size(), 10 + keyFileCases().size());

        // Every file can be told from every other by its drive value.
        for (auto a = drives.begin(); a != drives.end(); ++a)
            for (auto b = std::next (a); b != drives.end(); ++b)
                ASSERT_GT (std::abs (a->second - b->second), 0.01f) << a->first << " / " << b->first;

        for (const auto& [path, drive] : drives)
            listed.add (path);
        for (const auto& c : keyFileCases())
            if (! c.listed)
                listed.removeString (c.path);
        listed.sort (false);
    }

    static juce::StringArray sorted (juce::StringArray a)
    {
        a.sort (false);
        return a;
    }

    juce::StringArray filesOnDisk() const
    {
        juce::StringArray files;
        for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*.vyr", juce::File::FollowSymlinks::no))
            files.add (f.getRelativePathFrom (root));
        return sorted (files);
    }

    // Steps with Shift+Right until the given file is loaded; false when a whole round
    // passes without it.
    bool stepTo (const juce::String& path)
    {
        for (int i = 0; i <= listed.size() && loadedFile (drives) != path; ++i)
            nextKey();
        return loadedFile (drives) == path;
    }

    std::map<juce::String, float> drives;
    juce::StringArray listed; // the files the list must offer, each once
};

TEST_F (PresetBrowserKeys, NextAndPreviousVisitEveryEntryOncePerRound)
{
    editor->loadPresetByName ("Factory/Default");
    const auto start = loadedFile (drives);
    ASSERT_EQ (start, "Factory/Default.vyr");
    const auto n = listed.size();

    // > (Shift+Right) all the way round: every listed file once, none of the others.
    juce::StringArray forward;
    for (int i = 0; i < n; ++i)
    {
        nextKey();
        forward.add (loadedFile (drives));
    }

    EXPECT_EQ (sorted (forward).joinIntoString (" | "), listed.joinIntoString (" | "))
        << "in the order loaded: " << forward.joinIntoString (" | ");
    EXPECT_EQ (forward[n - 1], start);

    // < (clicks on the button) goes the same round backwards.
    juce::StringArray backward;
    for (int i = 0; i < n; ++i)
    {
        click (editor->prevPresetButton);
        backward.add (loadedFile (drives));
    }

    juce::StringArray forwardReversed;
    for (int k = 0; k < n; ++k)
        forwardReversed.add (forward[(2 * n - 2 - k) % n]);
    EXPECT_EQ (backward.joinIntoString (" | "), forwardReversed.joinIntoString (" | "));
}

TEST_F (PresetBrowserKeys, EveryMenuRowLoadsItsOwnFileAndIsTheOnlyOneMarked)
{
    auto* content = openMenu();
    ASSERT_NE (content, nullptr);
    const auto n = (int) presetRows (*content).size();
    EXPECT_EQ (n, listed.size());

    juce::StringArray chosen;

    for (int j = 0; j < n; ++j)
    {
        content = openMenu();
        ASSERT_NE (content, nullptr) << j;
        const auto row = presetRows (*content)[(size_t) j];
        const auto label = content->visibleRows[(size_t) row].label;
        clickMenuRow (*content, row);
        ASSERT_TRUE (editor->dialogHosts.empty()) << label << ": " << topMessage();

        const auto file = loadedFile (drives);
        chosen.add (file);

        // Open again: this row, and no other, is the current one.
        content = openMenu();
        ASSERT_NE (content, nullptr) << j;
        EXPECT_EQ (currentRows (*content), std::vector<int> { row }) << label << " loaded " << file;
        closeMenu();
    }

    EXPECT_EQ (sorted (chosen).joinIntoString (" | "), listed.joinIntoString (" | "))
        << "in the order chosen: " << chosen.joinIntoString (" | ");
}

TEST_F (PresetBrowserKeys, DeleteRemovesTheFileOfTheEntryAndNoOther)
{
    for (const auto& c : keyFileCases())
    {
        if (! c.listed || ! c.path.startsWith ("User/"))
            continue;

        SCOPED_TRACE (c.path);
        ASSERT_TRUE (stepTo (c.path));
        const auto before = filesOnDisk();

        auto* content = openMenu();
        ASSERT_NE (content, nullptr);
        int deleteRow = -1;
        for (int i = 0; i < (int) content->visibleRows.size(); ++i)
            if (content->visibleRows[(size_t) i].kind == VyrDialog::PresetCalloutRow::deleteCurrent)
                deleteRow = i;
        clickMenuRow (*content, deleteRow);

        ASSERT_TRUE (testing_support::pumpUntil ([this] { return topTitle() == "Delete Preset"; }, 2000));
        ASSERT_TRUE (topMessage().startsWith ("Are you sure")) << topMessage();
        key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->dialogHosts.empty(); }, 3000)) << topMessage();

        auto expected = before;
        expected.removeString (c.path);
        EXPECT_EQ (filesOnDisk().joinIntoString (" | "), expected.joinIntoString (" | "));
        EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");
        listed.removeString (c.path);
    }

    // The files no entry stood for are all still there.
    for (const auto& c : keyFileCases())
        if (! c.listed)
            EXPECT_TRUE (root.getChildFile (c.path).existsAsFile()) << c.path;
}

TEST_F (PresetBrowserKeys, AStoredKeyStepsAndMarksFromTheEntryItNames)
{
    preset_test::writeBytes (user().getChildFile ("B.vyr"), presetText (9.3f));
    drives = driveOfEveryFile();

    // Where the list goes from User/B.vyr, in each direction.
    editor->loadPresetByName ("User/B");
    nextKey();
    const auto after = loadedFile (drives);
    editor->loadPresetByName ("User/B");
    previousKey();
    const auto before = loadedFile (drives);
    ASSERT_NE (after, before);

    // Keys as a project or the state clipboard may hold them for that file.
    for (auto* stored : { "user\\B", "User\\B", "USER/B.vyr", " User/B ", "User//B" })
    {
        SCOPED_TRACE (stored);

        const auto restore = [&]
        {
            auto other = std::make_unique<DrovasMirelluxAudioProcessor>();
            other->setSlotPresetName (0, stored);
            juce::MemoryBlock state;
            other->getStateInformation (state);
            other.reset();

            processor->setStateInformation (state.getData(), (int) state.getSize());
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return editor->slotPresetKeys[0] == processorKey (0); }, 2000));
            ASSERT_EQ (editor->slotPresetKeys[0].trim(), juce::String (stored).trim());
        };

        restore();
        auto* content = openMenu();
        ASSERT_NE (content, nullptr);
        const auto current = currentRows (*content);
        ASSERT_EQ (current.size(), 1u);
        EXPECT_EQ (content->visibleRows[(size_t) current[0]].label, "B");
        closeMenu();

        nextKey();
        EXPECT_EQ (loadedFile (drives), after);

        restore();
        previousKey();
        EXPECT_EQ (loadedFile (drives), before);
    }
}

//==============================================================================
// One preset folder in every locale a host may run the window in.

class PresetBrowserLocales : public PresetBrowser
{
protected:
    // The window opens inside each locale, as a host sets its locale before it loads us.
    void SetUp() override { preset_test::FreshHome::SetUp(); }

    // Writes every file of the name table (again), each with a drive value of its own.
    void writeNameFiles()
    {
        auto taken = driveOfEveryFile();
        float drive = 0.05f;

        for (const auto& c : locale_names::cases())
        {
            const auto isTaken = [&] (float v)
            {
                for (const auto& [path, d] : taken)
                    if (path != c.path && std::abs (d - v) < 0.05f)
                        return true;
                return false;
            };

            while (isTaken (drive))
                drive += 0.1f;

            preset_test::writeBytes (root.getChildFile (c.path), presetText (drive));
            taken[c.path] = drive;
            drive += 0.1f;
        }

        drives = driveOfEveryFile();
    }

    // The open menu's rows: "H:" and the folder for a header, the key for a preset, "*"
    // marking the current one.
    static juce::StringArray describeRows (const VyrDialog::PresetCalloutContent& content)
    {
        juce::StringArray rows;
        for (const auto& r : content.visibleRows)
            if (r.kind == VyrDialog::PresetCalloutRow::header)
                rows.add ("H:" + r.key);
            else if (r.kind == VyrDialog::PresetCalloutRow::preset)
                rows.add ((r.isCurrent ? "*" : "") + r.key);
        return rows;
    }

    static int rowOf (const VyrDialog::PresetCalloutContent& content, int kind, const juce::String& key = {})
    {
        for (int i = 0; i < (int) content.visibleRows.size(); ++i)
            if (content.visibleRows[(size_t) i].kind == kind && (key.isEmpty() || content.visibleRows[(size_t) i].key == key))
                return i;
        return -1;
    }

    // A project saved elsewhere with this key in slot A, restored by the host.
    void restoreSlotKey (const juce::String& stored)
    {
        auto other = std::make_unique<DrovasMirelluxAudioProcessor>();
        other->setSlotPresetName (0, stored);
        juce::MemoryBlock state;
        other->getStateInformation (state);
        other.reset();

        processor->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return editor->slotPresetKeys[0] == stored; }, 2000))
            << editor->slotPresetKeys[0];
    }

    juce::StringArray filesOnDisk() const
    {
        juce::StringArray files;
        for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*.vyr", juce::File::FollowSymlinks::no))
            files.add (f.getRelativePathFrom (root));
        files.sort (false);
        return files;
    }

    std::map<juce::String, float> drives;
};

TEST_F (PresetBrowserLocales, EveryEntryListsLoadsAndDeletesItsOwnFileInEveryLocale)
{
    using Row = VyrDialog::PresetCalloutRow;
    juce::StringArray classicRows;

    for (const auto& locale : testing_support::textLocales)
    {
        SCOPED_TRACE (locale.describe());
        MIRELLUX_ENTER_TEXT_LOCALE (entered, locale);
        openWindow();
        writeNameFiles(); // beside the factory presets the new instance installed

        // The menu lists every file of the table, in the order and groups of "C".
        auto* content = openMenu();
        ASSERT_NE (content, nullptr);
        const auto rows = describeRows (*content);
        closeMenu();

        for (const auto& c : locale_names::cases())
            EXPECT_TRUE (rows.contains (c.path.dropLastCharacters (4))) << c.path << ": " << c.why;

        if (classicRows.isEmpty())
            classicRows = rows;
        else
            EXPECT_EQ (rows.joinIntoString (" | "), classicRows.joinIntoString (" | "));

        // Each row loads its own file.
        for (const auto& row : rows)
        {
            if (row.startsWith ("H:"))
                continue;

            const auto key = row.trimCharactersAtStart ("*");
            content = openMenu();
            ASSERT_NE (content, nullptr);
            clickMenuRow (*content, rowOf (*content, Row::preset, key));
            EXPECT_TRUE (editor->dialogHosts.empty()) << key << ": " << topMessage();
            EXPECT_EQ (loadedFile (drives), key + ".vyr");
            EXPECT_EQ (editor->slotPresetKeys[0], key);
        }

        // A key restored from a project is the entry of its own file: marked current, and
        // read-only unless it lies in the User folder.
        for (const auto& path : { locale_names::utf8 ("User/Guitar\xe3\x80\x80.vyr"), locale_names::utf8 ("U\xc5\xbf" "er/x.vyr"),
                                  locale_names::utf8 ("\xe3\x80\x80Solo.vyr") })
        {
            const auto key = path.dropLastCharacters (4);
            SCOPED_TRACE (key);
            restoreSlotKey (key);
            content = openMenu();
            ASSERT_NE (content, nullptr);
            const auto current = currentRows (*content);
            ASSERT_EQ (current.size(), 1u);
            EXPECT_EQ (content->visibleRows[(size_t) current[0]].key, key);
            EXPECT_EQ (content->canDeleteCurrent, ! key.containsChar ('/') || key.startsWith ("User/"));
            closeMenu();

            // > steps on from that entry.
            const auto& list = editor->presetList;
            const auto at = std::find_if (list.begin(), list.end(), [&] (const PresetEntry& e) { return e.key == key; });
            ASSERT_NE (at, list.end());
            const auto next = std::next (at) == list.end() ? list.begin() : std::next (at);
            nextKey();
            EXPECT_EQ (loadedFile (drives), next->key + ".vyr");
        }

        // Delete on each entry of the User folder removes its file and no other.
        for (const auto& c : locale_names::cases())
        {
            if (! c.path.startsWith ("User/"))
                continue;

            SCOPED_TRACE (c.path);
            const auto slotKey = c.path.dropLastCharacters (4);
            const auto before = filesOnDisk();
            restoreSlotKey (slotKey);

            content = openMenu();
            ASSERT_NE (content, nullptr);
            clickMenuRow (*content, rowOf (*content, Row::deleteCurrent));
            ASSERT_TRUE (testing_support::pumpUntil ([this] { return topTitle() == "Delete Preset"; }, 2000));
            EXPECT_EQ (topMessage(), "Are you sure you want to permanently delete\n\"" + presetNameForKey (slotKey) + "\"?");
            key (juce::KeyPress (juce::KeyPress::returnKey));
            ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->dialogHosts.empty(); }, 3000)) << topMessage();

            auto expected = before;
            expected.removeString (c.path);
            EXPECT_EQ (filesOnDisk().joinIntoString (" | "), expected.joinIntoString (" | "));
        }

        // A name typed with Unicode spaces at its ends saves under the name without them.
        ASSERT_TRUE (preset_menu_input::saveAs (*editor, *editor, *input, locale_names::utf8 ("\xe2\x80\x83Take 2.\xe3\x80\x80")))
            << topTitle() << ": " << topMessage();
        EXPECT_TRUE (user().getChildFile ("Take 2.vyr").existsAsFile());
        EXPECT_EQ (editor->slotPresetKeys[0], "User/Take 2");
        EXPECT_TRUE (user().getChildFile ("Take 2.vyr").deleteFile());

        closeWindow();
    }
}
