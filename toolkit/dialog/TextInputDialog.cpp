/*
 * Builds a dialog card that asks for a line of text, and a smaller variant of it for naming a
 * preset. The cards own their controls and layout but do not decide how they are closed: a setup
 * step given to the modal host ties the buttons and the Return key to the host's close function.
 * At the close, a deliver step reads the field from the card and hands the result and the text to
 * the caller. Both cards share the header layout and divide the space below it in their own
 * resized().
 */
#include "toolkit/dialog/TextInputDialog.h"

#include "toolkit/dialog/ConfirmDialog.h"
#include "toolkit/dialog/DialogHost.h"

namespace VyrDialog
{
    // Creates the controls without any close behaviour. The confirm button gets an empty caption
    // here, which PresetNameContent replaces with its own.
    TextInputContent::TextInputContent (const juce::String& title, const juce::String& message,
                                        const juce::String& initialText)
        : confirmButton (juce::String(), montserratFont (16.0f))
        , cancelButton (juce::String(), montserratFont (16.0f))
    {
        setUpHeaderLabels (*this, brandLabel, titleLabel, title);

        addAndMakeVisible (messageLabel);
        messageLabel.setText (message, juce::dontSendNotification);
        messageLabel.setFont (montserratFont (16.0f));
        messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        messageLabel.setJustificationType (juce::Justification::centred);

        addAndMakeVisible (textEditor);
        textEditor.setMultiLine (false, false);
        textEditor.setReturnKeyStartsNewLine (false);
        textEditor.setFont (montserratFont (16.0f));
        textEditor.setText (initialText, true);
        textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff2d2d2d));
        textEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        textEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        textEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        textEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x42d368ac));
        textEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
        textEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffd368ac));
        textEditor.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        textEditor.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff383838));
        textEditor.setJustification (juce::Justification::centred);

        // The text keeps clear of the field's rounded ends (12-pixel corners): the view is
        // clipped 12 pixels in from each end, and the text starts 2 pixels further in.
        textEditor.setBorder ({ 1, 12, 1, 12 });
        textEditor.setIndents (2, textEditor.getTopIndent());

        setUpDialogButton (*this, confirmButton, {});
        setUpDialogButton (*this, cancelButton, "CANCEL");

        // The callback is looked up at each press, not now, because onSubmit is still empty during
        // construction and is filled in later by whoever shows the card.
        textEditor.onReturnPressed = [this]
        {
            if (onSubmit != nullptr)
                onSubmit();
        };

        // Comes last because setting the size runs resized(), which measures the prompt and places
        // controls that must already be set up. During this constructor that is the base version,
        // even for a derived card.
        setSize (480, 384);
    }

    // The band is 48 pixels high, or the whole card if that is shorter, so the returned offset
    // never lies below the card's bottom edge.
    int TextInputContent::layOutHeader()
    {
        const auto hb = juce::jmin (getHeight(), 48);
        layOutHeaderLabels (brandLabel, titleLabel, getWidth(), hb);
        return hb;
    }

    void TextInputContent::resized()
    {
        const auto W = getWidth(), H = getHeight();
        const auto hb = layOutHeader();
        const auto aw = juce::jmax (W - 24, 0);

        const auto h = vyrDSP::ui::ModalMessageLabel::getTextHeightForWidth (messageLabel, W - 24);
        // Height of the prompt block, from the wrapped text height plus 12 pixels of margin, kept
        // between 40 and 80. A text height of 20 gives 40, 50 gives 62, and 100 gives 80.
        const auto block = h < 28 ? 40 : (h < 68 ? h + 12 : 80);
        const auto m = juce::jmin (H - hb, block);

        messageLabel.setBounds (12, hb + 6, aw, juce::jmax (m - 12, 0));
        // The field starts right under the prompt block. It is 32 pixels high, or less when the
        // card has less room left, and never negative.
        textEditor.setBounds (24, hb + m, juce::jmax (W - 48, 0), juce::jmax (juce::jmin (H - hb - m, 32), 0));

        // 276 is two 128-pixel buttons and the 20-pixel gap between them. On a 480-pixel card they
        // start at 102 and 250.
        const auto x0 = (W - 276) / 2;
        confirmButton.setBounds (x0, H - 54, 128, 32);
        cancelButton.setBounds (x0 + 148, H - 54, 128, 32);
    }

    //==============================================================================
    PresetNameContent::PresetNameContent (const juce::String& title, const juce::String& message,
                                          const juce::String& initialText)
        : TextInputContent (title, message, initialText)
    {
        // The base constructor left the card at 480 by 384, so this is a real size change and lays
        // the card out once. The prompt's font changes afterwards, which does not alter the size,
        // hence the explicit resized() at the end.
        setSize (480, 192);
        messageLabel.setFont (montserratFont (15.0f));
        messageLabel.refreshLayout();
        confirmButton.setButtonText ("SAVE");
        resized();
    }

    void PresetNameContent::resized()
    {
        const auto W = getWidth(), H = getHeight();
        const auto hb = layOutHeader();
        const auto aw = juce::jmax (W - 24, 0);

        const auto h = vyrDSP::ui::ModalMessageLabel::getTextHeightForWidth (messageLabel, W - 24);
        // The prompt gets at least 24 and at most 36 pixels, whatever its text measures.
        const auto ph = h < 24 ? 24 : juce::jmin (h, 36);
        const auto u = ph + 12;

        const auto y0 = H - 54;
        // Half of the space left between header and buttons once prompt block and field are taken
        // out. At 192 pixels high with a 24-pixel prompt: y0 is 138, the space is 90, u is 36, so
        // t is 11 and the field runs from 95 to 127.
        const auto t = juce::jmax ((juce::jmax (y0 - hb, 0) - u - 32) / 2, 0);

        messageLabel.setBounds (12, hb + t + 6, aw, ph);
        textEditor.setBounds (24, hb + t + u, juce::jmax (W - 48, 0), 32);

        confirmButton.setBounds ((W - 276) / 2, y0, 128, 32);
        cancelButton.setBounds ((W - 276) / 2 + 148, y0, 128, 32);
    }

    //==============================================================================
    void Factory::showPresetNameDialog (DrovasMirelluxAudioProcessorEditor* editor,
                                        const juce::String& title,
                                        const juce::String& message,
                                        const juce::String& initialText,
                                        std::function<void (int, const juce::String&)> onResult)
    {
        // Components are built on the message thread only.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;

        auto content = std::make_unique<PresetNameContent> (title, message, initialText);

        // Wires the card to its host. The close function is copied into each callback, so they go
        // on working after this setup has returned.
        auto setup = [] (VyrModalContent* body, juce::Component* host, CloseFunction close)
        {
            auto* nameContent = dynamic_cast<PresetNameContent*> (body);

            if (nameContent == nullptr || host == nullptr)
                return;

            nameContent->confirmButton.onClick = [close] { close (confirmed); };
            nameContent->cancelButton.onClick = [close] { close (cancelled); };
            host->setLookAndFeel (&nameContent->dialogLook);

            // Typing replaces the suggested name.
            auto& field = nameContent->textEditor;
            field.grabKeyboardFocus();
            // The selection is made after the text is in place and covers its whole length, so the
            // first typed character overwrites it.
            field.setCaretPosition (0);
            field.setHighlightedRegion ({ 0, field.getText().length() });

            nameContent->onSubmit = [close] { close (confirmed); };
        };

        // Runs for a cancelled dialog too and passes the field's text then as well, so the caller
        // must look at the result before using the text.
        auto deliver = [onResult = std::move (onResult)] (VyrModalContent* body, int result)
        {
            if (onResult == nullptr)
                return;

            // Read at the close, before the fade-out, so the caller gets exactly what was typed.
            auto* nameContent = dynamic_cast<PresetNameContent*> (body);
            onResult (result, nameContent != nullptr ? nameContent->textEditor.getText() : juce::String());
        };

        showOwnedModal (editor, std::move (content), std::move (setup), std::move (deliver));
    }
} // namespace VyrDialog
