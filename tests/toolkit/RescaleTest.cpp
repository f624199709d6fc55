#include "ToolkitTestSupport.h"
#include "state/AppFolders.h"
#include "toolkit/rescale/Rescale.h"
#include "toolkit/widgets/Fonts.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace toolkit_testing;

namespace
{
    juce::File scaleFile()
    {
        return vyrDSP::paths::settingsFolder().getChildFile ("Rescale-MIRELLUX.settings");
    }

    void writeScaleFile (const juce::String& percentText)
    {
        scaleFile().getParentDirectory().createDirectory();
        scaleFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                     "  <VALUE name=\"percent\" val=\""
                                     + percentText + "\"/>\n</PROPERTIES>\n");
    }

    int storedPercent()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile file (scaleFile(), options);
        return file.getIntValue ("percent", -1);
    }

    // One wrapper with a test editor inside a fake host window on the desktop.
    class WrapperTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The sizes a host window may take depend on the screen; written for the full one.
            MIRELLUX_SKIP_UNLESS_FULL_SCREEN();
            scaleFile().deleteFile();
        }

        void TearDown() override
        {
            host.reset();
            scaleFile().deleteFile();
        }

        void open (bool hostFollows = true, int topBar = 0,
                   juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Undefined)
        {
            host.reset();
            processor = makeProcessor (type);
            auto inner = std::make_unique<TestEditor> (*processor);
            content = inner.get();
            auto wrapper = std::make_unique<vyrRescale::Editor> (*processor, std::move (inner), "MIRELLUX",
                                                                 montserratFont (18.0f));
            editor = wrapper.get();
            host = std::make_unique<FakeHost> (std::move (wrapper), hostFollows, topBar);
            host->show();
        }

        vyrRescale::Surface& surface() { return editor->getSurface(); }

        // One 200 ms poll of the surface's timer.
        void poll (int times = 1)
        {
            for (int i = 0; i < times; ++i)
            {
                clock.advance (200.0);
                surface().timerCallback();
            }
        }

        juce::Rectangle<int> editorSize() const { return editor->getLocalBounds(); }

        // Chooses a step as a user does, through the host window's peer: a click on the
        // size button, then one on the menu row with that text ("150%").
        void chooseInMenu (const juce::String& rowText)
        {
            PeerInput input (*host);
            input.click (input.centreOf (surface().getResizeButton()));
            ASSERT_NE (surface().getMenu(), nullptr);

            vyrRescale::Surface::Row* row = nullptr;
            for (auto& r : surface().getMenu()->rows)
                if (r->getButtonText() == rowText)
                    row = r.get();
            ASSERT_NE (row, nullptr) << rowText;
            input.click (input.centreOf (*row));
        }

        FakeClock clock;
        std::unique_ptr<TestProcessor> processor;
        std::unique_ptr<FakeHost> host;
        vyrRescale::Editor* editor = nullptr;
        TestEditor* content = nullptr;
    };
} // namespace

TEST_F (WrapperTest, FirstShowWritesNothingAndFollowsTheHost)
{
    open();
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (512, 528));
    EXPECT_EQ (surface().getPendingPercent(), 100);

    poll();
    EXPECT_EQ (surface().getPendingPercent(), 100); // seen once, not yet confirmed
    poll();
    EXPECT_EQ (surface().getPendingPercent(), 0);
    EXPECT_EQ (surface().getCurrentPercent(), 100);
    poll (5);
    EXPECT_FALSE (scaleFile().exists());

    // A size the host makes itself, with no request pending, is followed but not saved.
    editor->setSize (768, 792);
    poll();
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_FALSE (scaleFile().exists());
}

TEST_F (WrapperTest, ConfirmedChoiceIsSavedAndStartsTheNextWindow)
{
    open();
    poll (2);

    surface().requestScale (150, true);
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (768, 792));
    EXPECT_EQ (host->getBounds().getWidth(), 768);

    // Nothing is saved before the second poll that sees the host at the new size.
    poll();
    EXPECT_FALSE (scaleFile().exists());
    poll();
    EXPECT_EQ (storedPercent(), 150);
    EXPECT_EQ (surface().getSavedPercent(), 150);
    EXPECT_EQ (surface().getCurrentPercent(), 150);

    // The next window starts at the saved size, and writes nothing back.
    const auto before = scaleFile().getLastModificationTime();
    open();
    EXPECT_EQ (surface().getSavedPercent(), 150);
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (768, 792));
    poll (3);
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_EQ (scaleFile().getLastModificationTime(), before);
}

