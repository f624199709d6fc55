/*
 * Draws the card, text fields and header of a dialog body and lays out its wrapping message text.
 * The set-up helpers attach labels and buttons to the card, and the header layout then measures
 * the brand caption to find where the title starts. Message text goes from a label through
 * makeAttributedText and layoutWrappedText into a TextLayout, both when ModalMessageLabel displays
 * it and when getTextHeightForWidth measures it, so both break lines alike. ModalMessageLabel
 * caches its layout, which holds font and colour as well as text, so a change to one of them needs
 * a new layout before the repaint.
 */
#include "toolkit/dialog/ModalContent.h"

#include "toolkit/widgets/CardPainter.h"

namespace VyrDialog
{
    LookAndFeel::LookAndFeel()
    {
        setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff4c4c4c));
    }

    void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 12.0f);
    }

    void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        // Passing true counts child components too, so the ring also shows while something inside
        // the editor holds the focus.
        if (! editor.hasKeyboardFocus (true))
            return;

        juce::Path outline;
        outline.addRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 12.0f, 12.0f,
                                     true, true, true, true);
        g.setColour (juce::Colours::white);
        g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // This empty override and the next suppress what the base look would draw, so a window with
    // this look gets neither border nor title bar.
    void LookAndFeel::drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                                 juce::ResizableWindow&)
    {
    }

    void LookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int,
                                                  const juce::Image*, bool)
    {
    }

    //==============================================================================
    VyrModalContent::VyrModalContent()
    {
        // JUCE skips painting what lies behind an opaque component, so any pixel the card leaves
        // uncovered or translucent would show stale content.
        setOpaque (false);
    }

    void VyrModalContent::paint (juce::Graphics& g)
    {
        drawShadowedCard (g, CardStyle::panel(), getLocalBounds().toFloat());
    }

    //==============================================================================
    void setUpHeaderLabels (juce::Component& card, juce::Label& brand, juce::Label& title, const juce::String& titleText)
    {
        // The card refers to the labels without owning them; ownership stays with the caller.
        const auto setUp = [&card] (juce::Label& label, const juce::String& text, const juce::Font& font)
        {
            card.addAndMakeVisible (label);
            label.setText (text, juce::dontSendNotification);
            label.setFont (font);
            label.setColour (juce::Label::textColourId, juce::Colour (0xfff2f0e9));
            label.setJustificationType (juce::Justification::centredLeft);
        };

        setUp (brand, juce::String (brandCaption), montserratBoldFont (16.0f));
        setUp (title, titleText, montserratFont (16.0f));
    }

    void layOutHeaderLabels (juce::Label& brand, juce::Label& title, int width, int bandHeight)
    {
        const auto lh = juce::jmax (bandHeight - 12, 0);
        const auto aw = juce::jmax (width - 24, 0);
        // Has to measure with the font that setUpHeaderLabels gives the brand, or the caption is
        // cut or followed by a gap. The extra 10 pixels match a Label's default border of 5 on
        // both sides. With width 400 and a 70-pixel caption, aw is 376, bw is 80 and the title
        // runs from 92 to 388, 12 short of the card's edge. On a narrow card the caption takes
        // what there is and the title shrinks to zero.
        const auto bw = juce::jmin (aw, vyrDSP::ui::getStringWidth (brand.getText(), montserratBoldFont (16.0f)) + 10);

        brand.setBounds (12, 6, bw, lh);
        title.setBounds (12 + bw, 6, aw - bw, lh);
    }

    void setUpDialogButton (juce::Component& card, BarButton& button, const juce::String& caption)
    {
        card.addAndMakeVisible (button);
        button.setButtonText (caption);
        button.forceLightText = true;
        button.filled = true;
        button.accentHover = true;
        button.showsKeyboardFocus = true;
    }

    //==============================================================================
    VyrDialogTextEditor::VyrDialogTextEditor()
        : juce::TextEditor (juce::String())
    {
    }

    void VyrDialogTextEditor::returnPressed()
    {
        // A callback that is set replaces the base handling altogether, so TextEditor's own Return
        // notification is not sent then.
        if (onReturnPressed != nullptr)
            onReturnPressed();
        else
            juce::TextEditor::returnPressed();
    }
} // namespace VyrDialog

