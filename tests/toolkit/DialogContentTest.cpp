// Dialog bodies on their own: the message label, the confirm and name cards and the
// dialog look. The hosts and the open/close protocol are tested with the editor.
#include "ToolkitTestSupport.h"
#include "toolkit/dialog/VyrDialog.h"

#include <gtest/gtest.h>

using vyrDSP::ui::ModalMessageLabel;

namespace
{
    // Eighty letters without a space, so a line break can only fall inside the word.
    const juce::String longWord = juce::String::repeatedString ("W", 80);

    // The argument counts words, not characters: 3 gives "preset0 preset1 preset2". Different
    // counts give different texts, which the scroll reset check relies on.
    juce::String wordsOfLength (int count)
    {
        juce::StringArray words;
        for (int i = 0; i < count; ++i)
            words.add ("preset" + juce::String (i));
        return words.joinIntoString (" ");
    }

    // The bounds come last, when font and text are already set, so the layout the tests look at is
    // the one made for the final size.
    void setUpMessage (ModalMessageLabel& label, const juce::String& text, int w, int h)
    {
        label.setFont (montserratFont (16.0f));
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setText (text, juce::dontSendNotification);
        label.setBounds (0, 0, w, h);
    }

    // Bounds of the pixels a component paints with more than a little alpha.
    juce::Rectangle<int> paintedArea (juce::Component& c)
    {
        // The snapshot covers only the local bounds, so its right edge is the largest value
        // getRight() can reach. The tests therefore compare with the narrower text area, such as
        // 200 - 14, and not with the label's width.
        auto image = c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
        // Stays empty when no pixel passes the threshold of 0x40 (64 of 255), so faint antialiased
        // edges do not widen the area.
        juce::Rectangle<int> area;
        bool any = false;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0x40)
                {
                    const juce::Rectangle<int> px (x, y, 1, 1);
                    area = any ? area.getUnion (px) : px;
                    any = true;
                }

        return area;
    }

    juce::MouseWheelDetails wheel (float deltaY, bool smooth)
    {
        // The braces zero the fields not set below, so there is no horizontal movement. In these
        // tests a negative deltaY moves towards the end of the text.
        juce::MouseWheelDetails d {};
        d.deltaY = deltaY;
        d.isSmooth = smooth;
        return d;
    }

    // Builds an event with the component as both target and origin, at position 0, 0, so a handler
    // can be called directly without a window or a real mouse.
    juce::MouseEvent eventOn (juce::Component& c)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                                 {}, juce::Time::getCurrentTime(), 1, false);
    }
} // namespace

TEST (ModalMessageLabel, ShortMessageIsCentredBothWaysWithoutScrollbar)
{
    ModalMessageLabel label;
    setUpMessage (label, "Delete this preset?", 300, 120);

    EXPECT_FALSE (label.getScrollBar().isVisible());

    const auto area = paintedArea (label);
    ASSERT_FALSE (area.isEmpty());
    // The right 14 pixels stay free of text even while the scrollbar is hidden, so the centre is
    // (300 - 14) / 2 = 143. The tolerance of 3 is small enough to tell this from 150, the middle
    // of the whole label.
    EXPECT_NEAR (area.getCentreX(), (300 - 14) / 2, 3);
    EXPECT_NEAR (area.getCentreY(), 60, 4);
    EXPECT_LE (area.getRight(), 300 - 14);
}

