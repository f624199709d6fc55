/*
 * Builds the plug-in's editor on a fresh processor and compares the component tree, texts, flags
 * and parameter links with fixed expected values. The processor is declared before its editors, so
 * they are destroyed first and never outlive the object they refer to. State set before an editor
 * is built tests what its constructor reads. State changed afterwards reaches the other side
 * through listeners or posted messages, so those checks pump the message loop until the value
 * arrives or a time limit passes.
 */
#include "EditorTestSupport.h"
#include "TestHelpers.h"

#include "toolkit/rescale/Rescale.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace editor_testing;

namespace
{
    // Takes the value in the parameter's own units (1200 for 1200 Hz) and converts it to the 0 to
    // 1 range that hosts use. The ASSERT returns from this helper only: an unknown id records a
    // failure, but the calling test goes on.
    void setParam (DrovasMirelluxAudioProcessor& p, const char* id, float realValue)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (realValue));
    }
} // namespace

TEST (EditorConstruction, BuildsTheTreeWithItsParentsAndBounds)
{
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);

    EXPECT_EQ (ed.getWidth(), 512);
    EXPECT_EQ (ed.getHeight(), 528);

    struct Row
    {
        juce::Component* component;
        juce::Component* parent;
        // Relative to the parent, not the editor: manualButton at (56, 152) in infoPanel, itself
        // at (8, 72), appears at (64, 224) in the editor. Moving a panel therefore changes one
        // row, not those of its children.
        juce::Rectangle<int> bounds;
    };

    // Several rows depend on each other. A meter is centred on its slider: 64 + 4 and 28 + 40 both
    // give 68. The dim overlay starts below the 64 pixel header and ends at the editor's lower
    // edge, 64 + 464 = 528.
    const Row rows[] = {
        { &ed.driveKnob, &ed, { 160, 112, 80, 80 } },
        { &ed.levelKnob, &ed, { 272, 112, 80, 80 } },
        { &ed.toneKnob, &ed, { 160, 224, 80, 80 } },
        { &ed.biteKnob, &ed, { 272, 224, 80, 80 } },
        { &ed.inputSlider, &ed, { 28, 146, 80, 298 } },
        { &ed.outputSlider, &ed, { 404, 146, 80, 298 } },
        { &ed.inputMeter, &ed, { 64, 176, 8, 176 } },
        { &ed.outputMeter, &ed, { 440, 176, 8, 176 } },
        { &ed.bypassIndicator, &ed, { 224, 352, 64, 64 } },
        { &ed.bypassSwitch, &ed, { 232, 416, 48, 48 } },
        { &ed.optionsPanel, &ed, { 256, 72, 240, 344 } },
        { &ed.infoPanel, &ed, { 8, 72, 240, 288 } },
        { &ed.hitboxButton, &ed, { 16, 0, 128, 64 } },
        { &ed.manualButton, &ed.infoPanel, { 56, 152, 128, 32 } },
        { &ed.websiteButton, &ed.infoPanel, { 56, 192, 128, 32 } },
        { &ed.shortcutsButton, &ed.infoPanel, { 56, 232, 128, 32 } },
        { &ed.channelModeButton, &ed.optionsPanel, { 56, 24, 128, 32 } },
        { &ed.limiterModeButton, &ed.optionsPanel, { 56, 64, 128, 32 } },
        { &ed.phaseButton, &ed.optionsPanel, { 56, 104, 60, 32 } },
        { &ed.msDelayControl, &ed.optionsPanel, { 124, 104, 60, 32 } },
        { &ed.filtersButton, &ed.optionsPanel, { 56, 144, 128, 32 } },
        { &ed.hpfKnob, &ed.optionsPanel, { 16, 200, 64, 64 } },
        { &ed.mixKnob, &ed.optionsPanel, { 88, 200, 64, 64 } },
        { &ed.lpfKnob, &ed.optionsPanel, { 160, 200, 64, 64 } },
        { &ed.hpfText, &ed.optionsPanel, { 16, 272, 64, 16 } },
        { &ed.mixText, &ed.optionsPanel, { 88, 272, 64, 16 } },
        { &ed.lpfText, &ed.optionsPanel, { 160, 272, 64, 16 } },
        { &ed.versionLabel, &ed.optionsPanel, { 16, 304, 208, 16 } },
        { &ed.prevPresetButton, &ed, { 134, 15, 34, 34 } },
        { &ed.presetDisplayButton, &ed, { 168, 15, 176, 34 } },
        { &ed.nextPresetButton, &ed, { 344, 15, 34, 34 } },
        { &ed.slotAButton, &ed, { 386, 15, 34, 34 } },
        { &ed.slotBButton, &ed, { 420, 15, 34, 34 } },
        { &ed.optionsButton, &ed, { 462, 15, 34, 34 } },
        { &ed.bypassDimOverlay, &ed, { 0, 64, 512, 464 } },
    };

    for (const auto& row : rows)
    {
        // The checks below share their source lines for the whole table, so the trace tells which
        // row failed.
        SCOPED_TRACE (row.component->getName() + " " + row.bounds.toString());
        EXPECT_EQ (row.component->getParentComponent(), row.parent);
        EXPECT_EQ (row.component->getBounds(), row.bounds);
    }

    // Meters lie directly behind their gain columns.
    EXPECT_EQ (ed.getIndexOfChildComponent (&ed.inputMeter) + 1, ed.getIndexOfChildComponent (&ed.inputSlider));
    // JUCE paints children in index order, so the slider at the next index is drawn over its meter
    // with no other component between them.
    EXPECT_EQ (ed.getIndexOfChildComponent (&ed.outputMeter) + 1, ed.getIndexOfChildComponent (&ed.outputSlider));

    // Panels and overlays start hidden; the click-through layers take no clicks.
    for (juce::Component* c : { static_cast<juce::Component*> (&ed.infoPanel), static_cast<juce::Component*> (&ed.optionsPanel),
                                static_cast<juce::Component*> (&ed.bypassDimOverlay),
                                static_cast<juce::Component*> (&ed.presetFlashOverlay),
                                static_cast<juce::Component*> (&ed.buttonFlashOverlay) })
        EXPECT_FALSE (c->isVisible());

    EXPECT_FALSE (ed.optionsButton.getToggleState());
    // A literal text, so this line must change together with the version the editor shows.
    EXPECT_EQ (ed.versionLabel.getText(), "MIRELLUX v1.5.4");
    EXPECT_EQ (ed.shortcutsButton.getProperties()["role"].toString(), "shortcut");
    EXPECT_EQ (ed.hitboxButton.getName(), "vyrDSPPanelToggleHitbox");
    // The button acts on the press, without waiting for the release.
    EXPECT_TRUE (ed.presetDisplayButton.getTriggeredOnMouseDown());

    // Header corners: one bar "<" display ">", then "A" "B", then "+".
    EXPECT_TRUE (ed.prevPresetButton.roundTopLeft && ! ed.prevPresetButton.roundTopRight);
    // The ends facing away from the display are rounded, those touching it stay square.
    EXPECT_TRUE (! ed.nextPresetButton.roundBottomLeft && ed.nextPresetButton.roundBottomRight);
    // The display joins both arrows without a gap: 134 + 34 = 168 is its left edge and 168 + 176 =
    // 344 is where the next arrow starts.
    EXPECT_EQ (ed.presetDisplayButton.cornerRadius, 0.0f);
    EXPECT_TRUE (ed.optionsButton.roundTopLeft && ed.optionsButton.roundBottomRight);
}

