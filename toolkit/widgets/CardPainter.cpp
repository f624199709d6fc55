/*
 * Paints a translucent card in layers, back to front: two blurred shadows, the fill gradient, a
 * light and a dark band, then the border. drawShadowedCard asks getShadowImage for each shadow's
 * bitmap; on the first request for a key that function draws a rounded rectangle, blurs it with
 * stackBlur and stores it in ShadowCache, where later requests find it. The cache singleton takes
 * no lock, so calls that reach it belong on one thread. Both functions compute the bitmap's margin
 * themselves and have to agree on it.
 */
#include "toolkit/widgets/CardPainter.h"

#include <array>
#include <map>
#include <tuple>

CardStyle CardStyle::panel()
{
    // Colours are ARGB. The fill is about 87% opaque at the top (0xDE) and 82% at the bottom
    // (0xD1), so the shadows drawn beneath still darken it.
    CardStyle s;
    s.shadow1Colour = 0x7A000000;
    s.shadow1Blur = 52;
    s.shadow1Spread = 8.0f;
    s.shadow1OffsetY = 16.0f;
    s.shadow2Colour = 0x3B000000;
    s.shadow2Blur = 32;
    s.shadow2Spread = 4.0f;
    s.shadow2OffsetY = 5.0f;
    s.fillTop = 0xDE0F0F12;
    s.fillBottom = 0xD1030305;
    s.borderColour = 0x33FFFFFF;
    s.highlightColour = 0x1AFFFFFF;
    s.shadeColour = 0x3D000000;
    s.cornerRadius = 12.0f;
    s.borderWidth = 1.0f;
    return s;
}

namespace
{
    constexpr int maxStackBlurRadius = 254;

    // Stack Blur's tables: for radius r, sum * mul[r] >> shr[r] divides by (r + 1)^2, with
    // shr the largest shift that keeps mul within 512 and mul rounded up.
    struct StackBlurTables
    {
        std::array<juce::uint32, maxStackBlurRadius + 1> mul {};
        std::array<juce::uint32, maxStackBlurRadius + 1> shr {};

        constexpr StackBlurTables()
        {
            for (int r = 0; r <= maxStackBlurRadius; ++r)
            {
                const auto divisor = (juce::uint64) ((r + 1) * (r + 1));
                juce::uint32 shift = 0;

                // For r = 2 the divisor is 9: 4096 is the largest power of two within 4608, so
                // shift is 12, and 4096 / 9 rounds up to 456. Rounding up keeps flat areas exact:
                // white sums to 255 * 9 = 2295, and 2295 * 456 >> 12 is 255, where 455 would give
                // 254.
                while (((juce::uint64) 1 << (shift + 1)) <= 512 * divisor)
                    ++shift;

                shr[(size_t) r] = shift;
                mul[(size_t) r] = (juce::uint32) ((((juce::uint64) 1 << shift) + divisor - 1) / divisor);
            }
        }
    };

    constexpr StackBlurTables stackBlurTables;

    static_assert (stackBlurTables.mul[2] == 456 && stackBlurTables.shr[2] == 12);
    static_assert (stackBlurTables.mul[22] == 496 && stackBlurTables.shr[22] == 18);
    static_assert (stackBlurTables.mul[254] == 259 && stackBlurTables.shr[254] == 24);

