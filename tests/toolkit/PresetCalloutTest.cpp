// The preset menu's content in a call-out box inside a window: visible rows and heights,
// folding groups, scroll and selection, hover, the row actions and the update warning.
#include "ToolkitTestSupport.h"
#include "state/PresetManager.h"
#include "toolkit/dialog/VyrDialog.h"

#include <gtest/gtest.h>

#include <set>

using VyrDialog::PresetCalloutContent;
using VyrDialog::PresetCalloutRow;
using namespace toolkit_testing;

namespace
{
    // The box look the editor gives the preset menu: no frame and no arrow.
    struct FramelessCalloutLook : juce::LookAndFeel_V4
    {
        // With no border the box is exactly as large as its content, so the tests can compare box
        // bounds with row heights directly.
        int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
        void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
    };

    // Fills only the fields these tests need; the rest keep their defaults.
    PresetCalloutRow row (int kind, const juce::String& key = {}, const juce::String& label = {}, bool current = false)
    {
        PresetCalloutRow r;
        r.kind = kind;
        r.key = key;
        r.label = label;
        r.isCurrent = current;
        return r;
    }

    // A folder header and its presets; current picks one (-1 for none).
    void addGroup (std::vector<PresetCalloutRow>& rows, const juce::String& folder, int count, int current = -1)
    {
        // The header's key is the folder name and its label the same in capitals. Presets get keys
        // such as "Factory/P0", but their labels start at "P0" again in each group.
        rows.push_back (row (PresetCalloutRow::header, folder, folder.toUpperCase()));
        for (int i = 0; i < count; ++i)
            rows.push_back (row (PresetCalloutRow::preset, folder + "/P" + juce::String (i), "P" + juce::String (i), i == current));
    }

    // Adds the three rows that end the menu. They have no label here, so visibleLabels() shows
    // them as "#2", "#3" and "#4".
    void addActions (std::vector<PresetCalloutRow>& rows)
    {
        rows.push_back (row (PresetCalloutRow::separator));
        rows.push_back (row (PresetCalloutRow::savePreset));
        rows.push_back (row (PresetCalloutRow::deleteCurrent));
    }

