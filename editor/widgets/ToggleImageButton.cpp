/*
 * Paints a toggle button from one image per state, with optional centred text on top. When the
 * current state has no image the other state's image stands in, unless noImageFallback forbids it,
 * and without an image the text is not drawn either.
 */
#include "editor/widgets/ToggleImageButton.h"

#include "toolkit/widgets/Fonts.h"

void ToggleImageButton::paintButton (juce::Graphics& g, bool, bool down)
{
    if (showOnlyWhilePressed && ! down)
        return;

    const bool on = getToggleState();
    juce::Image image = on ? onImage : offImage;

    if (image.isNull())
    {
        if (noImageFallback)
            return;

        image = on ? offImage : onImage;

        if (image.isNull())
            return;
    }

    g.setOpacity (down ? 0.85f : 1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (! g.getClipBounds().isEmpty())
    {
        const auto iw = (float) image.getWidth(), ih = (float) image.getHeight();

        if (iw <= 0.0f || ih <= 0.0f)
        {
            g.drawImageAt (image, 0, 0);
        }
        else
        {
            // The larger ratio makes the image cover the whole button, with the excess split
            // evenly: a 100x50 image on a 100x100 button gets a scale of 2 and starts at x = -50.
            const auto s = juce::jmax ((float) getWidth() / iw, (float) getHeight() / ih);
            g.drawImageTransformed (image, juce::AffineTransform::scale (s).translated (((float) getWidth() - iw * s) / 2.0f,
                                                                                       ((float) getHeight() - ih * s) / 2.0f));
        }
    }

    const auto& text = on ? onText : offText;

    if (text.isNotEmpty())
    {
        // The text stays opaque even while a press dims the image.
        g.setOpacity (1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (montserratFont (12.0f));
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
    }
}