namespace vyrDSP::ui
{
    namespace
    {
        // Below 16 pixels the message gets a one-pixel line; otherwise the scrollbar's 14 are kept free.
        float messageWidthFor (int width)
        {
            // At 16 pixels the subtraction still leaves 2; from 14 down it would give a zero or
            // negative line width.
            return width < 16 ? 1.0f : (float) (width - 14);
        }

        // Breaks a word into pieces of at most maxWidth (each piece at least one character).
        juce::String splitLongWord (const juce::String& word, const juce::Font& font, float maxWidth)
        {
            // Fills the pieces greedily: with characters 10 pixels wide and a maxWidth of 30,
            // "abcdefg" becomes "abc", "def" and "g" on three lines.
            juce::String result, piece;

            for (auto p = word.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                const auto candidate = piece + juce::String::charToString (c);

                // Without the isNotEmpty test, a first character wider than maxWidth would put an
                // empty line in front of itself.
                if (piece.isNotEmpty() && font.getStringWidthFloat (candidate) > maxWidth)
                {
                    result << piece << '\n';
                    piece = juce::String::charToString (c);
                }
                else
                {
                    piece = candidate;
                }
            }

            return result + piece;
        }

        // The text with a line break inside every word that is wider than the line.
        juce::String breakOverlongWords (const juce::String& text, const juce::Font& font, float maxWidth)
        {
            juce::String result, word;

            const auto flush = [&]
            {
                if (word.isEmpty())
                    return;

                result << (font.getStringWidthFloat (word) > maxWidth ? splitLongWord (word, font, maxWidth) : word);
                word.clear();
            };

            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                if (juce::CharacterFunctions::isWhitespace (c))
                {
                    flush();
                    // Whitespace is copied through unchanged, so line breaks and double spaces in
                    // the message survive.
                    result << juce::String::charToString (c);
                }
                else
                {
                    word << juce::String::charToString (c);
                }
            }

