/*
 * Tests the layer that tells an AAX host which parameter was clicked. Under AAX the editor has a
 * shield above its controls that takes clicks made with the ctrlCmdLeft modifiers, keeps the index
 * of the parameter beneath and hands it out through getControlParameterIndex. Clicks that do not
 * qualify must reach the control. GestureEditor holds one control for each way of declaring a
 * parameter, and Window shows it in a fake host for a given wrapper type. PeerInput sends clicks
 * through that window, so hit testing decides who receives them.
 */
#include "ToolkitTestSupport.h"
#include "toolkit/aax/AaxAutomation.h"
#include "toolkit/rescale/Rescale.h"
#include "toolkit/widgets/Fonts.h"

#include <gtest/gtest.h>

using namespace toolkit_testing;

namespace
{
    // An editor with controls that declare their parameters the way the plug-in's do.
    class GestureEditor : public vyrAaxAutomation::Editor
    {
    public:
        // Counts presses, which shows whether a click got through to the control or ended at the
        // shield.
        struct Control : juce::Component
        {
            int presses = 0;
            void mouseDown (const juce::MouseEvent&) override { ++presses; }
        };

        // Chooses its parameter by position and not through a property. At a width of 100, x below
        // 50 gives 0 and the rest gives 1; the point is in the control's own coordinates.
        struct ZonedControl : Control, vyrAaxAutomation::ParameterHitTest
        {
            int getParameterIndexAt (juce::Point<int> p) override { return p.x < getWidth() / 2 ? 0 : 1; }
        };

        explicit GestureEditor (juce::AudioProcessor& p)
            : vyrAaxAutomation::Editor (p)
        {
            // The list type is spelled out because the members have different classes, from which
            // no common element type could be deduced.
            for (auto* c : std::initializer_list<juce::Component*> { &drive, &outOfRange, &disabled, &zoned, &field,
                                                                      &notAutomatable, &plain })
                addAndMakeVisible (c);

            drive.setBounds (10, 10, 50, 50);
            drive.getProperties().set (vyrAaxAutomationParameter, 0);
            outOfRange.setBounds (70, 10, 50, 50);
            // This index is outside the processor's parameter list. The click is still caught, but
            // the answer is -1.
            outOfRange.getProperties().set (vyrAaxAutomationParameter, 42);
            disabled.setBounds (130, 10, 50, 50);
            // A valid index, so that being disabled is the only reason for the shield to leave
            // this control alone.
            disabled.getProperties().set (vyrAaxAutomationParameter, 1);
            disabled.setEnabled (false);
            zoned.setBounds (190, 10, 100, 50);
            field.setBounds (10, 80, 100, 30);
            // The field declares a valid parameter too, which shows that text fields are left out
            // for what they are and not for a missing index.
            field.getProperties().set (vyrAaxAutomationParameter, 1);
            notAutomatable.setBounds (130, 80, 50, 50);
            notAutomatable.getProperties().set (vyrAaxAutomationParameter, 2);
            plain.setBounds (190, 80, 50, 50);
            setSize (320, 160);
        }

        Control drive, outOfRange, disabled, notAutomatable, plain;
        ZonedControl zoned;
        juce::TextEditor field;
    };

    // The order of the members matters: the host owns the editor, which refers to the processor,
    // so the host must be destroyed first and is declared after the processor.
    struct Window
    {
        std::unique_ptr<TestProcessor> processor;
        std::unique_ptr<FakeHost> host;
        GestureEditor* editor = nullptr;

        explicit Window (juce::AudioProcessor::WrapperType type)
            : processor (makeProcessor (type))
        {
            auto e = std::make_unique<GestureEditor> (*processor);
            // Taken before the move, after which e is empty. The pointer is valid for as long as
            // the host keeps the editor.
            editor = e.get();
            host = std::make_unique<FakeHost> (std::move (e), true);
            host->show();
        }
    };

