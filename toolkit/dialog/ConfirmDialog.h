#pragma once

#include "toolkit/dialog/ModalContent.h"
#include "toolkit/widgets/BarButton.h"

namespace VyrDialog
{
    /*  The message dialog: brand and title, a message that scrolls when it is long, and a
        confirm button with an optional cancel button. Its height follows the message.
    */
    class ConfirmContent : public VyrModalContent
    {
    public:
        ConfirmContent (const juce::String& title, const juce::String& message,
                        const juce::String& confirmText, const juce::String& cancelText);

        void resized() override;
        void tick (juce::uint32) override {}

        static constexpr int standardWidth = 480;

        juce::Label brandLabel;
        juce::Label titleLabel;
        vyrDSP::ui::ModalMessageLabel messageLabel;
        BarButton confirmButton;
        BarButton cancelButton;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmContent)
    };
} // namespace VyrDialog