TEST (ModalMessageLabel, LongMessageStartsAtTopAndWheelScrollsWithinRange)
{
    ModalMessageLabel label;
    setUpMessage (label, wordsOfLength (120), 300, 100);

    auto& bar = label.getScrollBar();
    ASSERT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (290, 0, 10, 100));
    EXPECT_EQ (bar.getCurrentRangeStart(), 0.0);

    // The range ends at the text height plus 4 and the visible part is 100 pixels high, so the
    // furthest start is the maximum less 100.
    const auto limit = bar.getMaximumRangeLimit() - 100.0;
    EXPECT_NEAR (bar.getMaximumRangeLimit(), label.getLayout().getHeight() + 4.0, 0.01);

    // A stepped wheel moves 140 pixels per unit of deltaY: 0.5 x 140 = 70.
    label.mouseWheelMove (eventOn (label), wheel (-0.5f, false));
    EXPECT_NEAR (bar.getCurrentRangeStart(), 70.0, 0.001);

    // A smooth wheel moves 512 pixels per unit: 0.1 x 512 = 51.2, added to the 70 already
    // scrolled. The jmin covers a text too short to take the whole step.
    label.mouseWheelMove (eventOn (label), wheel (-0.1f, true));
    EXPECT_NEAR (bar.getCurrentRangeStart(), juce::jmin (70.0 + 51.2, limit), 0.01);

    // A hundred units would be 14000 pixels, far past the end, so the start must stop at the
    // limit. The opposite move below must stop at 0.
    label.mouseWheelMove (eventOn (label), wheel (-100.0f, false));
    EXPECT_NEAR (bar.getCurrentRangeStart(), limit, 0.001);

    label.mouseWheelMove (eventOn (label), wheel (100.0f, true));
    EXPECT_EQ (bar.getCurrentRangeStart(), 0.0);

    // A scrolled message returns to the top when its text changes.
    label.mouseWheelMove (eventOn (label), wheel (-1.0f, false));
    EXPECT_GT (bar.getCurrentRangeStart(), 0.0);
    // One word more than before, so the text really changes.
    label.setText (wordsOfLength (121), juce::dontSendNotification);
    EXPECT_EQ (bar.getCurrentRangeStart(), 0.0);
}

TEST (ModalMessageLabel, WheelOverFittingMessageIsDropped)
{
    juce::Component parent;
    struct WheelCounter : juce::MouseListener
    {
        int count = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++count; }
    } counter;

    ModalMessageLabel label;
    parent.addAndMakeVisible (label);
    parent.addMouseListener (&counter, false);
    setUpMessage (label, "Short", 300, 100);

    label.mouseWheelMove (eventOn (label), wheel (-1.0f, false));
    EXPECT_EQ (label.getScrollBar().getCurrentRangeStart(), 0.0);
    EXPECT_EQ (counter.count, 0);
    // The parent is declared before the counter and outlives it, so the listener is removed before
    // the counter is destroyed.
    parent.removeMouseListener (&counter);
}

TEST (ModalMessageLabel, WordLongerThanTheLineWrapsInsideTheLabel)
{
    ModalMessageLabel label;
    setUpMessage (label, "Name " + longWord + " is too long", 200, 400);

    const auto& layout = label.getLayout();
    // With the word kept whole there would be three lines at most: "Name", the word and "is too
    // long". Four or more show that the word itself was split.
    EXPECT_GE (layout.getNumLines(), 4);
    // The text area is 200 - 14 = 186 pixels wide; the extra half pixel allows for rounding in the
    // measured width.
    EXPECT_LE (layout.getWidth(), 200.0f - 14.0f + 0.5f);

    const auto area = paintedArea (label);
    EXPECT_GE (area.getX(), 0);
    EXPECT_LE (area.getRight(), 200 - 14);
}