TEST (EditorConstruction, ControlsFollowTheirParametersBothWays)
{
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);
    auto& apvts = processor->apvts;

    struct Link
    {
        juce::Slider* slider;
        const char* id;
    };

    const Link links[] = { { &ed.driveKnob, "ts9DriveKnob" }, { &ed.levelKnob, "ts9LevelKnob" }, { &ed.toneKnob, "ts9ToneKnob" },
                           { &ed.biteKnob, "ts9BiteKnob" },   { &ed.inputSlider, "inputGain" },  { &ed.outputSlider, "outputGain" },
                           { &ed.hpfKnob, "hpfHz" },          { &ed.mixKnob, "globalMix" },     { &ed.lpfKnob, "lpfHz" } };

    for (const auto& link : links)
    {
        SCOPED_TRACE (link.id);
        auto* param = apvts.getParameter (link.id);
        ASSERT_NE (param, nullptr);
        const auto range = param->getNormalisableRange();
        EXPECT_DOUBLE_EQ (link.slider->getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (link.slider->getMaximum(), range.end);

        // Slider to parameter.
        const auto target = range.convertFrom0to1 (0.25f);
        // The synchronous notification runs the slider's listeners before setValue returns, so the
        // parameter can be read on the next line without pumping.
        link.slider->setValue (target, juce::sendNotificationSync);
        // A quarter of the range may fall between two steps of the parameter, so the expected
        // value is snapped first. The tolerance covers rounding in the trip through the 0 to 1
        // value.
        EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), range.snapToLegalValue (target), 1.0e-3);

        // Parameter to slider (the attachment updates on the message thread).
        param->setValueNotifyingHost (0.75f);
        // Three quarters differs from the quarter set above, so a slider that failed to follow
        // cannot pass by standing where it was.
        ASSERT_TRUE (testing_support::pumpUntil (
            [&] { return std::abs (link.slider->getValue() - param->convertFrom0to1 (0.75f)) < 1.0e-3; }, 2000));
    }

    // The small knobs' own value texts carry the suffixes.
    setParam (*processor, "hpfHz", 0.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ed.hpfKnob.getValue() == 0.0; }, 2000));
    EXPECT_EQ (formatSmallKnobValue (ed.hpfText), "OFF");
    setParam (*processor, "globalMix", 100.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ed.mixKnob.getValue() == 100.0; }, 2000));
    EXPECT_EQ (formatSmallKnobValue (ed.mixText), "100%");
    // The sliders' own texts (what hosts and screen readers read) carry the unit once.
    EXPECT_EQ (ed.mixKnob.getTextFromValue (ed.mixKnob.getValue()), "100%");
    // The letter case differs from the "OFF" above on purpose of the check: the small text and the
    // slider's own text are two separate results for the same value 0.
    EXPECT_EQ (ed.hpfKnob.getTextFromValue (ed.hpfKnob.getValue()), "Off");
    setParam (*processor, "lpfHz", 1200.0f);
    // 1200 lies inside the range and may come back from the 0 to 1 value slightly off, so it gets
    // a tolerance, unlike the range ends 0 and 100 above.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return std::abs (ed.lpfKnob.getValue() - 1200.0) < 0.5; }, 2000));
    EXPECT_EQ (ed.lpfKnob.getTextFromValue (ed.lpfKnob.getValue()), "1200 Hz");

    // Bypass footswitch toggles its parameter.
    auto* bypass = apvts.getParameter ("bypassOn");
    // Compared with the state before the click, so the test holds whichever way the parameter
    // starts.
    const bool before = bypass->getValue() > 0.5f;
    // triggerClick only posts a message; the parameter can change no earlier than the pumping
    // below.
    ed.bypassSwitch.triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return (bypass->getValue() > 0.5f) != before; }, 2000));
}

