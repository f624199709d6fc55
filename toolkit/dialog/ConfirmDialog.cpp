/*
 * Builds the message dialog and connects it to the modal host. ConfirmContent picks its own height
 * from the message when it is constructed, and resized() uses matching margins so that the message
 * fits exactly. Factory::showConfirm() passes the content to showOwnedModal() with two callbacks:
 * one connects the buttons once the host exists, the other forwards the result code to the caller.
 */
#include "toolkit/dialog/ConfirmDialog.h"

#include "toolkit/dialog/DialogHost.h"

namespace VyrDialog
{
    namespace
    {
        juce::String orDefault (const juce::String& text, const char* fallback)
        {
            return text.isEmpty() ? juce::String (fallback) : text;
        }
    } // namespace

    ConfirmContent::ConfirmContent (const juce::String& title, const juce::String& message,
                                    const juce::String& confirmText, const juce::String& cancelText)
        : confirmButton (orDefault (confirmText, "OK"), montserratFont (16.0f))
        , cancelButton (orDefault (cancelText, "CANCEL"), montserratFont (16.0f))
    {
        setUpHeaderLabels (*this, brandLabel, titleLabel, title);

        addAndMakeVisible (messageLabel);
        messageLabel.setText (message, juce::dontSendNotification);
        messageLabel.setFont (montserratFont (16.0f));
        messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        messageLabel.setJustificationType (juce::Justification::centred);

        setUpDialogButton (*this, confirmButton, confirmText.isEmpty() ? juce::String ("OK") : confirmText.toUpperCase());
        setUpDialogButton (*this, cancelButton, cancelText.isEmpty() ? juce::String ("CANCEL") : cancelText.toUpperCase());

        // An empty cancel text means a one-button dialog. This must come before setSize(), because
        // that runs resized(), which places the confirm button by this visibility. Escape still
        // reports cancelled.
        if (cancelText.isEmpty())
            cancelButton.setVisible (false);

        // Short messages get the minimum card; long ones scroll inside the maximum.
        const auto h = vyrDSP::ui::ModalMessageLabel::getTextHeightForWidth (messageLabel, 452);
        // The 112 is what resized() takes away from the height, and 452 is the label's width there
        // (480 - 28). A text height of 68 gives a card of 180, 100 gives 212, and from 248 on it
        // stays at 360.
        setSize (standardWidth, h < 68 ? 180 : (h < 248 ? h + 112 : 360));
    }

    void ConfirmContent::resized()
    {
        const auto W = getWidth(), H = getHeight();

        const auto hb = juce::jmin (H, 40);
        layOutHeaderLabels (brandLabel, titleLabel, W, hb);

        // At H = 180 the height is min (140, 80) - 12 = 68, so the label ends at 114, above the
        // buttons at 126. The outer clamps keep very small sizes from going negative.
        messageLabel.setBounds (14, hb + 6, juce::jmax (W - 28, 0),
                                juce::jmax (juce::jmin (H - hb, juce::jmax (H - 100, 0)) - 12, 0));

        const auto y = H - 54;
        // Two 128 px buttons with a 20 px gap make 276: at W = 480 they start at 102 and 250, and
        // a lone button starts at 176.
        const auto x0 = cancelButton.isVisible() ? (W - 276) / 2 : (W - 128) / 2;
        confirmButton.setBounds (x0, y, 128, 32);

        if (cancelButton.isVisible())
            cancelButton.setBounds (x0 + 148, y, 128, 32);
    }

    //==============================================================================
    void Factory::showConfirm (DrovasMirelluxAudioProcessorEditor* editor,
                               const juce::String& title,
                               const juce::String& message,
                               const juce::String& confirmText,
                               const juce::String& cancelText,
                               std::function<void (int)> onResult)
    {
        // Components are built on the message thread only.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;

        auto content = std::make_unique<ConfirmContent> (title, message, confirmText, cancelText);

        auto setup = [] (VyrModalContent* body, juce::Component* host, CloseFunction close)
        {
            auto* confirm = dynamic_cast<ConfirmContent*> (body);

            if (confirm == nullptr || host == nullptr)
                return;

            confirm->confirmButton.onClick = [close] { close (confirmed); };
            confirm->cancelButton.onClick = [close] { close (cancelled); };
            // The look belongs to the content, so the host has to drop it before the content is
            // destroyed; its destructor does so.
            host->setLookAndFeel (&confirm->dialogLook);
        };

        // An empty onResult is allowed: the dialog closes all the same, only nobody is told.
        auto deliver = [onResult = std::move (onResult)] (VyrModalContent*, int result)
        {
            if (onResult != nullptr)
                onResult (result);
        };

        showOwnedModal (editor, std::move (content), std::move (setup), std::move (deliver));
    }
} // namespace VyrDialog
