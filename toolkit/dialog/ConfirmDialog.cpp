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

        void setUpHeaderLabel (juce::Component& parent, juce::Label& label, const juce::String& text,
                               const juce::Font& font)
        {
            parent.addAndMakeVisible (label);
            label.setText (text, juce::dontSendNotification);
            label.setFont (font);
            label.setColour (juce::Label::textColourId, juce::Colour (0xfff2f0e9));
            label.setJustificationType (juce::Justification::centredLeft);
        }

        void setUpDialogButton (juce::Component& parent, BarButton& button, const juce::String& caption)
        {
            parent.addAndMakeVisible (button);
            button.setButtonText (caption);
            button.forceLightText = true;
            button.filled = true;
            button.accentHover = true;
        }
    } // namespace

    ConfirmContent::ConfirmContent (const juce::String& title, const juce::String& message,
                                    const juce::String& confirmText, const juce::String& cancelText)
        : confirmButton (orDefault (confirmText, "OK"), montserratFont (16.0f))
        , cancelButton (orDefault (cancelText, "CANCEL"), montserratFont (16.0f))
    {
        setUpHeaderLabel (*this, brandLabel, juce::String (brandCaption), montserratBoldFont (16.0f));
        setUpHeaderLabel (*this, titleLabel, title, montserratFont (16.0f));

        addAndMakeVisible (messageLabel);
        messageLabel.setText (message, juce::dontSendNotification);
        messageLabel.setFont (montserratFont (16.0f));
        messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        messageLabel.setJustificationType (juce::Justification::centred);

        setUpDialogButton (*this, confirmButton, confirmText.isEmpty() ? juce::String ("OK") : confirmText.toUpperCase());
        setUpDialogButton (*this, cancelButton, cancelText.isEmpty() ? juce::String ("CANCEL") : cancelText.toUpperCase());

        if (cancelText.isEmpty())
            cancelButton.setVisible (false);

        // Short messages get the minimum card; long ones scroll inside the maximum.
        const auto h = vyrDSP::ui::ModalMessageLabel::getTextHeightForWidth (messageLabel, 452);
        setSize (standardWidth, h < 68 ? 180 : (h < 248 ? h + 112 : 360));
    }

    void ConfirmContent::resized()
    {
        const auto W = getWidth(), H = getHeight();

        const auto hb = juce::jmin (H, 40);
        const auto lh = juce::jmax (hb - 12, 0);
        const auto aw = juce::jmax (W - 24, 0);
        const auto bw = juce::jmin (aw, vyrDSP::ui::getStringWidth (brandLabel.getText(), montserratBoldFont (16.0f)) + 10);

        brandLabel.setBounds (12, 6, bw, lh);
        titleLabel.setBounds (12 + bw, 6, aw - bw, lh);

        messageLabel.setBounds (14, hb + 6, juce::jmax (W - 28, 0),
                                juce::jmax (juce::jmin (H - hb, juce::jmax (H - 100, 0)) - 12, 0));

        const auto y = H - 54;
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
            host->setLookAndFeel (&confirm->dialogLook);
        };

        auto deliver = [onResult = std::move (onResult)] (VyrModalContent*, int result)
        {
            if (onResult != nullptr)
                onResult (result);
        };

        showOwnedModal (editor, std::move (content), std::move (setup), std::move (deliver));
    }
} // namespace VyrDialog
