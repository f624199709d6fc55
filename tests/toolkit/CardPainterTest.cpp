#include "toolkit/widgets/CardPainter.h"

#include <gtest/gtest.h>

using vyrDSP::ui::shadowCacheSize;

namespace
{
    juce::Image paintCard (const CardStyle& style, int w, int h, juce::Colour callerColour = juce::Colours::black)
    {
        juce::Image image (juce::Image::ARGB, w + 40, h + 40, true);
        juce::Graphics g (image);
        g.setColour (callerColour);
        drawShadowedCard (g, style, juce::Rectangle<float> (20.0f, 20.0f, (float) w, (float) h));
        return image;
    }

    // Stack Blur written as what it computes: a triangular kernel (weights r + 1 - |i|),
    // edges repeated, the sum scaled by the algorithm's multiplier and shift.
    void referenceBlur (juce::Image& image, int r)
    {
        const auto divisor = (juce::uint64) ((r + 1) * (r + 1));
        juce::uint32 shr = 0;
        while (((juce::uint64) 1 << (shr + 1)) <= 512 * divisor)
            ++shr;
        const auto mul = (((juce::uint64) 1 << shr) + divisor - 1) / divisor;

        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

        auto pass = [&] (int lines, int length, auto pixel)
        {
            std::vector<juce::uint8> line ((size_t) length * 4);
            for (int l = 0; l < lines; ++l)
            {
                for (int x = 0; x < length; ++x)
                    for (int c = 0; c < 4; ++c)
                        line[(size_t) (x * 4 + c)] = pixel (l, x)[c];

                for (int x = 0; x < length; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        juce::uint64 sum = 0;
                        for (int i = -r; i <= r; ++i)
                        {
                            const int xi = juce::jlimit (0, length - 1, x + i);
                            sum += (juce::uint64) (r + 1 - std::abs (i)) * line[(size_t) (xi * 4 + c)];
                        }
                        pixel (l, x)[c] = (juce::uint8) ((sum * mul) >> shr);
                    }
            }
        };

        pass (data.height, data.width, [&] (int y, int x) { return data.getPixelPointer (x, y); });
        pass (data.width, data.height, [&] (int x, int y) { return data.getPixelPointer (x, y); });
    }
} // namespace

TEST (CardPainter, SharedStyleCachesOneShadowPerShapeAndReusesIt)
{
    // The cache is process-wide: other tests may have filled it, so only its growth counts.
    // A card size that nothing else paints.
    const auto style = CardStyle::panel();
    const auto before = shadowCacheSize();

    paintCard (style, 237, 281);
    EXPECT_EQ (shadowCacheSize(), before + 2);

    // The shapes grow by the spread on every side; the margin is 2 x blur + 6.
    const auto& first = getShadowImage (253, 297, 0x7A000000, 52, 12.0f);
    const auto& second = getShadowImage (245, 289, 0x3B000000, 32, 12.0f);
    EXPECT_EQ (shadowCacheSize(), before + 2);
    EXPECT_EQ (first.getWidth(), 253 + 2 * 110);
    EXPECT_EQ (first.getHeight(), 297 + 2 * 110);
    EXPECT_EQ (second.getWidth(), 245 + 2 * 70);
    EXPECT_EQ (second.getHeight(), 289 + 2 * 70);

    paintCard (style, 237, 281);
    EXPECT_EQ (shadowCacheSize(), before + 2);

    // Radii that round to the same hundredth share the first image.
    const auto* a = &getShadowImage (51, 49, 0x80000000, 10, 6.001f);
    const auto* b = &getShadowImage (51, 49, 0x80000000, 10, 6.004f);
    EXPECT_EQ (a, b);
    EXPECT_EQ (shadowCacheSize(), before + 3);
}

TEST (CardPainter, BlurAndSizeLimits)
{
    // Blur 0 and 1 count as 2 for the key, the image and its margin.
    const auto* zero = &getShadowImage (30, 20, 0xFF000000, 0, 4.0f);
    const auto* one = &getShadowImage (30, 20, 0xFF000000, 1, 4.0f);
    EXPECT_EQ (zero, one);
    EXPECT_EQ (zero->getWidth(), 30 + 2 * 10);

    // Above 254 the image and margin still grow with the blur.
    EXPECT_EQ (getShadowImage (10, 10, 0xFF000000, 300, 0.0f).getWidth(), 10 + 2 * 606);

    // Degenerate sizes become 1 x 1 shapes.
    EXPECT_EQ (getShadowImage (-5, 0, 0xFF000000, 2, 0.0f).getWidth(), 1 + 2 * 10);
}

