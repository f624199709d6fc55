#pragma once

#include "toolkit/dialog/ModalContent.h"
#include "toolkit/widgets/BarButton.h"

#include <functional>

namespace VyrDialog
{
    // A card that asks for one line of text: header, prompt, field, confirm and cancel.
    class TextInputContent : public VyrModalContent
    {
    public:
        TextInputContent (const juce::String& title, const juce::String& message, const juce::String& initialText);

        void resized() override;
        bool returnKeyConfirms() override { return true; }
        void tick (juce::uint32) override {}

        // Run when Return is pressed in the field.
        std::function<void()> onSubmit;

        juce::Label brandLabel;
        juce::Label titleLabel;
        vyrDSP::ui::ModalMessageLabel messageLabel;
        VyrDialogTextEditor textEditor;
        BarButton confirmButton;
        BarButton cancelButton;

    protected:
        // Places the brand and title in the header band; returns the band's height.
        int layOutHeader();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputContent)
    };

    // The save-preset card: smaller, prompt and field centred between header and buttons.
    class PresetNameContent : public TextInputContent
    {
    public:
        PresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText);

        void resized() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameContent)
    };
} // namespace VyrDialog