    // One Stack Blur pass over `count` lines of `length` pixels; every byte of a pixel
    // is blurred alike, edge pixels repeat beyond the ends.
    void stackBlurLines (juce::uint8* base, int count, int length, int lineStride, int pixelStride, int radius)
    {
        // Weights rise to the centre and fall again, 1 2 3 2 1 for radius 2, and add up to (radius
        // + 1)^2. Running sums are adjusted as the window slides, so the cost per pixel does not
        // grow with the radius.
        const int div = radius * 2 + 1;
        const auto mul = (juce::uint64) stackBlurTables.mul[(size_t) radius];
        const auto shr = stackBlurTables.shr[(size_t) radius];
        const int last = length - 1;

        // A ring of the window's original pixels. The blur writes in place, so values it has
        // overwritten must come from here.
        std::vector<juce::uint8> stack ((size_t) div * 4);

        for (int line = 0; line < count; ++line)
        {
            auto* const start = base + (size_t) line * (size_t) lineStride;

            // sum is the weighted total, sumOut the plain total of the centre and the pixels
            // before it, sumIn that of the pixels after it.
            juce::uint64 sum[4] {}, sumIn[4] {}, sumOut[4] {};

            for (int i = 0; i <= radius; ++i)
            {
                auto* stk = &stack[(size_t) i * 4];

                for (int c = 0; c < 4; ++c)
                {
                    stk[c] = start[c];
                    sum[c] += (juce::uint64) start[c] * (juce::uint64) (i + 1);
                    sumOut[c] += start[c];
                }
            }

            for (int i = 1; i <= radius; ++i)
            {
                // jmin repeats the last pixel when the line is shorter than the radius.
                const auto* src = start + (size_t) (juce::jmin (i, last) * pixelStride);
                auto* stk = &stack[(size_t) (i + radius) * 4];

                for (int c = 0; c < 4; ++c)
                {
                    stk[c] = src[c];
                    sum[c] += (juce::uint64) src[c] * (juce::uint64) (radius + 1 - i);
                    sumIn[c] += src[c];
                }
            }

            int sp = radius;
            int xp = juce::jmin (radius, last);
            const juce::uint8* src = start + (size_t) (xp * pixelStride);
            juce::uint8* dst = start;

            for (int x = 0; x < length; ++x)
            {
                for (int c = 0; c < 4; ++c)
                    dst[c] = (juce::uint8) ((sum[c] * mul) >> shr);

                dst += pixelStride;

                // The oldest slot lies radius places behind the centre, modulo div: with radius 2
                // and sp 2 it is slot 0.
                int stackStart = sp + div - radius;
                if (stackStart >= div)
                    stackStart -= div;

                auto* stk = &stack[(size_t) stackStart * 4];

                // Every pixel up to the centre loses one unit of weight. The oldest had just one
                // left, so it leaves sumOut only after the subtraction.
                for (int c = 0; c < 4; ++c)
                {
                    sum[c] -= sumOut[c];
                    sumOut[c] -= stk[c];
                }

                if (xp < last)
                {
                    src += pixelStride;
                    ++xp;
                }

                // The new pixel takes the oldest one's slot and joins sumIn first, so that adding
                // sumIn gives it weight 1 and every other pixel after the centre one more.
                for (int c = 0; c < 4; ++c)
                {
                    stk[c] = src[c];
                    sumIn[c] += src[c];
                    sum[c] += sumIn[c];
                }

                if (++sp >= div)
                    sp = 0;

                stk = &stack[(size_t) sp * 4];

                // The new centre starts losing weight at the next step, so it moves from sumIn to
                // sumOut.
                for (int c = 0; c < 4; ++c)
                {
                    sumOut[c] += stk[c];
                    sumIn[c] -= stk[c];
                }
            }
        }
    }

    void stackBlur (juce::Image& image, int radius)
    {
        if (radius < 1 || ! image.isValid())
            return;

        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

        if (data.pixelStride != 4)
            return;

        stackBlurLines (data.data, data.height, data.width, data.lineStride, data.pixelStride, radius);
        // Swapping the sizes and strides turns columns into lines, so the same routine does the
        // vertical pass.
        stackBlurLines (data.data, data.width, data.height, data.pixelStride, data.lineStride, radius);
    }

    using ShadowKey = std::tuple<int, int, int, int, int>;

    /*  Shadow bitmaps are costly to blur and shared by every card of the same size and
        style, so they are kept for as long as JUCE runs in the process. The holder is
        released with JUCE at shutdown, which keeps the image leak detector quiet.
    */
    class ShadowCache : public juce::DeletedAtShutdown
    {
    public:
        ~ShadowCache() override { clearSingletonInstance(); }

        // A map never moves its entries, so references handed out by getShadowImage survive later
        // insertions.
        std::map<ShadowKey, juce::Image> images;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ShadowCache)
    };

    JUCE_IMPLEMENT_SINGLETON (ShadowCache)

    juce::Path roundedRect (float x, float y, float w, float h, float radius)
    {
        juce::Path p;
        p.addRoundedRectangle (x, y, w, h, radius);
        return p;
    }
} // namespace

