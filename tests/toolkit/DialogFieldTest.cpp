// The preset-name field as it is drawn: a long name stays inside the rounded outline.
#include "ToolkitTestSupport.h"
#include "toolkit/dialog/VyrDialog.h"

#include <gtest/gtest.h>

namespace
{
    // Columns of the field that carry text: pixels far brighter than the field's dark fill.
    juce::Range<int> textColumns (juce::Component& field)
    {
        const auto image = field.createComponentSnapshot (field.getLocalBounds(), true, 1.0f);
        int first = -1, last = -1;

        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.45f)
                {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }

        return { first, last + 1 };
    }
} // namespace

TEST (PresetNameField, LongNamesStayInsideTheRoundedOutline)
{
    // The outline's corners are 12 pixels round: text must keep clear of them.
    constexpr int corner = 12;

    struct Case
    {
        juce::String name;
        bool caretAtStart;
    };

    const juce::String longName = "Crunchy Lead For The Late Night Session With Extra Bite And A Touch Of Air";

    for (const auto& c : { Case { "Warm Lead", true }, Case { "Crunchy Lead For The Late Night Session", true },
                           Case { longName, true }, Case { longName, false } })
    {
        SCOPED_TRACE (c.name + (c.caretAtStart ? " (start)" : " (end)"));
        VyrDialog::PresetNameContent content ("Save Preset", "Name your preset", c.name);
        content.setLookAndFeel (&content.dialogLook);
        auto& field = content.textEditor;
        field.setCaretPosition (c.caretAtStart ? 0 : c.name.length());

        const auto columns = textColumns (field);
        ASSERT_GE (columns.getStart(), 0) << "no text drawn";
        EXPECT_GE (columns.getStart(), corner);
        EXPECT_LE (columns.getEnd(), field.getWidth() - corner);

        // The letter at the caret's end of the name is drawn whole.
        const auto edge = c.caretAtStart ? juce::Range<int> (0, 1) : juce::Range<int> (c.name.length() - 1, c.name.length());
        const auto glyph = field.getTextBounds (edge).getBounds();
        EXPECT_GE (glyph.getX(), corner);
        EXPECT_LE (glyph.getRight(), field.getWidth() - corner);

        content.setLookAndFeel (nullptr);
    }
}