TEST_F (WrapperTest, AChoiceTheDiskTakesOnlyPartOfKeepsTheSavedFile)
{
    writeScaleFile ("150");
    const auto before = scaleFile().loadFileAsString();
    open();
    poll (2);
    chooseInMenu ("100%");
    ASSERT_EQ (surface().getPendingPercent(), 100);

    {
        testing_support::ScopedFileSizeLimit limit (40);
        poll (2);
    }

    EXPECT_EQ (surface().getCurrentPercent(), 100);
    EXPECT_EQ (scaleFile().loadFileAsString(), before);
    EXPECT_EQ (scaleFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*tmp*"), 0);
    EXPECT_EQ (scaleFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*_temp*"), 0);

    // The next confirmed choice is written whole.
    chooseInMenu ("75%");
    ASSERT_EQ (surface().getPendingPercent(), 75);
    poll (2);
    EXPECT_EQ (storedPercent(), 75);
}

TEST_F (WrapperTest, UnusableSavedValuesReadAsHundredAndStayOnDisk)
{
    for (auto text : { "120", "abc", "0", "-75", "", "1e9" })
    {
        SCOPED_TRACE (text);
        writeScaleFile (text);
        const auto bytes = scaleFile().loadFileAsString();

        open();
        EXPECT_EQ (surface().getSavedPercent(), 100);
        EXPECT_EQ (editorSize(), juce::Rectangle<int> (512, 528));
        poll (3);
        EXPECT_EQ (surface().getCurrentPercent(), 100);
        host.reset();
        EXPECT_EQ (scaleFile().loadFileAsString(), bytes);
    }
}

TEST_F (WrapperTest, DamagedSettingsFilesReadAsHundredPromptly)
{
    // The settings file is outside data like a preset: JUCE's parser loops for ever on an
    // instruction before text inside an element, overflows its stack on deep nesting, and
    // reads an overlong C0 BC as '<'. Such a file reads as no file, and a choice replaces it.
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";

    // One stray byte that is not UTF-8 after the end tag: a reader that guesses the encoding
    // takes the whole text as Windows-1252, where an overlong "C0 BC" is two harmless
    // characters, while JUCE's parser reads the file's bytes, where it is '<'.
    std::string overlongNested;
    for (int i = 0; i < 150000; ++i)
        overlongNested += "\xc0\xbc" "a\xc0\xbe";

    const std::string texts[] = {
        "<PROPERTIES><?x?>1<VALUE name=\"percent\" val=\"150\"/></PROPERTIES>",
        "<PROPERTIES>\xc0\xbc?x?>1<VALUE name=\"percent\" val=\"150\"/></PROPERTIES>  ",
        "<PROPERTIES>" + nested + "</PROPERTIES>",
        "<PROPERTIES>\xc0\xbc?x?>1<VALUE name=\"percent\" val=\"150\"/></PROPERTIES>\x80",
        "<PROPERTIES>" + overlongNested + "</PROPERTIES>\x80",
        "<PROPERTIES>\xc0\xbcVALUE name=\"percent\" val=\"200\"/\xc0\xbe</PROPERTIES>\x80",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substr (0, 40));
        scaleFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (scaleFile().replaceWithData (text.data(), text.size()));

        {
            testing_support::HangGuard guard ("opening a window over a damaged settings file");
            open();
        }

        EXPECT_EQ (surface().getSavedPercent(), 100);
        EXPECT_EQ (editorSize(), juce::Rectangle<int> (512, 528));

        poll (2);
        chooseInMenu ("150%");
        ASSERT_EQ (surface().getPendingPercent(), 150);
        poll (2);
        EXPECT_EQ (storedPercent(), 150);
        host.reset();
    }
}

TEST_F (WrapperTest, RefusedSizeIsDroppedAfterTheTimeoutAndTheHostSizeAsserted)
{
    writeScaleFile ("100");
    const auto bytes = scaleFile().loadFileAsString();

    open (false);
    poll (2);
    ASSERT_EQ (surface().getCurrentPercent(), 100);

    surface().requestScale (200, true);
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (1024, 1056));
    EXPECT_EQ (host->getWidth(), 512);

    // Still waiting until 1500 ms have passed.
    for (int i = 0; i < 7; ++i)
        poll();
    EXPECT_EQ (surface().getPendingPercent(), 200);
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (1024, 1056));

    poll();
    EXPECT_EQ (surface().getPendingPercent(), 0);
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (512, 528));
    EXPECT_EQ (scaleFile().loadFileAsString(), bytes);

    // Asserted once; the editor is back at what the host shows.
    poll (3);
    EXPECT_EQ (surface().getCurrentPercent(), 100);
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (512, 528));
    EXPECT_EQ (scaleFile().loadFileAsString(), bytes);
}