TEST (ModalMessageLabel, TextHeightBelowSixteenPixelsMeasuresOnePixelLines)
{
    juce::Label label;
    label.setFont (montserratFont (16.0f));
    label.setText ("Ab cd", juce::dontSendNotification);

    // A width of 15 leaves one pixel for text after the 14 kept free at the right. Narrower
    // widths, even negative ones, must measure the same, so the text width never drops below 1.
    const auto narrow = ModalMessageLabel::getTextHeightForWidth (label, 1 + 14);
    for (int width : { 15, 8, 0, -20 })
        EXPECT_EQ (ModalMessageLabel::getTextHeightForWidth (label, width), narrow) << width;

    const auto wide = ModalMessageLabel::getTextHeightForWidth (label, 400);
    // One-pixel lines hold about one letter each, so the four letters of "Ab cd" need more than
    // three times the height of a single line. The 4 taken off is the fixed extra in the measured
    // height.
    EXPECT_GT (narrow, 3 * (wide - 4));

    juce::TextLayout oneLine;
    // Laying out at 400 instead of 400 - 14 makes no difference here, because the short text fits
    // on one line either way and only its height is compared.
    vyrDSP::ui::layoutWrappedText (oneLine, vyrDSP::ui::makeAttributedText (label), 400.0f);
    EXPECT_EQ (wide, (int) std::ceil (oneLine.getHeight()) + 4);
}

TEST (ModalMessageLabel, StringWidthIsOneUnwrappedLine)
{
    const auto font = montserratBoldFont (16.0f);
    const auto brand = vyrDSP::ui::getStringWidth ("vyrDSP  |", font);
    // The width is rounded up to whole pixels, so a component given this width has room for the
    // full text.
    EXPECT_EQ (brand, (int) std::ceil (font.toFont().getStringWidthFloat ("vyrDSP  |")));
    // Forty words run far beyond 1000 pixels on one line, while a wrapped measurement would stay
    // near the wrap width.
    EXPECT_GT (vyrDSP::ui::getStringWidth (wordsOfLength (40), font), 1000);
}

//==============================================================================
struct ConfirmSizeCase
{
    int messageHeight; // text height of the message at 452 pixels
    int expectedHeight;
};

TEST (ConfirmContent, HeightFollowsTheMessage)
{
    // A message of n one-line paragraphs; the size rule is checked against the height the
    // label itself measures, across the three bands.
    for (int lines : { 0, 1, 2, 3, 5, 8, 12, 20 })
    {
        // With 0 lines the message is empty, which tests the minimum card.
        juce::StringArray paragraphs;
        for (int i = 0; i < lines; ++i)
            paragraphs.add ("Line " + juce::String (i));

        VyrDialog::ConfirmContent content ("Delete Preset", paragraphs.joinIntoString ("\n"), "Delete", "Cancel");
        // 452 is the label's width inside the card: 480 less 14 at each side.
        const auto h = ModalMessageLabel::getTextHeightForWidth (content.messageLabel, 452);
        // The card is the text height plus 112, held between 180 and 360. The bands meet without a
        // jump: 68 + 112 = 180 and 248 + 112 = 360.
        const auto expected = h < 68 ? 180 : (h < 248 ? h + 112 : 360);

        EXPECT_EQ (content.getWidth(), 480) << lines;
        EXPECT_EQ (content.getHeight(), expected) << lines << " lines, text " << h;
        // The 112 pixels around the message are 46 above it and 66 below, so the smallest card
        // leaves 180 - 112 = 68 for the text.
        EXPECT_EQ (content.messageLabel.getBounds(), juce::Rectangle<int> (14, 46, 452, content.getHeight() - 112));
        if (h < 248)
        {
            EXPECT_FALSE (content.messageLabel.getScrollBar().isVisible()) << lines;
        }
        // Heights of 248 and 249 are checked by neither branch, since there the text just fills
        // the label of 248 or passes it by a pixel.
        if (h > 249)
        {
            EXPECT_TRUE (content.messageLabel.getScrollBar().isVisible()) << lines;
        }
    }
}

