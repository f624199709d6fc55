/*
 * Checks that the embedded typefaces load, are created once and draw differently, and that a
 * font's name and style select the right one. The font factories and the global look are then
 * checked against the same typeface objects. Expected faces come from the getters themselves and
 * are compared by pointer, so the tests depend on each getter returning one lasting object. The
 * default look and feel is shared by the whole process, so the test that replaces it also puts it
 * back.
 */
#include "toolkit/widgets/Fonts.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
    // Outline of one glyph, so faces can be told apart by what they draw.
    juce::Rectangle<float> glyphBounds (const juce::Font& font, const juce::String& text)
    {
        // The text is laid out as glyphs and turned into a path, so the result is the box of the
        // drawn shape rather than font metrics. Text that draws nothing gives an empty box.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path p;
        glyphs.createPath (p);
        return p.getBounds();
    }

    juce::Font namedFont (const juce::String& name, const juce::String& style)
    {
        juce::Font f (name, 14.0f, juce::Font::plain);
        // The style is set as free text because the flags of the constructor cannot express names
        // such as "Extra Bold" or "SemiBold".
        f.setTypefaceStyle (style);
        return f;
    }
} // namespace

TEST (Fonts, FourEmbeddedFacesLoadAndDiffer)
{
    const juce::Typeface::Ptr faces[] = { getMontserratMediumTypeface(), getMontserratLightTypeface(),
                                          getMontserratBoldTypeface(), getJostBlackTypeface() };

    // An assertion rather than an expectation: the loops below dereference the faces, so a null
    // one has to end the test here.
    for (auto& f : faces)
        ASSERT_NE (f, nullptr);

    // Made once: every later request hands out the same object.
    EXPECT_EQ (getMontserratMediumTypeface().get(), faces[0].get());
    EXPECT_EQ (getJostBlackTypeface().get(), faces[3].get());

    // Each face draws "W" differently (weight changes the outline, Jost its shape).
    juce::Array<juce::Rectangle<float>> outlines;
    for (auto& f : faces)
    {
        // At a height of 100 small differences in weight show up clearly in the box. The width
        // check rules out a face that draws no "W" at all.
        const auto b = glyphBounds (juce::Font (f).withHeight (100.0f), "W");
        EXPECT_GT (b.getWidth(), 10.0f);
        EXPECT_FALSE (outlines.contains (b)) << f->getName() << " " << f->getStyle();
        outlines.add (b);
    }
}

TEST (Fonts, TypefaceRuleMapsNamesAndStyles)
{
    // Plain pointers are enough for comparing, provided the getters keep their own reference after
    // the temporary Ptr is gone.
    const auto medium = getMontserratMediumTypeface().get();
    const auto light = getMontserratLightTypeface().get();
    const auto bold = getMontserratBoldTypeface().get();
    const auto jost = getJostBlackTypeface().get();

    // Names match in any letter case. The style matters only for the Montserrat family: an unknown
    // family gets the medium face even when it asks for Bold, and Jost has a single face for both
    // styles.
    const struct
    {
        const char* name;
        const char* style;
        juce::Typeface* expected;
    } cases[] = {
        { "MONTSERRAT LIGHT", "Bold", light }, // "light" in the name wins over the style
        { "Montserrat", "Regular", medium },
        { "Montserrat", "Bold", bold },
        { "Montserrat", "SemiBold", medium }, // "Bold" only as a whole word
        { "Montserrat", "Extra Bold", bold },
        { "Montserrat", "Extra-BOLD", bold },
        { "Montserrat", "Light", medium }, // the style never selects Light
        { "Jost", "Bold", jost },
        { "jost", "Regular", jost },
        { "DejaVu Sans", "Bold", medium },
        { "Helvetica", "Regular", medium },
    };

    for (const auto& c : cases)
        EXPECT_EQ (typefaceForFont (namedFont (c.name, c.style)).get(), c.expected) << c.name << " / " << c.style;

    // JUCE's default sans-serif name is a placeholder, not a real family, and has to end at the
    // medium face like other unknown names.
    EXPECT_EQ (typefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, 0)).get(), medium);
}

TEST (Fonts, FactoriesCarryTheEmbeddedTypefaces)
{
    // The factories that take a height switch fallback off; those with a fixed size leave it on.
    // Each row pairs a factory's result with the face, height and flag it must carry.
    const struct
    {
        vyrDSP::ui::FontOptions options;
        juce::Typeface::Ptr face;
        float height;
        bool fallback;
    } cases[] = {
        { montserratFont (16.0f), getMontserratMediumTypeface(), 16.0f, false },
        { montserratBoldFont (18.0f), getMontserratBoldTypeface(), 18.0f, false },
        { jostFont (30.0f), getJostBlackTypeface(), 30.0f, false },
        { montserratFont17(), getMontserratMediumTypeface(), 17.0f, true },
        { montserratLightFont16(), getMontserratLightTypeface(), 16.0f, true },
        { montserratBoldFont18(), getMontserratBoldTypeface(), 18.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.face->getStyle());
        EXPECT_EQ (c.options.getTypeface(), c.face);
        EXPECT_EQ (c.options.getFallback(), c.fallback);
        EXPECT_FLOAT_EQ (c.options.getHeight(), c.height);
        // Name and style come from the typeface once it is set.
        EXPECT_EQ (c.options.getName(), c.face->getName());
        EXPECT_EQ (c.options.getStyle(), c.face->getStyle());

        // The conversion to juce::Font must keep the typeface object and the height, not just the
        // names.
        const juce::Font font = c.options;
        EXPECT_EQ (font.getTypefacePtr(), c.face);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
    }

    // The bold pair differs only in the fallback flag.
    const auto a = montserratBoldFont (18.0f), b = montserratBoldFont18();
    EXPECT_EQ (a.getTypeface(), b.getTypeface());
    EXPECT_EQ (a.getName(), b.getName());
    EXPECT_EQ (a.getStyleFlags(), b.getStyleFlags());
    EXPECT_NE (a.getFallback(), b.getFallback());
}

TEST (Fonts, AdapterWithoutTypefaceKeepsFamilyAndStyle)
{
    // Built from a family name, with no typeface set. Passing a null typeface must leave that name
    // untouched.
    const vyrDSP::ui::FontOptions options ("Montserrat", 20.0f, juce::Font::bold);
    EXPECT_EQ (options.withTypeface (nullptr).getName(), "Montserrat");
    EXPECT_EQ (options.getStyleFlags(), (int) juce::Font::bold);

    const juce::Font font = options;
    EXPECT_EQ (font.getTypefaceName(), "Montserrat");
    EXPECT_TRUE (font.isBold());
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
}

TEST (Fonts, GlobalLookSetsUnnamedFontsInMontserrat)
{
    // Lives on the stack, so it may be the default look only until the reset at the end of this
    // test.
    VyrGlobalLNF look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // A font that carries no typeface is resolved through the default look.
    const juce::Font plain ("No Such Family For Tests", 15.0f, juce::Font::plain);
    EXPECT_EQ (plain.getTypefacePtr(), getMontserratMediumTypeface());

    const juce::Font jost ("Jost", 15.0f, juce::Font::plain);
    EXPECT_EQ (jost.getTypefacePtr(), getJostBlackTypeface());

    // Null returns JUCE to its built-in look. Without this the default would still be the local
    // object when it is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