TEST (EditorConstruction, MirrorsEveryParameterStateBeforeTheFirstTick)
{
    auto processor = makeProcessor();
    setParam (*processor, "limiterButton", 2.0f);
    setParam (*processor, "filterButton", 0.0f);
    setParam (*processor, "wetPolarity", 1.0f);
    setParam (*processor, "bypassOn", 1.0f);

    // No messages are pumped from here to the end of the test, so a timer cannot repair what the
    // constructor left out.
    DrovasMirelluxAudioProcessorEditor ed (*processor);

    EXPECT_EQ (ed.limiterModeButton.getButtonText(), "AGGRO");
    EXPECT_EQ (ed.filtersButton.getButtonText(), "FILTERS: PRE");
    EXPECT_EQ (ed.phaseButton.getButtonText(), "PH 180");
    // With bypass on, the indicator is hidden and the dimming is shown.
    EXPECT_FALSE (ed.bypassIndicator.isVisible());
    EXPECT_TRUE (ed.bypassDimShown);
    EXPECT_EQ (ed.channelModeButton.getButtonText(), "STEREO");
    EXPECT_EQ (ed.lastMainInputChannels, 2);
    EXPECT_EQ (ed.limiterModeButton.fillColour, juce::Colour (0xffe6e7e8));
    EXPECT_EQ (ed.limiterModeButton.textColour, juce::Colour (0xff2d2d2d));
}

TEST (EditorConstruction, SlotBLiveLightsB)
{
    auto processor = makeProcessor();
    // Done before the editor exists, so the constructor itself has to find out which slot is live.
    processor->switchToStateB();
    DrovasMirelluxAudioProcessorEditor ed (*processor);

    EXPECT_TRUE (ed.slotBButton.lit);
    EXPECT_FALSE (ed.slotAButton.lit);
    // Slots count from 0, so 1 is B.
    EXPECT_EQ (ed.activeSlot, 1);
}

TEST (EditorConstruction, MonoBusesShowTheDimmedMonoButton)
{
    auto processor = makeProcessor();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // setBusesLayout returns false when the processor refuses the layout; going on would then test
    // the wrong buses.
    ASSERT_TRUE (processor->setBusesLayout (mono));

    DrovasMirelluxAudioProcessorEditor ed (*processor);

    EXPECT_EQ (ed.lastMainInputChannels, 1);
    EXPECT_EQ (ed.lastMainOutputChannels, 1);
    EXPECT_EQ (ed.channelModeButton.getButtonText(), "MONO");
    // Both start true, so the false expected below must come from the button.
    bool selfClicks = true, childClicks = true;
    ed.channelModeButton.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
}

