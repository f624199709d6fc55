#pragma once

#include "toolkit/dialog/ModalContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class DrovasMirelluxAudioProcessorEditor;

namespace vyrDSP::ui
{
    /*  Covers the editor with a black backdrop and fades a holder component (the parent
        of the dialog body) in and out over 250 ms. Of the hosts open in one editor only
        one draws the backdrop; it is handed on without a jump when hosts open and close.
    */
    class ModalTransitionHost : public juce::Component, public juce::Timer
    {
    public:
        ModalTransitionHost();
        ~ModalTransitionHost() override;

        void paint (juce::Graphics&) override;
        void timerCallback() override;

        void startOpening();

        // onFinished runs once when the fade-out has ended; a second call is ignored.
        void startClosing (std::function<void()> onFinished);

        static constexpr double transitionMs = 250.0;
        static constexpr float backdropAlpha = 0.55f;

        std::unique_ptr<juce::Component> holder;
        std::function<void()> onCloseFinished;
        double transitionStartMs = 0.0;
        float closeStartAlpha = 0.0f;
        float backdropFrom = 0.0f;
        float backdropLevel = 0.0f;
        bool closing = false;
        bool drawsBackdrop = true;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalTransitionHost)
    };
} // namespace vyrDSP::ui

namespace VyrDialog
{
    /*  One open dialog: owns its content, centres it, ticks it, turns Escape and Return
        into results, lets Return and Space press the button that has the focus, keeps Tab
        and every other key to itself, and keeps the close function that delivers the
        result once.
    */
    class EmbeddedDialogHost : public vyrDSP::ui::ModalTransitionHost, public juce::MultiTimer
    {
    public:
        explicit EmbeddedDialogHost (std::unique_ptr<VyrModalContent> contentToOwn);
        ~EmbeddedDialogHost() override;

        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        void focusOfChildComponentChanged (FocusChangeType) override;
        void mouseDown (const juce::MouseEvent&) override;
        void timerCallback (int timerID) override;
        using vyrDSP::ui::ModalTransitionHost::timerCallback;

        // Posts closeFunction (result) to the message thread.
        void requestCloseAsync (int result);

        // Gives the keyboard focus to the control inside that had it last (or to the host),
        // bringing the system focus back to the window first if it went elsewhere.
        void takeKeyboardFocusBack();

        // Tab and Shift+Tab: the next or previous control inside, wrapping around.
        void moveFocusWithin (bool forward);

        std::unique_ptr<VyrModalContent> content;
        std::function<void (int)> closeFunction;

    private:
        // The enabled button of the content that has the keyboard focus, if any.
        juce::Button* focusedButton() const;

        // The control inside the dialog that had the focus last (the name field, say).
        juce::Component::SafePointer<juce::Component> lastFocusedChild;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedDialogHost)
    };

    // Result codes of every dialog.
    enum DialogResult
    {
        cancelled = 0,
        confirmed = 1
    };

    // Opens dialogs inside an editor. Message thread only; anything else shows nothing.
    struct Factory
    {
        using CloseFunction = std::function<void (int)>;
        using SetupCallback = std::function<void (VyrModalContent*, juce::Component*, CloseFunction)>;
        using ResultCallback = std::function<void (VyrModalContent*, int)>;

        /*  Shows content over the editor. setup wires the content's controls to the close
            function once the host is on screen; onResult gets the result (1 confirm, 0
            cancel) once, at the start of the fade-out, and never when the editor or the
            host is gone first.
        */
        static void showOwnedModal (DrovasMirelluxAudioProcessorEditor* editor,
                                    std::unique_ptr<VyrModalContent> content,
                                    SetupCallback setup,
                                    ResultCallback onResult);

        // Message dialog with one or two buttons; an empty cancel text shows only the confirm button.
        static void showConfirm (DrovasMirelluxAudioProcessorEditor* editor,
                                 const juce::String& title,
                                 const juce::String& message,
                                 const juce::String& confirmText,
                                 const juce::String& cancelText,
                                 std::function<void (int)> onResult);

        // Asks for a preset name; onResult gets the result and the field's text for both results.
        static void showPresetNameDialog (DrovasMirelluxAudioProcessorEditor* editor,
                                          const juce::String& title,
                                          const juce::String& message,
                                          const juce::String& initialText,
                                          std::function<void (int, const juce::String&)> onResult);
    };
} // namespace VyrDialog