TEST_F (WrapperTest, StandaloneWindowWithItsTopBarConfirmsSizes)
{
    // JUCE's standalone window keeps a bar above the editor; the host size is what it
    // leaves the editor.
    open (true, 30, juce::AudioProcessor::wrapperType_Standalone);
    poll (2);
    EXPECT_EQ (surface().getCurrentPercent(), 100);

    surface().requestScale (150, true);
    poll (2);
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_EQ (storedPercent(), 150);

    // Any other host with a window taller than the editor never confirms.
    open (true, 30);
    poll (3);
    EXPECT_EQ (surface().getCurrentPercent(), 0);
    EXPECT_NE (surface().getPendingPercent(), 0);
}

TEST_F (WrapperTest, StepsAreLimitedToTheScreen)
{
    open();
    poll (2);

    {
        // Narrower than 2 x 512 + 32: 200 % becomes 150 %.
        DisplayOverride display (1055, 1200);
        EXPECT_TRUE (surface().fitsOnScreen (150));
        EXPECT_FALSE (surface().fitsOnScreen (200));
        surface().requestScale (200, true);
        EXPECT_EQ (surface().getPendingPercent(), 150);
        poll (2);
        EXPECT_EQ (storedPercent(), 150);
    }

    {
        // Lower than 528 + 72: the guard shrinks the current step once, to 75 %.
        DisplayOverride display (1920, 599);
        poll();
        EXPECT_EQ (surface().getPendingPercent(), 75);
        EXPECT_EQ (editorSize(), juce::Rectangle<int> (384, 396));
        poll (2);
        EXPECT_EQ (surface().getCurrentPercent(), 75);
        EXPECT_EQ (storedPercent(), 150); // a shrink is not the user's choice
    }

    // A step that is no step asks for 100 % when it fits.
    surface().requestScale (120, false);
    EXPECT_EQ (surface().getPendingPercent(), 100);
}

TEST_F (WrapperTest, SavedStepTooLargeForTheScreenStartsAtTheLargestThatFits)
{
    writeScaleFile ("200");
    DisplayOverride display (1000, 1000);
    open();
    // The first request comes before the window is on screen; once the host is seen at
    // that step the guard shrinks it.
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (1024, 1056));
    poll (2);
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (768, 792));
    poll (2);
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_EQ (storedPercent(), 200);
}

TEST_F (WrapperTest, ContentThatChangesSizeIsRequestedAtTheSameStep)
{
    open();
    poll (2);
    surface().requestScale (150, true);
    poll (2);

    content->setSize (400, 300);
    EXPECT_EQ (editorSize(), juce::Rectangle<int> (600, 450));
    poll (2);
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_EQ (surface().getResizeButton().getBounds(), juce::Rectangle<int> (364, 266, 28, 28));
}

TEST_F (WrapperTest, ShowsTheContentAtEachStepAtItsPixelSize)
{
    open();
    poll (2);

    for (int step : { 75, 100, 150, 200 })
    {
        SCOPED_TRACE (step);
        surface().requestScale (step, true);
        poll (2);
        ASSERT_EQ (surface().getCurrentPercent(), step);

        const int w = 512 * step / 100, h = 528 * step / 100;
        EXPECT_EQ (editorSize(), juce::Rectangle<int> (w, h));
        EXPECT_EQ (host->getLocalBounds(), juce::Rectangle<int> (w, h));

        // The content's 4 px right border lands on the last scaled columns.
        const auto shot = host->createComponentSnapshot (host->getLocalBounds());
        const int border = 4 * step / 100;
        EXPECT_EQ (shot.getPixelAt (w - 1, h / 3).getARGB(), TestEditor::edgeColour);
        EXPECT_EQ (shot.getPixelAt (w - border + 1, h / 3).getARGB(), TestEditor::edgeColour);
        EXPECT_EQ (shot.getPixelAt (w - border - 2, h / 3).getARGB(), TestEditor::bodyColour);
        EXPECT_EQ (shot.getPixelAt (1, h - 2).getARGB(), TestEditor::bodyColour);
    }

    EXPECT_EQ (storedPercent(), 200);
}

TEST_F (WrapperTest, PassesHostQueriesToTheWrappedEditor)
{
    open();
    juce::Component someControl;
    EXPECT_EQ (editor->getControlParameterIndex (someControl), 7);
    EXPECT_EQ (editor->getWrappedEditor(), content);
    EXPECT_TRUE (editor->supportsHostMIDIControllerPresence (true));
}