            // The last word has no whitespace after it to trigger the flush.
            flush();
            return result;
        }
    } // namespace

    juce::AttributedString makeAttributedText (const juce::Label& label)
    {
        juce::AttributedString text;
        text.setJustification (juce::Justification::centred);
        text.setWordWrap (juce::AttributedString::byChar);
        text.append (label.getText(), label.getFont(), label.findColour (juce::Label::textColourId));
        return text;
    }

    void layoutWrappedText (juce::TextLayout& layout, const juce::AttributedString& text, float maxWidth)
    {
        // Inserted line breaks shift the character ranges of the attributes, so the string is
        // rebuilt run by run, with its overall settings copied first, instead of being edited in
        // place.
        juce::AttributedString wrapped;
        wrapped.setJustification (text.getJustification());
        wrapped.setWordWrap (text.getWordWrap());
        wrapped.setReadingDirection (text.getReadingDirection());
        wrapped.setLineSpacing (text.getLineSpacing());

        const auto& source = text.getText();

        for (int i = 0; i < text.getNumAttributes(); ++i)
        {
            const auto& attribute = text.getAttribute (i);
            const auto part = source.substring (attribute.range.getStart(), attribute.range.getEnd());
            const auto shown = text.getWordWrap() == juce::AttributedString::none
                                   ? part
                                   : breakOverlongWords (part, attribute.font, maxWidth);
            wrapped.append (shown, attribute.font, attribute.colour);
        }

        layout.createLayout (wrapped, maxWidth);
    }

    int getStringWidth (const juce::String& text, const FontOptions& font)
    {
        juce::AttributedString line;
        line.setWordWrap (juce::AttributedString::none);
        line.append (text, font.toFont());

        juce::TextLayout layout;
        // The huge width keeps the line limit from affecting the measurement. Rounding up avoids
        // cutting the last glyph: 70.2 becomes 71.
        layout.createLayout (line, 1.0e10f);
        return (int) std::ceil (layout.getWidth());
    }

    //==============================================================================
    ModalMessageLabel::ModalMessageLabel()
        : juce::Label (juce::String(), juce::String())
    {
        setMinimumHorizontalScale (1.0f);
        setEditable (false, false, false);

        // Starts hidden; resized() shows it once the text proves too tall.
        addChildComponent (scrollBar);
        scrollBar.setAutoHide (true);
        scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
        scrollBar.setSingleStepSize (20.0);
        scrollBar.addListener (this);
    }

    ModalMessageLabel::~ModalMessageLabel()
    {
        scrollBar.removeListener (this);
    }

    void ModalMessageLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
    {
        // Dropped while the text fits: the dialog underneath has nothing to scroll either.
        if (! scrollBar.isVisible())
            return;

        const auto step = wheel.isSmooth ? 512.0 : 140.0;
        // Scrolling up gives a positive deltaY and so a smaller start: 0.25 on a stepped wheel
        // moves the view by 35 pixels. ScrollBar keeps the start within its limits, and the
        // repaint follows from scrollBarMoved.
        scrollBar.setCurrentRangeStart (scrollBar.getCurrentRangeStart() - (double) wheel.deltaY * step,
                                        juce::sendNotificationAsync);
    }

    void ModalMessageLabel::paint (juce::Graphics& g)
    {
        const auto w = getWidth(), h = getHeight();

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, juce::jmax (w - 14, 0), h);

        // Text that fits is centred: 40 pixels of text in a height of 100 start at 30. Otherwise
        // the scroll offset moves the text up.
        const auto y = scrollBar.isVisible() ? (float) -scrollBar.getCurrentRangeStart()
                                             : juce::jmax (((float) h - layout.getHeight()) * 0.5f, 0.0f);
        layout.draw (g, { 0.0f, y, (float) juce::jmax (w - 14, 1), layout.getHeight() });
    }

    void ModalMessageLabel::resized()
    {
        const auto w = getWidth(), h = getHeight();

        // The layout comes first because its height sets the scroll range below.
        layoutWrappedText (layout, makeAttributedText (*this), messageWidthFor (w));

        scrollBar.setBounds (w - 10, 0, 10, h);

        const auto needed = (double) layout.getHeight() + 4.0;
        scrollBar.setRangeLimits (0.0, juce::jmax (needed, (double) h));
        // Keeps the old scroll position where the new limits allow it. With 150 pixels of text in
        // a height of 100 the limit is 154, so the start can be at most 54; once the text fits,
        // the start returns to 0.
        scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), (double) h);
        scrollBar.setVisible (needed > (double) h);
    }

    void ModalMessageLabel::colourChanged()
    {
        // The colour is stored in the layout, so a repaint alone would show the old one.
        refreshLayout();
    }

    void ModalMessageLabel::refreshLayout()
    {
        // Called directly because JUCE calls resized() by itself only when the size changes.
        resized();
        repaint();
    }

    void ModalMessageLabel::textWasChanged()
    {
        // Rewinds before the new layout, since resized() would otherwise carry the old text's
        // scroll position over.
        scrollBar.setCurrentRange (0.0, scrollBar.getCurrentRangeSize());
        refreshLayout();
    }

    void ModalMessageLabel::scrollBarMoved (juce::ScrollBar*, double)
    {
        repaint();
    }

    int ModalMessageLabel::getTextHeightForWidth (const juce::Label& label, int width)
    {
        juce::TextLayout measured;
        layoutWrappedText (measured, makeAttributedText (label), messageWidthFor (width));
        // The extra 4 pixels match the allowance in resized(), so a label given this height does
        // not scroll: text 57.2 high yields 62 here, while resized() needs 61.2.
        return (int) std::ceil (measured.getHeight()) + 4;
    }
} // namespace vyrDSP::ui