    // Within the rounding of premultiplied pixels.
    void expectColour (juce::Colour actual, juce::Colour expected)
    {
        // Alpha is stored as it is and must match. The colour channels are multiplied by it in an
        // ARGB image, and converting them back can lose one step.
        EXPECT_EQ (actual.getAlpha(), expected.getAlpha());
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 1);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 1);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 1);
    }

    // A single click without modifiers or movement. Its position is 0, 0 because the tests pass
    // the row number to the click handler separately.
    juce::MouseEvent anyEvent (juce::Component& c)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                                 {}, juce::Time::getCurrentTime(), 1, false);
    }

    class PresetCalloutTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // This flag is global, so it is reset here and again in TearDown() to keep one test
            // from affecting the next.
            factoryPresetUpdateFailed = false;
            window.setSize (512, 528);
            window.setLookAndFeel (&look);
            // The window needs a real peer, because the hover test sends its mouse input through
            // it.
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
            window.toFront (true);
            testing_support::pumpMessages (30);
        }

        void TearDown() override
        {
            // The box is a child of the window and has to go before the window leaves the desktop.
            closeBox();
            // Lets the delayed calls the menu posted (re-placing the box) run, so none is
            // pending when the test ends.
            testing_support::pumpMessages (100);
            window.removeFromDesktop();
            window.setLookAndFeel (nullptr);
            factoryPresetUpdateFailed = false;
        }

        // Sets the content up and shows it the way the preset browser does.
        PresetCalloutContent& launch (const std::vector<PresetCalloutRow>& rows, bool canDelete = true)
        {
            auto owned = std::make_unique<PresetCalloutContent>();
            auto& c = *owned;
            // Both lists start out equal, so the menu opens with each preset shown.
            c.allRows = c.visibleRows = rows;
            // The fold state lives in the fixture, not in the content, so it outlasts a closed
            // menu.
            c.expandedGroups = &groups;
            c.canDeleteCurrent = canDelete;
            c.onPresetChosen = [this] (const juce::String& key) { chosen.add (key); };
            c.onSavePreset = [this] { ++saves; };
            c.onDeleteCurrent = [this] { ++deletes; };
            c.onDismiss = [this] { ++dismissals; };
            c.setOpaque (false);
            c.setWantsKeyboardFocus (true);

            auto& list = c.list;
            list.setName ("PresetList");
            c.addAndMakeVisible (list);
            list.setMultipleSelectionEnabled (false);
            list.setRowHeight (28);
            list.getViewport()->setSingleStepSizes (20, 28);
            list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
            list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);

            // Groups not seen before start expanded; a state already in the map is kept.
            for (const auto& r : rows)
                if (r.kind == PresetCalloutRow::header && groups.count (r.key) == 0)
                    groups[r.key] = true;

            // The order matters: the height comes from the rows first, then the flag is raised,
            // and setSize() follows so that the layout it causes can already act on the flag.
            c.applyHeightToMatchRows();
            c.selectCurrentOnLayout = true;
            c.setSize (406, c.getHeight());

            // Ownership passes to the box here. The reference c stays good because moving the
            // pointer does not move the content. With window as parent, the area is in the
            // window's coordinates.
            auto& b = juce::CallOutBox::launchAsynchronously (std::move (owned), { 54, 49, 406, 1 }, &window);
            b.setArrowSize (0.0f);
            // Overrides the position JUCE chose. The same corner is stored as the anchor, which
            // keeps the box in place when folding changes its height.
            b.setBounds (54, 55, 406, c.getHeight());
            c.anchorPoint = { 54, 55 };
            c.hasAnchorPoint = true;
            box = &b;
            content = &c;
            testing_support::pumpMessages (20);
            return c;
        }

        // The box belongs to JUCE's modal callback: it is closed, never deleted directly.
        void closeBox()
        {
            // dismiss() only asks for the close; the box is deleted later by the message loop. The
            // SafePointer turns null at that point and ends the wait. The raw content pointer must
            // not be used afterwards.
            if (auto* b = box.getComponent())
                b->dismiss();
            testing_support::pumpUntil ([this] { return box == nullptr; }, 2000);
        }

        // In pixels: one row is 28, so a list scrolled to row 10 gives 280.
        int viewY() const { return content->list.getViewport()->getViewPositionY(); }

        juce::StringArray visibleLabels() const
        {
            juce::StringArray labels;
            for (auto& r : content->visibleRows)
                labels.add (r.kind == PresetCalloutRow::preset || r.kind == PresetCalloutRow::header
                                ? r.label
                                : juce::String ("#") + juce::String (r.kind));
            return labels;
        }

        // Gives -1 when the label is not visible, and the first match when several groups share a
        // label such as "P0".
        int rowIndexOfLabel (const juce::String& label) const { return visibleLabels().indexOf (label); }

        // The colour a row paints at a point away from its text.
        juce::Colour rowPixel (int rowNumber, int x, int y)
        {
            // The image starts transparent, so an alpha of 0 later means the row painted nothing
            // there. Its width of 398 is the box's 406 less 4 on each side.
            juce::Image image (juce::Image::ARGB, 398, 28, true);
            juce::Graphics g (image);
            content->paintListBoxItem (rowNumber, g, 398, 28, content->list.isRowSelected (rowNumber));
            return image.getPixelAt (x, y);
        }

        // Declared before window, so it outlives the component that uses it.
        FramelessCalloutLook look;
        juce::Component window;
        std::map<juce::String, bool> groups;
        juce::Component::SafePointer<juce::CallOutBox> box;
        PresetCalloutContent* content = nullptr;
        juce::StringArray chosen;
        int saves = 0, deletes = 0, dismissals = 0;
    };
} // namespace

