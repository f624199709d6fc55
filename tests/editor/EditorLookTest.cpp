/*
 * Renders a real editor to images and checks what is painted by comparing pixels. The first
 * snapshot, with no panel open and no bypass, is the baseline; a second with both panels open and
 * a third with bypass on are measured against it. All three come from one editor and processor, so
 * each stage has to undo the previous one before its own snapshot is taken.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
    // Set MIRELLUX_SNAPSHOT_DIR to keep the rendered window for a look by eye.
    void keepSnapshot (const juce::Image& image, const juce::String& name)
    {
        const auto dir = juce::SystemStats::getEnvironmentVariable ("MIRELLUX_SNAPSHOT_DIR", {});

        if (dir.isEmpty())
            return;

        juce::File file (juce::File (dir).getChildFile (name));
        // FileOutputStream appends to an existing file, so a picture left by an earlier run has to
        // go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Share of the pixels in area that differ between two snapshots.
    double changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int changed = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++changed;

        // The floor of 1 makes an empty area give 0 instead of dividing by zero.
        return (double) changed / (double) juce::jmax (1, area.getWidth() * area.getHeight());
    }

    // Averages the HSB brightness, which is the largest of red, green and blue on a 0 to 1 scale.
    // Blending a pixel towards black scales it in proportion, so the ratio of two averages gives
    // the dimming factor.
    double meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();

        return sum / (double) juce::jmax (1, area.getWidth() * area.getHeight());
    }
} // namespace

TEST (EditorLook, BackgroundCoversTheWindowAndControlsDrawOverIt)
{
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);

    const auto shot = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
    keepSnapshot (shot, "editor-100.png");

    // The art covers every corner (no unpainted pixel).
    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (511, 0), juce::Point<int> (0, 527), juce::Point<int> (511, 527) })
        EXPECT_GE (shot.getPixelAt (p.x, p.y).getAlpha(), 250) << p.toString();

    // The gain thumbs are white discs on their columns.
    const auto thumbCentre = ed.inputSlider.getBounds().getPosition() + juce::Point<int> (40, 0);
    // The thumb's height depends on the gain, so the whole travel is searched along one pixel
    // column.
    bool whiteFound = false;
    for (int y = ed.inputSlider.getY() + 16; y < ed.inputSlider.getY() + 220; ++y)
        whiteFound = whiteFound || shot.getPixelAt (thumbCentre.x, y) == juce::Colours::white;
    EXPECT_TRUE (whiteFound);

    // Both panels open: their cards cover the art inside their bounds.
    ed.setOptionsPanelOpen (true);
    // No messages run between these steps, so the final opacity is set by hand instead of waiting
    // for a fade.
    ed.optionsPanel.setAlpha (1.0f);
    ed.toggleInfoPanel();
    ed.infoPanel.setAlpha (1.0f);
    const auto panels = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
    keepSnapshot (panels, "editor-panels.png");

    for (auto* panel : { &ed.optionsPanel, &ed.infoPanel })
    {
        // Leaving out 30 pixels on each side keeps the panel's edges out of the count.
        const auto inside = panel->getBounds().reduced (30);
        EXPECT_GT (changedShare (shot, panels, inside), 0.9) << panel->getBounds().toString();
    }

    // An exact comparison with 0.0 works because the share is a whole pixel count divided by the
    // area: one changed pixel among 512 * 88 already fails.
    EXPECT_EQ (changedShare (shot, panels, { 0, 440, 512, 88 }), 0.0) << "below the panels nothing changes";

    // Bypassed: the body below the header darkens to 28 %, the header row keeps its look.
    ed.setOptionsPanelOpen (false);
    // This is a toggle, so the second call undoes the first; hiding both panels then keeps them
    // out of the next snapshot at once.
    ed.toggleInfoPanel();
    ed.optionsPanel.setVisible (false);
    ed.infoPanel.setVisible (false);
    processor->apvts.getParameter ("bypassOn")->setValueNotifyingHost (1.0f);
    ed.syncFromProcessor();
    // An opacity of 0.72 lets 1 - 0.72 = 0.28 of the picture through, the ratio expected below.
    ed.bypassDimOverlay.setAlpha (0.72f);
    ASSERT_TRUE (ed.bypassDimOverlay.isVisible());
    const auto bypassed = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
    keepSnapshot (bypassed, "editor-bypassed.png");

    const juce::Rectangle<int> body (120, 80, 272, 260), header (0, 0, 512, 60);
    EXPECT_NEAR (meanBrightness (bypassed, body) / meanBrightness (shot, body), 0.28, 0.06);
    EXPECT_EQ (changedShare (shot, bypassed, header), 0.0);
}