juce::Image& getShadowImage (int width, int height, juce::uint32 colour, int blur, float cornerRadius)
{
    // Values are clamped before the key is made, so requests that give the same bitmap share one
    // entry. The radius enters in hundredths, 12.0 as 1200.
    const int w = juce::jmax (1, width);
    const int h = juce::jmax (1, height);
    const int b = juce::jmax (2, blur);
    const ShadowKey key { w, h, juce::roundToInt (cornerRadius * 100.0f), b, (int) colour };

    auto& images = ShadowCache::getInstance()->images;

    if (auto found = images.find (key); found != images.end())
        return found->second;

    const int margin = 2 * b + 6;
    juce::Image image (juce::Image::ARGB, w + 2 * margin, h + 2 * margin, true);

    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (colour));
        g.fillRoundedRectangle ((float) margin, (float) margin, (float) w, (float) h, cornerRadius);
    }

    stackBlur (image, juce::jmin (b, maxStackBlurRadius));

    return images.emplace (key, std::move (image)).first->second;
}

namespace vyrDSP::ui
{
    int shadowCacheSize()
    {
        return (int) ShadowCache::getInstance()->images.size();
    }
} // namespace vyrDSP::ui

void drawShadowedCard (juce::Graphics& g, const CardStyle& style, juce::Rectangle<float> bounds)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float radius = style.cornerRadius;
    const auto shape = roundedRect (x, y, w, h, radius);

    // The clip lasts to the end of the function: the shadows show only inside the card, and the
    // square bands below are cut to its rounded corners.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape);

    if (! g.isClipEmpty())
    {
        // The shadow bitmaps are alpha masks painted with the current brush; set it here
        // rather than inherit whatever colour the caller used last.
        g.setColour (juce::Colours::black);

        const struct
        {
            juce::uint32 colour;
            int blur;
            float spread, offsetY;
        } shadows[] = { { style.shadow1Colour, style.shadow1Blur, style.shadow1Spread, style.shadow1OffsetY },
                        { style.shadow2Colour, style.shadow2Blur, style.shadow2Spread, style.shadow2OffsetY } };

        for (const auto& s : shadows)
        {
            if (juce::Colour (s.colour).getAlpha() == 0)
                continue;

            const int b = juce::jmax (2, s.blur);
            const int iw = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, w + 2.0f * s.spread)));
            const int ih = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, h + 2.0f * s.spread)));
            const auto& image = getShadowImage (iw, ih, s.colour, s.blur, radius);

            if (! image.isValid())
                continue;

            // The same formula as in getShadowImage. The shape starts margin pixels into the
            // bitmap, so with x = 0, spread 8 and blur 52 the bitmap's left edge goes to -118.
            const int margin = 2 * b + 6;
            g.drawImageAt (image,
                           juce::roundToInt (x - s.spread) - margin,
                           juce::roundToInt (y - s.spread + s.offsetY) - margin,
                           true);
        }
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (style.fillTop), x, y,
                                             juce::Colour (style.fillBottom), x, y + h, false));
    g.fillPath (shape);

    const float innerW = juce::jmax (0.0f, w - 3.0f);
    const float innerH = juce::jmax (0.0f, h - 3.0f);
    const float left = x + 1.5f, top = y + 1.5f;
    const float cx = left + innerW / 2.0f;

    // The bands take 46% and 52% of the height: at h = 200 they cover 92 and 104 of the inner 197
    // px and just miss each other; below 150 px they overlap.
    const float bandTop = juce::jmin (innerH, 0.46f * h);

    if (bandTop > 0.0f && innerW > 0.0f)
    {
        const juce::Colour highlight (style.highlightColour);
        g.setGradientFill (juce::ColourGradient (highlight, cx, top, highlight.withAlpha ((juce::uint8) 0), cx,
                                                 top + bandTop, false));
        g.fillRect (juce::Rectangle<float> (left, top, innerW, bandTop));
    }

    const float bandBottom = juce::jmin (innerH, 0.52f * h);

    if (bandBottom > 0.0f && innerW > 0.0f)
    {
        const juce::Colour shade (style.shadeColour);
        const float v = top + innerH - bandBottom;
        g.setGradientFill (
            juce::ColourGradient (shade.withAlpha ((juce::uint8) 0), cx, v, shade, cx, v + bandBottom, false));
        g.fillRect (juce::Rectangle<float> (left, v, innerW, bandBottom));
    }

    // The half-pixel inset keeps a 1 px line inside the clip, which would otherwise cut away its
    // outer half.
    g.setColour (juce::Colour (style.borderColour));
    g.strokePath (roundedRect (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), radius),
                  juce::PathStrokeType (style.borderWidth));
}