TEST (ConfirmContent, CaptionsAndButtonPlaces)
{
    VyrDialog::ConfirmContent twoButtons ("Delete Preset", "Delete \"Bass Grind\"?\nThis cannot be undone.",
                                          "Delete", "Cancel");
    EXPECT_EQ (twoButtons.getBounds().getWidth(), 480);
    EXPECT_EQ (twoButtons.getHeight(), 180);
    // Captions are shown in capitals whatever the caller passes.
    EXPECT_EQ (twoButtons.confirmButton.getButtonText(), "DELETE");
    EXPECT_EQ (twoButtons.cancelButton.getButtonText(), "CANCEL");
    EXPECT_EQ (twoButtons.brandLabel.getText(), "vyrDSP  |");
    EXPECT_EQ (twoButtons.titleLabel.getText(), "Delete Preset");
    EXPECT_EQ (twoButtons.brandLabel.getBounds().getPosition(), juce::Point<int> (12, 6));
    EXPECT_EQ (twoButtons.brandLabel.getHeight(), 28);
    // The title starts where the brand text ends and runs to 12 pixels before the card's right
    // edge: 480 - 12 = 468.
    EXPECT_EQ (twoButtons.titleLabel.getX(), twoButtons.brandLabel.getRight());
    EXPECT_EQ (twoButtons.titleLabel.getRight(), 468);
    // Two buttons of 128 with a gap of 20 take 276 pixels, so the first starts at (480 - 276) / 2
    // = 102 and the second at 102 + 128 + 20 = 250. Both sit 54 pixels above the card's bottom.
    EXPECT_EQ (twoButtons.confirmButton.getBounds(), juce::Rectangle<int> (102, 126, 128, 32));
    EXPECT_EQ (twoButtons.cancelButton.getBounds(), juce::Rectangle<int> (250, 126, 128, 32));
    EXPECT_TRUE (twoButtons.confirmButton.filled && twoButtons.confirmButton.accentHover
                 && twoButtons.confirmButton.forceLightText);

    // An empty confirm caption falls back to OK, and an empty cancel caption hides that button.
    // The one left is centred: (480 - 128) / 2 = 176.
    VyrDialog::ConfirmContent notice ("Preset not loaded", "", "", "");
    EXPECT_EQ (notice.getHeight(), 180);
    EXPECT_EQ (notice.confirmButton.getButtonText(), "OK");
    EXPECT_FALSE (notice.cancelButton.isVisible());
    EXPECT_EQ (notice.confirmButton.getBounds(), juce::Rectangle<int> (176, 126, 128, 32));

    VyrDialog::ConfirmContent okOnly ("Save Failed", "Could not write the file.", "ok", "");
    EXPECT_EQ (okOnly.confirmButton.getButtonText(), "OK");
    // The component name keeps the caption as it was passed; only the shown text is in capitals.
    EXPECT_EQ (okOnly.confirmButton.getName(), "ok");
}

TEST (ConfirmContent, VeryLongMessageScrollsInsideTheMaximumCard)
{
    VyrDialog::ConfirmContent content ("Save Failed", wordsOfLength (300), "OK", "");
    EXPECT_EQ (content.getHeight(), 360);
    // At the maximum card height the label gets 360 - 112 = 248 pixels, and the rest of the text
    // is reached by scrolling.
    EXPECT_EQ (content.messageLabel.getHeight(), 248);
    EXPECT_TRUE (content.messageLabel.getScrollBar().isVisible());
}

//==============================================================================
TEST (PresetNameContent, LayoutOfTheSaveCard)
{
    VyrDialog::PresetNameContent content ("Save Preset", "Name your preset", "My Tone");

    EXPECT_EQ (content.getBounds().getWidth(), 480);
    EXPECT_EQ (content.getHeight(), 192);
    EXPECT_EQ (content.brandLabel.getBounds().getY(), 6);
    EXPECT_EQ (content.brandLabel.getHeight(), 36);
    EXPECT_EQ (content.messageLabel.getBounds(), juce::Rectangle<int> (12, 65, 456, 24));
    // The field starts 6 pixels below the prompt: 65 + 24 + 6 = 95. It is inset 24 at each side,
    // which leaves 480 - 48 = 432.
    EXPECT_EQ (content.textEditor.getBounds(), juce::Rectangle<int> (24, 95, 432, 32));
    // The buttons keep the confirm card's columns and its 54 pixels from the bottom: 192 - 54 =
    // 138.
    EXPECT_EQ (content.confirmButton.getBounds(), juce::Rectangle<int> (102, 138, 128, 32));
    EXPECT_EQ (content.cancelButton.getBounds(), juce::Rectangle<int> (250, 138, 128, 32));
    EXPECT_EQ (content.confirmButton.getButtonText(), "SAVE");
    EXPECT_EQ (content.cancelButton.getButtonText(), "CANCEL");
    EXPECT_EQ (content.messageLabel.getFont().getHeight(), 15.0f);
    EXPECT_EQ (content.textEditor.getText(), "My Tone");
    EXPECT_FALSE (content.textEditor.isMultiLine());
}