// The whole path on JUCE's own timers and clock: open, choose 200 % with the mouse, close,
// and the next window opens at 200 %.
TEST (WrapperEndToEnd, SizeChosenInTheMenuIsRememberedByTheNextWindow)
{
    MIRELLUX_SKIP_UNLESS_FULL_SCREEN();
    scaleFile().deleteFile();
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Undefined);

    auto openWindow = [&processor]
    {
        auto wrapper = std::make_unique<vyrRescale::Editor> (*processor, std::make_unique<TestEditor> (*processor),
                                                             "MIRELLUX", montserratFont (18.0f));
        auto host = std::make_unique<FakeHost> (std::move (wrapper), true);
        host->show();
        return host;
    };

    {
        auto host = openWindow();
        auto& editor = dynamic_cast<vyrRescale::Editor&> (host->getEditor());
        auto& surface = editor.getSurface();
        PeerInput input (*host);

        ASSERT_TRUE (testing_support::pumpUntil ([&] { return surface.getCurrentPercent() == 100; }));

        input.click (input.centreOf (surface.getResizeButton()));
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return surface.getMenuState() == vyrRescale::Surface::menuOpen; }));

        vyrRescale::Surface::Row* row200 = nullptr;
        for (auto& r : surface.getMenu()->rows)
            if (r->step == 200)
                row200 = r.get();
        ASSERT_NE (row200, nullptr);

        input.click (input.centreOf (*row200));
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return surface.getCurrentPercent() == 200; }));
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return surface.getMenuState() == vyrRescale::Surface::menuClosed; }));
        EXPECT_EQ (host->getLocalBounds(), juce::Rectangle<int> (1024, 1056));

        // Escape closes a reopened menu without choosing anything.
        input.click (input.centreOf (surface.getResizeButton()));
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return surface.getMenuState() == vyrRescale::Surface::menuOpen; }));
        input.key (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return surface.getMenuState() == vyrRescale::Surface::menuClosed; }));
        EXPECT_EQ (surface.getCurrentPercent(), 200);
    }

    EXPECT_EQ (storedPercent(), 200);

    auto host = openWindow();
    EXPECT_EQ (host->getLocalBounds(), juce::Rectangle<int> (1024, 1056));
    scaleFile().deleteFile();
}

// A larger step chosen in the menu grows the window where it stands. The Standalone's own
// window then moves the least distance that shows all of it; a plug-in host's window is
// the host's to place.
TEST_F (WrapperTest, LargerStepKeepsTheStandaloneWindowOnItsDisplay)
{
    const auto user = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType type;
        int topBar;
        juce::Point<int> start;
        const char* row;
        juce::Point<int> end;
    };

    const auto standalone = juce::AudioProcessor::wrapperType_Standalone;
    const auto vst3 = juce::AudioProcessor::wrapperType_VST3;

    for (const auto& tc : {
             // 1024 x 1086 from y 307 would end at 1393: up to the bottom edge.
             Case { "Standalone, 200 % at its default place", standalone, 30, { 200, 307 }, "200%",
                    { 200, user.getBottom() - 1086 } },
             // Over the right and the bottom edge: moved on both axes.
             Case { "Standalone, 150 % in the corner", standalone, 30, { 1500, 800 }, "150%",
                    { user.getRight() - 768, user.getBottom() - 822 } },
             Case { "Standalone, 150 % with room to grow", standalone, 30, { 100, 100 }, "150%", { 100, 100 } },
             Case { "plug-in host, 200 %", vst3, 0, { 200, 307 }, "200%", { 200, 307 } },
         })
    {
        SCOPED_TRACE (tc.name);
        scaleFile().deleteFile();
        open (true, tc.topBar, tc.type);
        poll (2);
        ASSERT_EQ (surface().getCurrentPercent(), 100);
        host->setTopLeftPosition (tc.start);

        chooseInMenu (tc.row);

        const int step = juce::String (tc.row).getIntValue();
        EXPECT_EQ (surface().getPendingPercent(), step);
        EXPECT_EQ (host->getScreenBounds().toString(),
                   juce::Rectangle<int> (tc.end.x, tc.end.y, 512 * step / 100, 528 * step / 100 + tc.topBar).toString());

        // The host takes the size where the window now stands; nothing moves it again.
        poll (2);
        EXPECT_EQ (surface().getCurrentPercent(), step);
        EXPECT_EQ (host->getScreenPosition().toString(), tc.end.toString());
        surface().dismissMenu();
    }
}
