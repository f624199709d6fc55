/*
 * Opens the VST3 plug-in's editor twice on one plug-in instance, as a host does when a user closes
 * and reopens the view. Each round creates the view, shows it in a desktop window, runs the
 * message loop so that it can paint, and checks its size and centre pixel. The window goes before
 * the view, and the view before the plug-in.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{
    // The window a host puts the plug-in's view in.
    struct HostWindow : juce::Component
    {
        explicit HostWindow (juce::AudioProcessorEditor& view)
        {
            setSize (view.getWidth(), view.getHeight());
            addAndMakeVisible (view);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
        }

        ~HostWindow() override
        {
            // Detaches the view without deleting it: the test owns it.
            removeAllChildren();
            removeFromDesktop();
        }
    };
} // namespace

TEST (Vst3Bundle, EditorOpensAndClosesRepeatedly)
{
    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (plugin->hasEditor());
        std::unique_ptr<juce::AudioProcessorEditor> view (plugin->createEditorIfNeeded());
        ASSERT_NE (view, nullptr);
        EXPECT_GT (view->getWidth(), 0);
        EXPECT_GT (view->getHeight(), 0);

        {
            HostWindow window (*view);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

            // The view draws the plug-in's window, not an empty area.
            const auto shot = view->createComponentSnapshot (view->getLocalBounds());
            EXPECT_NE (shot.getPixelAt (view->getWidth() / 2, view->getHeight() / 2), juce::Colour());
        }

        // createEditorIfNeeded() hands back an editor that still exists, so the view must be
        // deleted for the next round to build a new one.
        view.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    plugin->releaseResources();
}