TEST_F (PresetCalloutTest, HeaderClickFoldsItsGroupAndTheBoxKeepsItsCorner)
{
    std::vector<PresetCalloutRow> rows;
    addGroup (rows, "Factory", 5, 0);
    addGroup (rows, "User", 3);
    addActions (rows);
    auto& c = launch (rows);

    // 6 rows for Factory, 4 for User and 3 actions make 13. The box adds 8 pixels to the rows: 13
    // * 28 + 8 = 372.
    ASSERT_EQ (c.getNumRows(), 13);
    EXPECT_EQ (box->getHeight(), 13 * 28 + 8);
    // Row 0 is the header, so preset 0 is row 1.
    EXPECT_TRUE (c.list.isRowSelected (1));

    c.listBoxItemClicked (0, anyEvent (c.list));
    // The height changes during the click, but the box is put back at its corner by a delayed
    // call, which has to run first.
    testing_support::pumpMessages (20);

    EXPECT_FALSE (groups["Factory"]);
    EXPECT_EQ (visibleLabels(), juce::StringArray ({ "FACTORY", "USER", "P0", "P1", "P2", "#2", "#3", "#4" }));
    // Folding hides the five factory presets: 13 - 5 = 8 rows, or 232 pixels.
    EXPECT_EQ (c.getHeight(), 8 * 28 + 8);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (54, 55, 406, 8 * 28 + 8));
    // The current preset is folded away: nothing is selected.
    EXPECT_EQ (c.list.getNumSelectedRows(), 0);
    EXPECT_EQ (dismissals, 0);

    c.listBoxItemClicked (0, anyEvent (c.list));
    testing_support::pumpMessages (20);
    EXPECT_TRUE (groups["Factory"]);
    EXPECT_EQ (c.getNumRows(), 13);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (54, 55, 406, 13 * 28 + 8));
}

TEST_F (PresetCalloutTest, LongListOpensWithTheRowAboveTheCurrentOneFirst)
{
    struct Case
    {
        int current;      // preset index in the factory group
        int expectedTop;  // first row shown
    };

    // 1 header + 30 presets + 3 action rows = 34 rows; at most 14 show, so the list can
    // scroll to row 20 at the most.
    for (const auto& tc : { Case { 10, 10 }, Case { 0, 0 }, Case { 29, 20 } })
    {
        // The previous menu has to be gone before launch() overwrites box and content, and fold
        // states must not carry over between cases.
        groups.clear();
        closeBox();

        std::vector<PresetCalloutRow> rows;
        addGroup (rows, "Factory", 30, tc.current);
        addActions (rows);
        auto& c = launch (rows);

        // The height stops at 14 rows, 400 pixels, although the list has 34.
        EXPECT_EQ (box->getHeight(), 14 * 28 + 8);
        EXPECT_TRUE (c.list.isRowSelected (tc.current + 1)) << tc.current;
        // Preset 10 is row 11, so row 10 comes first. Preset 0 is row 1, leaving its header on
        // top. Preset 29 is row 30 and would want row 29 first, but 34 - 14 = 20 is the limit.
        EXPECT_EQ (viewY(), tc.expectedTop * 28) << tc.current;
    }
}

TEST_F (PresetCalloutTest, FoldingAGroupScrollsItsHeaderToTheTop)
{
    std::vector<PresetCalloutRow> rows;
    addGroup (rows, "Artist", 10);
    addGroup (rows, "Bank", 10);
    addGroup (rows, "User", 10, 4);
    addActions (rows);
    auto& c = launch (rows);

    // Artist takes rows 0 to 10, so this is row 11. After folding, 26 rows remain and the list can
    // scroll to row 12, which is far enough to bring the header to the top.
    const auto bankHeader = rowIndexOfLabel ("BANK");
    c.listBoxItemClicked (bankHeader, anyEvent (c.list));
    EXPECT_EQ (viewY(), bankHeader * 28);
    EXPECT_EQ (c.getNumRows(), 11 + 1 + 11 + 3);

    // Near the end the list scrolls only as far as it can.
    const auto userHeader = rowIndexOfLabel ("USER");
    c.listBoxItemClicked (userHeader, anyEvent (c.list));
    EXPECT_EQ (c.getNumRows(), 11 + 1 + 1 + 3);
    // Only 16 rows are left and 14 are visible, so the list stops at row 2 although the header is
    // at row 12.
    EXPECT_EQ (viewY(), (16 - 14) * 28);
}

