/*
 * Supplies the looks that draw the editor's knobs, callout boxes and hover glow. The large knob is
 * a bitmap turned to the slider's angle, the small one is drawn from two discs, and the glow reads
 * its strength from the button's hoverAmount. The looks differ in ownership: the callout look is
 * shared by reference count, the small-knob look lives until JUCE shuts down, and each call to
 * makeHitboxLook hands the caller an instance of its own.
 */
#include "editor/EditorLooks.h"

#include "editor/EditorWidgets.h"

#include <BinaryData.h>

PhatLookAndFeel::PhatLookAndFeel()
{
    preloadTypefaces();
    knobImage = juce::ImageCache::getFromMemory (BinaryData::QEB_DROVAS_OD_KNOB_png, BinaryData::QEB_DROVAS_OD_KNOB_pngSize);
}

PhatLookAndFeel::~PhatLookAndFeel() = default;

juce::Typeface::Ptr PhatLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    preloadTypefaces();

    if (auto face = typefaceForFont (font))
        return face;

    // When typefaceForFont finds no match, the text is set in Montserrat Medium.
    return getMontserratMediumTypeface();
}

void PhatLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    if (knobImage.isNull() || knobImage.getWidth() < 1 || knobImage.getHeight() < 1)
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    const auto iw = (float) knobImage.getWidth(), ih = (float) knobImage.getHeight();
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // The smaller ratio keeps the whole image inside the slider: 200 x 200 pixels in a 100 x 80
    // area give 0.4, drawn 80 x 80 with 10 pixels free at the left and right.
    const auto s = juce::jmin ((float) width / iw, (float) height / ih);

    // The order matters: the turn is about the centre in unscaled image pixels, so it must come
    // before scaling and moving.
    const auto transform = juce::AffineTransform::rotation (angle, iw / 2.0f, ih / 2.0f)
                               .scaled (s)
                               .translated ((float) x + ((float) width - s * iw) / 2.0f,
                                            (float) y + ((float) height - s * ih) / 2.0f);

    if (g.getClipBounds().isEmpty())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (knobImage, transform, false);
}

TransparentCalloutLookAndFeel::~TransparentCalloutLookAndFeel() = default;

void TransparentCalloutLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&,
                                                               juce::Image&)
{
}

int TransparentCalloutLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return 0;
}

std::shared_ptr<TransparentCalloutLookAndFeel> acquireSharedCalloutLook()
{
    static juce::SpinLock lock;
    static std::weak_ptr<TransparentCalloutLookAndFeel> shared;

    // Held across the check and the creation, so two callers at once can't each make an instance.
    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto existing = shared.lock())
        return existing;

    auto created = std::make_shared<TransparentCalloutLookAndFeel>();
    // The static pointer is weak, so only the callers keep the look alive.
    shared = created;
    return created;
}

namespace
{
    class VyrDSPWhiteSmallKnobVectorLNF : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override
        {
            static const juce::Colour light (0xffe6e7e8), dark (0xff2d2d2d);

            const auto d = (float) juce::jmin (width, height);
            const auto r = d / 2.0f;
            const juce::Point<float> c ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);

            g.setColour (light);
            g.fillEllipse (c.x - r, c.y - r, d, d);

            // Measured from the middle of the travel and then turned back a quarter circle:
            // sliderPos 0.5 gives -pi/2, which is straight up, whatever the start and end angles
            // are.
            const auto phi = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle)
                             - (rotaryStartAngle + rotaryEndAngle) / 2.0f - 1.5707964f;
            const auto dotR = r / 8.0f;
            const auto dot = c + juce::Point<float> (std::cos (phi), std::sin (phi)) * (0.625f * r);

            g.setColour (dark);
            g.fillEllipse (dot.x - dotR, dot.y - dotR, dotR * 2.0f, dotR * 2.0f);
        }
    };

    class VyrDSPHitboxLNF : public juce::LookAndFeel_V4
    {
    public:
        ~VyrDSPHitboxLNF() override = default;

        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool) override
        {
            auto* hitbox = dynamic_cast<VyrDSPPanelToggleHitboxButton*> (&button);
            const auto a = hitbox != nullptr ? hitbox->hoverAmount : 0.0f;

            if (a <= 0.001f)
                return;

            static const juce::Colour base (0xff1c1c1c);
            // Full hover gives alpha 204, half hover 102.
            const auto alpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f * 0.8f * a));
            g.setColour (base.withAlpha (alpha));
            g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 12.0f);
        }

        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    };

    // One instance for every editor's small knobs, released with JUCE's shutdown so the
    // leak detector sees it go.
    struct SmallKnobLookHolder : public juce::DeletedAtShutdown
    {
        // Clears the singleton's static pointer, which would otherwise keep pointing at the
        // deleted object.
        ~SmallKnobLookHolder() override { clearSingletonInstance(); }

        VyrDSPWhiteSmallKnobVectorLNF look;

        // This JUCE variant takes no lock, so getInstance belongs on a single thread.
        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SmallKnobLookHolder)
    };

    JUCE_IMPLEMENT_SINGLETON (SmallKnobLookHolder)
} // namespace

juce::LookAndFeel& whiteSmallKnobLook()
{
    return SmallKnobLookHolder::getInstance()->look;
}

// The caller owns the look and must keep it alive for as long as a button uses it.
std::unique_ptr<juce::LookAndFeel> makeHitboxLook()
{
    return std::make_unique<VyrDSPHitboxLNF>();
}
