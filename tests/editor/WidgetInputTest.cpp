// The editor's controls driven as a user drives them: mouse input through the window's
// peer, gestures as the host sees them, the texts the controls show and announce, and the
// look every text is drawn with.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
    // Both are enum flags, so left | shift gives a plain int, which is why the methods of Mouse
    // take their modifiers as int.
    constexpr auto left = juce::ModifierKeys::leftButtonModifier;
    constexpr auto shift = juce::ModifierKeys::shiftModifier;

    // Mouse input as the platform layer hands it to the window's peer.
    class Mouse
    {
    public:
        // The peer is fetched once and borrowed, so the window must already be on the desktop, and
        // its peer must outlive the last event sent here.
        explicit Mouse (juce::Component& window) : peer (window.getPeer()) {}

        void press (juce::Point<int> p, int mods = left)
        {
            // The same point goes out first with the button up: a plain move that puts the mouse
            // over the control, so the next event is the button going down there and not a jump
            // with the button held.
            send (p, juce::ModifierKeys (mods).withoutMouseButtons());
            send (p, juce::ModifierKeys (mods));
        }

        // Sends what the second half of press sends; it counts as a drag because the button is
        // already down.
        void drag (juce::Point<int> p, int mods = left) { send (p, juce::ModifierKeys (mods)); }

        // Empty modifiers mean no button, which ends the press, and no Shift either.
        void release (juce::Point<int> p) { send (p, {}); }

        // A modifier key goes down or up while the mouse stands still.
        void modifiers (int mods)
        {
            // The static state is set first because the peer's call carries no modifiers of its
            // own: JUCE reads them from there.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (mods);
            peer->handleModifierKeysChange();
        }

        void wheel (juce::Point<int> p, float deltaY)
        {
            juce::MouseWheelDetails w {};
            w.deltaY = deltaY;
            // Wheel and button events share one rising time, 50 ms a step, so two in a row are not
            // taken for the same event.
            time += 50;
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), time, w);
        }

    private:
        void send (juce::Point<int> p, juce::ModifierKeys mods)
        {
            juce::ModifierKeys::currentModifiers = mods;
            time += 50;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time);
        }

        juce::ComponentPeer* peer;
        juce::int64 time = juce::Time::currentTimeMillis();
    };

    // Gesture brackets as the host receives them.
    struct GestureLog : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // The parameter index is ignored, so the counts run over the whole processor: a stray
        // gesture on another parameter shows up too.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

        int begins = 0, ends = 0;
    };

    // Gives the value in the parameter's own units, as getValue() is normalised to 0..1. The id
    // must exist, since the pointer is used unchecked.
    float valueOf (DrovasMirelluxAudioProcessor& p, const char* id)
    {
        auto* param = p.apvts.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }

    // The editor on screen in its own window, as a host shows it.
    struct ShownEditor
    {
        // Members are built in the order they are declared: the editor needs the processor, the
        // window the editor, and the mouse the window's peer. The log is attached last, so
        // gestures made during construction are not counted.
        ShownEditor()
            : processor (makeProcessor())
            , editor (std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor))
            , window (std::make_unique<Window> (*editor))
            , mouse (*window)
        {
            processor->addListener (&gestures);
        }

        // The window goes before the editor it shows, and the editor before its processor. The log
        // listens until the editor is gone, then must be removed, because gestures is destroyed
        // before processor. Resetting an editor that a test has already closed does nothing.
        ~ShownEditor()
        {
            window.reset();
            editor.reset();
            processor->removeListener (&gestures);
        }

        // Returns void because ASSERT_TRUE needs it; a failure leaves this helper, not the test
        // that called it.
        void openOptionsPanel()
        {
            mouse.press ({ 479, 32 });
            mouse.release ({ 479, 32 });
            ASSERT_TRUE (editor->optionsPanel.isShowing());
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        GestureLog gestures;
        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
        std::unique_ptr<Window> window;
        Mouse mouse;
    };
} // namespace