TEST_F (PresetCalloutTest, RowActionsCallBackAndCloseTheMenu)
{
    std::vector<PresetCalloutRow> rows;
    addGroup (rows, "User", 2, 1);
    addActions (rows);
    auto& c = launch (rows, true);

    // onDismiss only counts in this fixture, so the menu stays open and the same content can take
    // the following clicks.
    c.listBoxItemClicked (1, anyEvent (c.list));
    EXPECT_EQ (chosen, juce::StringArray ({ "User/P0" }));
    EXPECT_EQ (dismissals, 1);

    c.listBoxItemClicked (rowIndexOfLabel ("#3"), anyEvent (c.list));
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (dismissals, 2);

    c.listBoxItemClicked (rowIndexOfLabel ("#4"), anyEvent (c.list));
    EXPECT_EQ (deletes, 1);
    EXPECT_EQ (dismissals, 3);

    // Separator and rows out of range do nothing.
    c.listBoxItemClicked (rowIndexOfLabel ("#2"), anyEvent (c.list));
    c.listBoxItemClicked (99, anyEvent (c.list));
    c.listBoxItemClicked (-1, anyEvent (c.list));
    EXPECT_EQ (dismissals, 3);
    // The current preset was selected when the menu opened; after these clicks no row may remain
    // selected.
    EXPECT_EQ (c.list.getNumSelectedRows(), 0);
}

TEST_F (PresetCalloutTest, ReadOnlyCurrentPresetCannotBeDeleted)
{
    std::vector<PresetCalloutRow> rows;
    addGroup (rows, "Factory", 2, 0);
    addActions (rows);
    auto& c = launch (rows, false);

    const auto deleteRow = rowIndexOfLabel ("#4");
    // Selects the row directly, so that the missing pill below is due to canDeleteCurrent and not
    // to a row that was never selected.
    c.list.selectRow (deleteRow);

    // Caption in the dark tone, and no selected pill while deleting is not allowed.
    juce::Image image (juce::Image::ARGB, 398, 28, true);
    {
        juce::Graphics g (image);
        c.paintListBoxItem (deleteRow, g, 398, 28, true);
    }
    // Only fully opaque pixels are collected. The blended edges of the letters have lower alpha
    // and would add further shades, so a single caption colour must remain.
    std::set<juce::uint32> colours;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 398; ++x)
            if (image.getPixelAt (x, y).getAlpha() == 0xff)
                colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_EQ (colours, std::set<juce::uint32> ({ 0xff1c1c1cu }));
    // This point lies right of the caption, where a selection pill would show.
    EXPECT_EQ (rowPixel (deleteRow, 300, 14).getAlpha(), 0);

    // The click still closes the menu, but nothing is deleted.
    c.listBoxItemClicked (deleteRow, anyEvent (c.list));
    EXPECT_EQ (deletes, 0);
    EXPECT_EQ (dismissals, 1);
}

TEST_F (PresetCalloutTest, CallbackThatDeletesTheContentEndsTheClick)
{
    std::vector<PresetCalloutRow> rows;
    addGroup (rows, "User", 2);
    addActions (rows);

    // The test owns this content itself, without a box, so that the callback can destroy it in the
    // middle of a click. The SafePointer shows afterwards that it is gone.
    auto owned = std::make_unique<PresetCalloutContent>();
    juce::Component::SafePointer<PresetCalloutContent> c (owned.get());
    // Only allRows is filled, so the visible rows must have been built from it before row 1 is
    // clicked.
    owned->allRows = rows;
    owned->list.setRowHeight (28);
    owned->addAndMakeVisible (owned->list);
    owned->setSize (406, 200);
    owned->applyHeightToMatchRows();
    owned->onDismiss = [this] { ++dismissals; };
    // Loading a preset closes the menu first; the key must still be readable after that.
    juce::String chosenKey;
    owned->onPresetChosen = [&owned, &chosenKey] (const juce::String& key)
    {
        // This destroys the content and with it the stored callback that is running. The next line
        // still reads the captured reference and the key, so the click handler has to work on its
        // own copies of both.
        owned.reset();
        chosenKey = key;
    };

    c->listBoxItemClicked (1, anyEvent (c->list));
    EXPECT_EQ (c.getComponent(), nullptr);
    EXPECT_EQ (chosenKey, "User/P0");
    // Once the content is gone the handler must stop, so it never reaches onDismiss.
    EXPECT_EQ (dismissals, 0);
}