TEST (CardPainter, ShadowBitmapIsTheStackBlurOfTheShape)
{
    const int w = 14, h = 9, blur = 3;
    const juce::uint32 colour = 0xC0102030;
    const auto& cached = getShadowImage (w, h, colour, blur, 3.0f);

    const int m = 2 * blur + 6;
    juce::Image expected (juce::Image::ARGB, w + 2 * m, h + 2 * m, true);
    {
        juce::Graphics g (expected);
        g.setColour (juce::Colour (colour));
        g.fillRoundedRectangle ((float) m, (float) m, (float) w, (float) h, 3.0f);
    }
    referenceBlur (expected, blur);

    ASSERT_EQ (cached.getWidth(), expected.getWidth());
    int differing = 0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (cached.getPixelAt (x, y).getARGB() != expected.getPixelAt (x, y).getARGB())
                ++differing;
    EXPECT_EQ (differing, 0);

    // Soft edges: transparent far outside, the shape's alpha in its middle.
    EXPECT_EQ (cached.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_GT (cached.getPixelAt (m + w / 2, m + h / 2).getAlpha(), 0x90);
}

TEST (CardPainter, PaintsInsideTheCardOnlyWithShadowsDarkeningTheBottom)
{
    const auto style = CardStyle::panel();
    const auto image = paintCard (style, 240, 288);

    // Everything, shadows included, stays inside the card.
    for (auto p : { juce::Point<int> (5, 5), juce::Point<int> (19, 150), juce::Point<int> (150, 310),
                    juce::Point<int> (270, 310), juce::Point<int> (21, 21) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

    const auto top = image.getPixelAt (140, 24);
    const auto middle = image.getPixelAt (140, 164);
    EXPECT_GT (middle.getAlpha(), 0xD0);

    // Without shadows the middle is lighter: the shadows darken the inside of the card.
    auto noShadow = style;
    noShadow.shadow1Colour = noShadow.shadow2Colour = 0;
    const auto plain = paintCard (noShadow, 240, 288);
    const int darkeningMiddle = middle.getAlpha() - plain.getPixelAt (140, 164).getAlpha();
    const int darkeningTop = top.getAlpha() - plain.getPixelAt (140, 24).getAlpha();
    EXPECT_GT (darkeningMiddle, 0);
    // Offset downwards, the shadows are weakest along the top edge.
    EXPECT_LT (darkeningTop, darkeningMiddle);

    // The border is the light line along the edge.
    EXPECT_GT (image.getPixelAt (20, 150).getBrightness(), image.getPixelAt (23, 150).getBrightness());
}

TEST (CardPainter, ShadowsIgnoreTheColourTheCallerLeftSet)
{
    const auto style = CardStyle::panel();
    const auto afterBlack = paintCard (style, 120, 90, juce::Colours::black);
    const auto afterRed = paintCard (style, 120, 90, juce::Colours::red);

    for (int y = 0; y < afterBlack.getHeight(); ++y)
        for (int x = 0; x < afterBlack.getWidth(); ++x)
            ASSERT_EQ (afterRed.getPixelAt (x, y).getARGB(), afterBlack.getPixelAt (x, y).getARGB())
                << x << ", " << y;
}

TEST (CardPainter, TransparentShadowIsSkippedAndFlatCardsStillDraw)
{
    auto style = CardStyle::panel();
    style.shadow1Colour = 0x00000000;
    const auto before = shadowCacheSize();
    paintCard (style, 101, 61);
    EXPECT_EQ (shadowCacheSize(), before + 1);

    // Two pixels high: no bands, but the fill and border are drawn.
    style.shadow2Colour = 0;
    style.cornerRadius = 0.0f;
    const auto flat = paintCard (style, 100, 2);
    EXPECT_EQ (shadowCacheSize(), before + 1);
    EXPECT_GT (flat.getPixelAt (70, 20).getAlpha(), 0);
    EXPECT_GT (flat.getPixelAt (70, 21).getAlpha(), 0);
    EXPECT_EQ (flat.getPixelAt (70, 23).getAlpha(), 0);
}