TEST (PresetNameContent, TallPromptIsCutTo36PixelsAndScrolls)
{
    VyrDialog::PresetNameContent content ("Save Preset", wordsOfLength (30), "");
    EXPECT_EQ (content.messageLabel.getHeight(), 36);
    EXPECT_TRUE (content.messageLabel.getScrollBar().isVisible());
    EXPECT_EQ (content.textEditor.getText(), "");
}

TEST (TextInputContent, GeneralLayout)
{
    VyrDialog::TextInputContent content ("Rename", "New name", "x");
    EXPECT_EQ (content.getWidth(), 480);
    EXPECT_EQ (content.getHeight(), 384);
    EXPECT_EQ (content.messageLabel.getBounds(), juce::Rectangle<int> (12, 54, 456, 28));
    EXPECT_EQ (content.textEditor.getBounds(), juce::Rectangle<int> (24, 88, 432, 32));
    // Same rule on the taller card: 384 - 54 = 330.
    EXPECT_EQ (content.confirmButton.getBounds(), juce::Rectangle<int> (102, 330, 128, 32));

    // Return in the field runs onSubmit, and nothing when it is not set.
    int submits = 0;
    content.textEditor.returnPressed();
    content.onSubmit = [&] { ++submits; };
    content.textEditor.returnPressed();
    EXPECT_EQ (submits, 1);
}

//==============================================================================
TEST (DialogLook, FieldOutlineOnlyWhileFocused)
{
    juce::Component window;
    window.setSize (300, 100);
    VyrDialog::PresetNameContent content ("Save Preset", "Name", "abc");
    // The field is moved out of its card into this window below, so the window must carry the
    // dialog look for the field to inherit it.
    window.setLookAndFeel (&content.dialogLook);

    // A second component that can take the focus, so the field can be drawn both without and with
    // it.
    juce::TextButton other;
    window.addAndMakeVisible (other);
    other.setBounds (0, 0, 10, 10);
    auto& field = content.textEditor;
    window.addAndMakeVisible (field);
    field.setBounds (20, 20, 200, 40);

    // Keyboard focus needs a real window on the desktop, and the pump below gives the window
    // system time to activate it.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    window.toFront (true);
    testing_support::pumpMessages (50);

    const auto outlinePixel = [&]
    {
        // Middle of the top edge: the outline is white, the field's fill is FF2D2D2D.
        auto image = field.createComponentSnapshot (field.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (100, 0);
    };

    other.grabKeyboardFocus();
    testing_support::pumpMessages (20);
    ASSERT_FALSE (field.hasKeyboardFocus (true));
    // The fill's brightness is 0x2D / 255, about 0.18, well below the 0.5 that separates it from
    // the white outline.
    EXPECT_LT (outlinePixel().getBrightness(), 0.5f);

    field.grabKeyboardFocus();
    testing_support::pumpMessages (20);
    ASSERT_TRUE (field.hasKeyboardFocus (true));
    EXPECT_EQ (outlinePixel().getARGB(), 0xffffffffu);

    window.removeChildComponent (&field);
    window.removeFromDesktop();
    // The look belongs to content, which is destroyed before window, so the window must let go of
    // it first.
    window.setLookAndFeel (nullptr);
}
