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
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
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
    bool whiteFound = false;
    for (int y = ed.inputSlider.getY() + 16; y < ed.inputSlider.getY() + 220; ++y)
        whiteFound = whiteFound || shot.getPixelAt (thumbCentre.x, y) == juce::Colours::white;
    EXPECT_TRUE (whiteFound);

    // Options panel open, for a look at the panel.
    ed.setOptionsPanelOpen (true);
    ed.optionsPanel.setAlpha (1.0f);
    ed.toggleInfoPanel();
    ed.infoPanel.setAlpha (1.0f);
    keepSnapshot (ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f), "editor-panels.png");

    // Bypassed.
    ed.setOptionsPanelOpen (false);
    ed.toggleInfoPanel();
    processor->apvts.getParameter ("bypassOn")->setValueNotifyingHost (1.0f);
    ed.syncFromProcessor();
    ed.bypassDimOverlay.setAlpha (0.72f);
    keepSnapshot (ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f), "editor-bypassed.png");
}