// Traced for the drive knob: 50 pixels give 5 + 10 * 50/500 = 6.0, the next 40 with Shift add 10 *
// 40/4000 = 0.1, and 10 more at the normal rate add 0.2, ending at 6.3. Were the whole distance
// measured again at the current rate, the value would jump when Shift changes.
TEST (WidgetInput, ShiftInTheMiddleOfADragContinuesFromTheValueReached)
{
    struct Case
    {
        const char* paramId;
        juce::Point<int> grab; // the control's thumb or centre, in the window
        float start, range;    // value at rest and the span a full-range drag covers
    };

    // A knob needs 500 pixels for its whole range, 4000 with Shift; so does a gain strip.
    for (const auto& c : { Case { "ts9DriveKnob", { 200, 152 }, 5.0f, 10.0f }, Case { "inputGain", { 68, 264 }, 0.0f, 60.0f },
                           Case { "outputGain", { 444, 264 }, 0.0f, 60.0f } })
    {
        SCOPED_TRACE (c.paramId);
        ShownEditor shown;
        auto& mouse = shown.mouse;
        // Positions are absolute, counted upwards from the grab point; y grows downwards, hence
        // the minus.
        const auto at = [&] (int up) { return c.grab.translated (0, -up); };
        const auto expectValue = [&] (float pixelsNormal, float pixelsFine)
        {
            // The tolerance is 0.2 % of the range: 0.02 for the knob, 0.12 dB-scale units of 60
            // for a strip. The fine stretch of 40 pixels is worth 1 %, so losing it would show.
            EXPECT_NEAR (valueOf (*shown.processor, c.paramId), c.start + c.range * (pixelsNormal / 500.0f + pixelsFine / 4000.0f),
                         c.range * 0.002f);
        };

        mouse.press (at (0));
        mouse.drag (at (50));
        expectValue (50, 0);

        // Shift goes down while the mouse stands still: nothing moves.
        mouse.modifiers (left | shift);
        // Runs whatever the key change may have queued, so a late jump is caught as well.
        testing_support::pumpMessages (20);
        expectValue (50, 0);

        mouse.drag (at (90), left | shift);
        expectValue (50, 40);

        // Shift comes up: nothing moves, then the normal rate again.
        mouse.modifiers (left);
        testing_support::pumpMessages (20);
        expectValue (50, 40);
        // From 90 to 100 is 10 pixels at the normal rate, so the normal total becomes 60 while the
        // fine total stays at 40.
        mouse.drag (at (100));
        expectValue (60, 40);

        mouse.release (at (100));
        expectValue (60, 40);
        // Changing the rate must not split the drag: the host sees one gesture from press to
        // release.
        EXPECT_EQ (shown.gestures.begins, 1);
        EXPECT_EQ (shown.gestures.ends, 1);
    }
}

// Runs each of the four starts against each of the three interruptions, twelve fresh editors in
// all. A begin without its end would leave the host believing that the control is still held.
TEST (WidgetInput, EveryGestureThatBeginsEnds)
{
    enum class Start
    {
        dragKnob,
        dragStrip,
        dragDelayField,
        wheelDelayField
    };

    enum class Interruption
    {
        mouseUp,
        windowHides,
        windowCloses
    };

    const juce::Point<int> knob { 200, 152 }, strip { 68, 264 }, delayField { 410, 192 };

    for (const auto start : { Start::dragKnob, Start::dragStrip, Start::dragDelayField, Start::wheelDelayField })
    {
        for (const auto interruption : { Interruption::mouseUp, Interruption::windowHides, Interruption::windowCloses })
        {
            // The enums print as their positions: "start 2, interruption 1" is a drag on the delay
            // field cut off by hiding the window.
            SCOPED_TRACE ("start " + std::to_string ((int) start) + ", interruption " + std::to_string ((int) interruption));
            FakeClock clock;
            ShownEditor shown;
            auto& mouse = shown.mouse;
            auto& log = shown.gestures;

            // The delay field can be reached only with the panel open. The panel is opened before
            // the counts below are taken, so its own click cannot disturb them.
            if (start == Start::dragDelayField || start == Start::wheelDelayField)
                shown.openOptionsPanel();

            const auto grab = start == Start::dragKnob ? knob : (start == Start::dragStrip ? strip : delayField);
            const auto beforeBegins = log.begins, beforeEnds = log.ends;
            ASSERT_EQ (beforeBegins, beforeEnds);

            if (start == Start::wheelDelayField)
            {
                // Two wheel steps must share one gesture: the check below expects a single begin.
                mouse.wheel (grab, 0.2f);
                mouse.wheel (grab, 0.2f);
            }
            else
            {
                mouse.press (grab);
                mouse.drag (grab.translated (0, -30));
            }

            // Fatal, because without an open gesture the interruption would prove nothing.
            ASSERT_EQ (log.begins, beforeBegins + 1);
            EXPECT_EQ (log.ends, beforeEnds);

            switch (interruption)
            {
                case Interruption::mouseUp:
                    if (start == Start::wheelDelayField)
                    {
                        // A wheel gesture has no mouse-up: it ends when the wheel rests.
                        clock.advance (300);
                        // Returns as soon as the end arrives; a timeout is not checked here but
                        // shows up in the count of ends below.
                        testing_support::pumpUntil ([&] { return log.ends > beforeEnds; }, 2000);
                    }
                    else
                    {
                        mouse.release (grab.translated (0, -30));
                    }
                    break;

                case Interruption::windowHides:
                    // No mouse-up is sent and no messages are pumped before the counts are
                    // checked, so the end has to come from within this call.
                    shown.window->setVisible (false);
                    break;

                case Interruption::windowCloses:
                    // The processor and its listener are still alive, so the log can receive the
                    // end while the editor is being destroyed.
                    shown.editor.reset();
                    break;
            }

            EXPECT_EQ (log.begins, beforeBegins + 1);
            // Exactly one more: a second end for the same gesture fails just as a missing one
            // does.
            EXPECT_EQ (log.ends, beforeEnds + 1);

            // Input that still arrives for the ended drag opens nothing and changes nothing.
            if (interruption == Interruption::windowHides && start != Start::wheelDelayField)
            {
                const auto valueAfterHide = valueOf (*shown.processor, start == Start::dragKnob ? "ts9DriveKnob"
                                                                       : start == Start::dragStrip ? "inputGain"
                                                                                                   : "msDelayForPhase");
                shown.window->setVisible (true);
                // The button was not released, so to the control this looks like the old drag
                // going on. It moves 30 pixels beyond the earlier position, enough to change the
                // value if the drag were still alive.
                mouse.drag (grab.translated (0, -60));
                mouse.release (grab.translated (0, -60));
                EXPECT_EQ (log.begins, beforeBegins + 1);
                EXPECT_EQ (log.ends, beforeEnds + 1);
                // Compared exactly, since nothing at all may have been written.
                EXPECT_EQ (valueOf (*shown.processor, start == Start::dragKnob ? "ts9DriveKnob"
                                                      : start == Start::dragStrip ? "inputGain"
                                                                                  : "msDelayForPhase"),
                           valueAfterHide);
            }
        }
    }
}