TEST (EditorConstruction, ReadsTheShortcutFlagFileByItsExactRules)
{
    struct Case
    {
        const char* bytes;
        size_t size;
        // Bit 0 is the on/off switch, as the toggle check below reads it. An accepted file also
        // sets the bit worth 2, so from 1, "0\n" gives 2 and "1\n" gives 3, while rejected content
        // leaves 1.
        int expected;
    };

    // Starting value 1 (on, from the host state): only "0\n" and "1\n" change it.
    const Case cases[] = { { "1\n", 2, 3 },    { "0\n", 2, 2 },      { "1", 1, 1 },     { "1\r\n", 3, 1 },
                           { "1\nx", 3, 1 },   { "2\n", 2, 1 },      { "", 0, 1 },      { "0\n\n", 3, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bytes).replace ("\n", "\\n").replace ("\r", "\\r"));
        auto file = shortcutFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (c.bytes, c.size));

        auto processor = makeProcessor();
        // Must come before the editor is built, because its constructor reads the file and changes
        // the flags.
        processor->uiShortcutsFlags.store (1);
        DrovasMirelluxAudioProcessorEditor ed (*processor);
        EXPECT_EQ (processor->uiShortcutsFlags.load(), c.expected);
        EXPECT_EQ (ed.shortcutsButton.getToggleState(), (c.expected & 1) != 0);
    }

    // No file at all leaves it too.
    shortcutFile().deleteFile();
    auto processor = makeProcessor();
    processor->uiShortcutsFlags.store (1);
    DrovasMirelluxAudioProcessorEditor ed (*processor);
    EXPECT_EQ (processor->uiShortcutsFlags.load(), 1);

    // So do a pipe and a folder where the file should be: the window never waits on them.
    const auto pipePath = shortcutFile().getFullPathName();
    // Opening a pipe for plain reading blocks until a writer appears, and none does here. mkfifo
    // fails on an existing path, so the file has to be deleted first.
    ASSERT_EQ (::mkfifo (pipePath.toRawUTF8(), 0600), 0);
    {
        // Declared before the editor, so it covers both its construction and destruction. After 20
        // seconds it ends the whole process, since a blocked main thread could not report a
        // failure itself.
        testing_support::HangGuard guard ("opening the window with a pipe as the shortcut file");
        DrovasMirelluxAudioProcessorEditor withPipe (*processor);
    }
    EXPECT_EQ (processor->uiShortcutsFlags.load(), 1);
    ASSERT_TRUE (shortcutFile().deleteFile());

    ASSERT_TRUE (shortcutFile().createDirectory().wasOk());
    DrovasMirelluxAudioProcessorEditor withFolder (*processor);
    EXPECT_EQ (processor->uiShortcutsFlags.load(), 1);
    // Frees the path again for tests that run later in the same process.
    ASSERT_TRUE (shortcutFile().deleteRecursively());
}

TEST (EditorConstruction, EditorsShareOneCalloutLookWhileAnyLives)
{
    auto processor = makeProcessor();
    // A weak pointer watches the look without keeping it alive, which a shared one would do.
    std::weak_ptr<TransparentCalloutLookAndFeel> first;

    {
        DrovasMirelluxAudioProcessorEditor a (*processor);
        DrovasMirelluxAudioProcessorEditor b (*processor);
        EXPECT_EQ (a.calloutLook.get(), b.calloutLook.get());
        first = a.calloutLook;
    }

    // Fails if something other than the two editors still owns the look, such as a static shared
    // pointer.
    EXPECT_TRUE (first.expired());
    DrovasMirelluxAudioProcessorEditor c (*processor);
    EXPECT_NE (c.calloutLook, nullptr);
}

TEST (EditorConstruction, CreateEditorGivesTheScaledWrapper)
{
    auto processor = makeProcessor();
    // createEditor hands over ownership through a raw pointer. The unique_ptr deletes the editor
    // at the end of the test, before the processor goes.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());

    auto* wrapper = dynamic_cast<vyrRescale::Editor*> (created.get());
    ASSERT_NE (wrapper, nullptr);
    // The wrapper is what a host receives; the real editor is reached only through it.
    EXPECT_NE (dynamic_cast<DrovasMirelluxAudioProcessorEditor*> (wrapper->getWrappedEditor()), nullptr);
    EXPECT_GT (wrapper->getWidth(), 0);
}