    // All three bits are needed: the "Ctrl only" case below drops the 8 and is not caught.
    const juce::ModifierKeys ctrlCmdLeft (juce::ModifierKeys::ctrlModifier | 8 | juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST (AaxAutomation, OutsideAaxThereIsNoShieldAndTheAnswerIsMinusOne)
{
    for (auto type : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3,
                       juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_Standalone })
    {
        Window w (type);
        EXPECT_EQ (w.editor->getGestureShield(), nullptr);

        PeerInput input (*w.host);
        // The same click that the shield takes under AAX.
        input.click (input.centreOf (w.editor->drive), ctrlCmdLeft);
        EXPECT_EQ (w.editor->drive.presses, 1); // the control takes the click itself

        for (juce::Component* c : { (juce::Component*) w.editor, (juce::Component*) &w.editor->drive })
            EXPECT_EQ (w.editor->getControlParameterIndex (*c), -1);
    }
    // The current modifiers are a static shared by the whole process, so they are cleared to keep
    // held keys out of later tests.
    juce::ModifierKeys::currentModifiers = {};
}

TEST (AaxAutomation, ShieldCatchesCtrlCmdClicksOnDeclaredControls)
{
    Window w (juce::AudioProcessor::wrapperType_AAX);
    auto& e = *w.editor;
    auto* shield = e.getGestureShield();
    ASSERT_NE (shield, nullptr);
    EXPECT_EQ (shield->getBounds(), e.getLocalBounds());
    EXPECT_EQ (e.getIndexOfChildComponent (shield), e.getNumChildComponents() - 1); // above every control
    EXPECT_FALSE (shield->getWantsKeyboardFocus());

    PeerInput input (*w.host);

    const struct
    {
        const char* what;
        juce::Component* target;
        // Relative to the target's centre. The zoned control is 100 wide with its centre at 50, so
        // -25 lands on 25 and gives index 0, while +25 lands on 75 and gives 1.
        juce::Point<int> offset;
        juce::ModifierKeys mods;
        // Kept apart from index, because a caught click can still answer -1.
        bool caught;
        int index;
    } cases[] = {
        { "drive", &e.drive, {}, ctrlCmdLeft, true, 0 },
        { "drive with Alt too", &e.drive, {}, ctrlCmdLeft.withFlags (juce::ModifierKeys::altModifier), true, 0 },
        { "drive with Shift", &e.drive, {}, ctrlCmdLeft.withFlags (juce::ModifierKeys::shiftModifier), false, -1 },
        { "drive with the right button",
          &e.drive,
          {},
          juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | 8 | juce::ModifierKeys::rightButtonModifier),
          false,
          -1 },
        { "drive with Ctrl only", &e.drive, {}, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier
                                                                    | juce::ModifierKeys::leftButtonModifier),
          false, -1 },
        { "index outside the list", &e.outOfRange, {}, ctrlCmdLeft, true, -1 },
        { "parameter not automatable", &e.notAutomatable, {}, ctrlCmdLeft, true, -1 },
        { "disabled control", &e.disabled, {}, ctrlCmdLeft, false, -1 },
        { "text field", &e.field, {}, ctrlCmdLeft, false, -1 },
        { "control without a parameter", &e.plain, {}, ctrlCmdLeft, false, -1 },
        { "left half of a zoned control", &e.zoned, { -25, 0 }, ctrlCmdLeft, true, 0 },
        { "right half of a zoned control", &e.zoned, { 25, 0 }, ctrlCmdLeft, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Null for the text field, which has no press counter. Its case then rests on the shield's
        // index alone.
        auto* control = dynamic_cast<GestureEditor::Control*> (c.target);
        const int pressesBefore = control != nullptr ? control->presses : 0;
        // A marker that no case expects. If it survives the click, the shield was not hit; it also
        // keeps an index left by the previous case from passing as a new answer.
        shield->lastParameterIndex = 99;

        input.click (input.centreOf (*c.target) + c.offset, c.mods);

        if (c.caught)
        {
            EXPECT_EQ (e.getControlParameterIndex (*shield), c.index);
            if (control != nullptr)
            {
                EXPECT_EQ (control->presses, pressesBefore); // the control never sees it
            }
        }
        else
        {
            EXPECT_EQ (shield->lastParameterIndex, 99); // the shield was not hit
            // For the disabled control nothing is demanded of the press count, only that the
            // shield stayed out of it.
            if (control != nullptr && control->isEnabled())
            {
                EXPECT_EQ (control->presses, pressesBefore + 1);
            }
        }

        // The answer depends on the component asked about, even when its parameter was the one
        // just clicked.
        EXPECT_EQ (e.getControlParameterIndex (e.drive), -1); // only the shield answers
    }

    // Plain clicks always reach the controls.
    const int drivePresses = e.drive.presses;
    input.click (input.centreOf (e.drive));
    EXPECT_EQ (e.drive.presses, drivePresses + 1);
    juce::ModifierKeys::currentModifiers = {};
}

TEST (AaxAutomation, ShieldStaysOnTopFollowsTheEditorAndIgnoresModalTime)
{
    Window w (juce::AudioProcessor::wrapperType_AAX);
    auto& e = *w.editor;
    auto* shield = e.getGestureShield();

    juce::Component late;
    // A child added later would normally lie above the shield, so the editor has to bring the
    // shield back to the front.
    e.addAndMakeVisible (late);
    EXPECT_EQ (e.getIndexOfChildComponent (shield), e.getNumChildComponents() - 1);
    e.removeChildComponent (&late);

    e.setSize (400, 200);
    EXPECT_EQ (shield->getBounds(), juce::Rectangle<int> (400, 200));

    // hitTest is called directly here, with no mouse event to supply the modifiers, so they are
    // set by hand.
    juce::ModifierKeys::currentModifiers = ctrlCmdLeft;
    const auto drivePoint = e.drive.getBounds().getCentre();
    EXPECT_TRUE (shield->hitTest (drivePoint.x, drivePoint.y));

    juce::Component dialog;
    e.addAndMakeVisible (dialog);
    dialog.enterModalState (false);
    // The point and the modifiers are unchanged, so the modal dialog alone makes the shield let
    // go. Once the dialog ends, the same point is hit again.
    EXPECT_FALSE (shield->hitTest (drivePoint.x, drivePoint.y));
    dialog.exitModalState (0);
    EXPECT_TRUE (shield->hitTest (drivePoint.x, drivePoint.y));
    juce::ModifierKeys::currentModifiers = {};
}

TEST (AaxAutomation, WrapperPassesTheHostQueryToTheGestureLayer)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    auto inner = std::make_unique<GestureEditor> (*processor);
    auto* gestures = inner.get();
    // The wrapper takes ownership of the inner editor, so the test keeps a plain pointer to reach
    // its shield.
    vyrRescale::Editor wrapper (*processor, std::move (inner), "MIRELLUX", montserratFont (18.0f));

    // Written directly, so this test needs neither a window nor a click.
    gestures->getGestureShield()->lastParameterIndex = 1;
    // The wrapper has to hand on the component it was asked about: the shield gives 1, while
    // another control of the same editor gives -1.
    EXPECT_EQ (wrapper.getControlParameterIndex (*gestures->getGestureShield()), 1);
    EXPECT_EQ (wrapper.getControlParameterIndex (gestures->drive), -1);
}