TEST_F (PresetCalloutTest, HoverPillOnPresetRowsAndTickOnTheCurrentOne)
{
    std::vector<PresetCalloutRow> rows;
    addGroup (rows, "Factory", 4, 1);
    addActions (rows);
    auto& c = launch (rows);

    // Moves go through the window's peer, so hoveredRow is set by JUCE's own mouse handling and
    // not by the test.
    PeerInput input (window);
    auto& list = c.list;
    const auto rowCentre = [&] (int r)
    {
        // The row position is relative to the list, with scrolling taken into account, and is then
        // converted to the window's coordinates.
        return window.getLocalPoint (&list, list.getRowPosition (r, true).getCentre());
    };

    input.move (rowCentre (3));
    EXPECT_EQ (list.hoveredRow, 3);
    // Row 3 is preset P2, which is not current, so its pill comes from hovering alone. Row 1 is
    // neither hovered nor current and stays transparent.
    expectColour (rowPixel (3, 300, 14), juce::Colour (0xd98e8e8eu));
    EXPECT_EQ (rowPixel (1, 300, 14).getAlpha(), 0);

    // The current row is dark whether hovered or not; a header never lights up.
    input.move (rowCentre (2));
    EXPECT_EQ (list.hoveredRow, 2);
    EXPECT_EQ (rowPixel (2, 300, 14).getARGB(), 0xff1c1c1cu);
    EXPECT_EQ (rowPixel (3, 300, 14).getAlpha(), 0);
    input.move (rowCentre (0));
    EXPECT_EQ (rowPixel (0, 300, 14).getAlpha(), 0);

    // The tick sits in the box left of the name.
    bool tickDrawn = false;
    // Searches the tick's box, x 12 to 23 and y 6 to 21, for at least one pure white pixel, so the
    // exact shape of the tick does not matter.
    for (int y = 6; y < 22; ++y)
        for (int x = 12; x < 24; ++x)
            tickDrawn = tickDrawn || rowPixel (2, x, y).getARGB() == 0xffffffffu;
    EXPECT_TRUE (tickDrawn);

    // Leaving the list has to clear the hovered row, or its pill would stay lit.
    list.mouseExit (anyEvent (list));
    EXPECT_EQ (list.hoveredRow, -1);
}

TEST_F (PresetCalloutTest, FactoryUpdateWarningSitsAboveTheList)
{
    std::vector<PresetCalloutRow> rows;
    addGroup (rows, "Factory", 20);
    addActions (rows);
    auto& c = launch (rows);
    EXPECT_FALSE (c.updateWarningLabel.isVisible());
    // The list keeps 4 pixels free on each side: 406 - 8 = 398.
    EXPECT_EQ (c.list.getBounds(), juce::Rectangle<int> (4, 4, 398, c.getHeight() - 8));

    // The flag is read during layout, so changing it while the menu is open shows only after
    // resized().
    factoryPresetUpdateFailed = true;
    c.resized();

    auto& banner = c.updateWarningLabel;
    EXPECT_TRUE (banner.isVisible());
    EXPECT_EQ (banner.getText(), "Some factory presets couldn't be updated. If this continues, contact support.");
    EXPECT_EQ (banner.findColour (juce::Label::textColourId), juce::Colours::white);
    // The height depends on how the text wraps, so the test sets limits instead of a number: above
    // 20 and at most half of the inner height, (400 - 8) / 2 = 196.
    const auto bh = banner.getHeight();
    EXPECT_GT (bh, 20);
    EXPECT_LE (bh, (c.getHeight() - 8) / 2);
    EXPECT_EQ (banner.getBounds(), juce::Rectangle<int> (4, 4, 398, bh));
    // Banner and list together fill the inner height, with no gap or overlap.
    EXPECT_EQ (c.list.getBounds(), juce::Rectangle<int> (4, 4 + bh, 398, c.getHeight() - 8 - bh));

    // On a short menu the banner takes at most half of the inner height.
    c.setSize (406, 40);
    EXPECT_EQ (banner.getHeight(), 16);
    EXPECT_EQ (c.list.getBounds(), juce::Rectangle<int> (4, 20, 398, 16));

    factoryPresetUpdateFailed = false;
    c.resized();
    EXPECT_FALSE (banner.isVisible());
}