TEST (WidgetInput, SmallKnobsShowAndAnnounceTheirUnitOnce)
{
    ShownEditor shown;
    auto& ed = *shown.editor;

    struct Case
    {
        InteractiveSlider* knob;
        const char* paramId;
        float value;
        const char* text;
    };

    // Covers both "Off" ends, 0 for the high-pass and 20001 for the low-pass. "Off" must also read
    // back within 0.5 of these, so a low-pass that returned 20000 would fail.
    for (const auto& c : { Case { &ed.hpfKnob, "hpfHz", 1200.0f, "1200 Hz" }, Case { &ed.hpfKnob, "hpfHz", 0.0f, "Off" },
                           Case { &ed.lpfKnob, "lpfHz", 500.0f, "500 Hz" }, Case { &ed.lpfKnob, "lpfHz", 20001.0f, "Off" },
                           Case { &ed.mixKnob, "globalMix", 100.0f, "100%" }, Case { &ed.mixKnob, "globalMix", 35.0f, "35%" } })
    {
        SCOPED_TRACE (c.text);
        auto* param = shown.processor->apvts.getParameter (c.paramId);
        // Set through the parameter, as a host would do it, so the knob has to follow; the pump
        // gives it time to.
        param->setValueNotifyingHost (param->convertTo0to1 (c.value));
        testing_support::pumpMessages (20);

        EXPECT_EQ (c.knob->getTextFromValue (c.knob->getValue()), juce::String (c.text));

        // JUCE gives a handler only to a component that is in a native window, one reason this
        // test uses ShownEditor.
        auto* handler = c.knob->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), juce::String (c.text));

        // What the slider shows reads back as the same value.
        EXPECT_NEAR (c.knob->getValueFromText (c.text), c.knob->getValue(), 0.5);
    }
}

TEST (WidgetInput, GlobalLookIsTheDefaultWhileAnyEditorLives)
{
    // Kept by reference so that its address can be compared once the last editor has gone.
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto medium = getMontserratMediumTypeface();
    ASSERT_NE (medium, nullptr);

    // A text nobody chose a font for, like the preset menu's notice or a plain label.
    const auto plainLabelFace = []
    {
        // A new label on each call, without a parent or a look of its own, so it resolves to
        // whatever default is set at that moment.
        juce::Label label ("plain", "Some factory presets couldn't be updated.");
        return label.getLookAndFeel().getLabelFont (label).getTypefacePtr();
    };

    auto processor = makeProcessor();
    auto first = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);

    EXPECT_NE (dynamic_cast<VyrGlobalLNF*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (plainLabelFace(), medium);
    // The default sans-serif name is a placeholder that JUCE resolves through the default look, so
    // text drawn without a label is covered too.
    EXPECT_EQ (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain).getTypefacePtr(), medium);

    // Counted across windows: the first to close leaves the look to the other.
    auto second = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);
    // The second editor already exists here, so the number of living editors does not reach zero
    // in between.
    first.reset();
    EXPECT_NE (dynamic_cast<VyrGlobalLNF*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (plainLabelFace(), medium);

    // The last one gives the process its own default back.
    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);
    EXPECT_NE (plainLabelFace(), medium);

    // And a new window takes it again.
    auto third = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);
    EXPECT_EQ (plainLabelFace(), medium);
}
