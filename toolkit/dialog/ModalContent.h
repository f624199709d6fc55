#pragma once

#include "toolkit/widgets/BarButton.h"
#include "toolkit/widgets/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VyrDialog
{
    // The look every dialog host adopts from its content: rounded text fields with a focus
    // ring, and no window chrome.
    class LookAndFeel : public VyrGlobalLNF
    {
    public:
        LookAndFeel();

        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                        juce::ResizableWindow&) override;
        void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                         int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    };

    /*  Base of every dialog body: paints the card and answers the two questions the host
        asks. The host owns the content and adopts its dialogLook (the content never
        installs it on itself), so the host must drop that look before the content goes.
    */
    class VyrModalContent : public juce::Component
    {
    public:
        VyrModalContent();

        void paint (juce::Graphics&) override;

        // Whether Return reaching the host confirms the dialog.
        virtual bool returnKeyConfirms() { return true; }

        // Called by the host every 16 ms with the millisecond counter.
        virtual void tick (juce::uint32 nowMs) { juce::ignoreUnused (nowMs); }

        LookAndFeel dialogLook;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VyrModalContent)
    };

    // The caption before every dialog's title.
    inline constexpr const char* brandCaption = "vyrDSP  |";

    // The brand caption and the title in the header of a dialog card.
    void setUpHeaderLabels (juce::Component& card, juce::Label& brand, juce::Label& title, const juce::String& titleText);

    // Places both labels in a header band bandHeight high across a card width wide.
    void layOutHeaderLabels (juce::Label& brand, juce::Label& title, int width, int bandHeight);

    // A dialog's action button: light text on a filled bar, the accent on hover, a ring
    // while the keyboard focus is on it.
    void setUpDialogButton (juce::Component& card, BarButton& button, const juce::String& caption);

    // Single-line field whose Return can be taken over by the dialog.
    class VyrDialogTextEditor : public juce::TextEditor
    {
    public:
        VyrDialogTextEditor();

        void returnPressed() override;

        std::function<void()> onReturnPressed;
    };
} // namespace VyrDialog

namespace vyrDSP::ui
{
    // A label's text as one centred, wrapping run in the label's font and text colour.
    juce::AttributedString makeAttributedText (const juce::Label& label);

    /*  Lays text out within maxWidth. Words wrap as usual; a word wider than the line is
        split between characters (the Linux layout would let it run past the edge).
    */
    void layoutWrappedText (juce::TextLayout& layout, const juce::AttributedString& text, float maxWidth);

    // Width of the text on one line in that font, rounded up.
    int getStringWidth (const juce::String& text, const FontOptions& font);

    /*  Read-only message text that wraps, centres itself when it fits and scrolls with its
        own thin scrollbar when it does not. The right 14 pixels are kept for the bar.
    */
    class ModalMessageLabel : public juce::Label, private juce::ScrollBar::Listener
    {
    public:
        ModalMessageLabel();
        ~ModalMessageLabel() override;

        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void colourChanged() override;

        // Lays the text out again (Label::setFont has no hook of its own).
        void refreshLayout();

        // Height the label's text needs at that width, as the label lays it out.
        static int getTextHeightForWidth (const juce::Label& label, int width);

        juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
        const juce::TextLayout& getLayout() const noexcept { return layout; }

    protected:
        void textWasChanged() override;

    private:
        void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

        juce::TextLayout layout;
        juce::ScrollBar scrollBar { true };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalMessageLabel)
    };
} // namespace vyrDSP::ui
