#pragma once

// A real processor and editor for the editor tests, made under a chosen wrapper type,
// and a desktop window to show the editor in.
#include "TestHelpers.h"
#include "editor/PluginEditor.h"
#include "state/AppFolders.h"
#include "toolkit/widgets/AnimationClock.h"

#include <memory>

namespace editor_testing
{
    inline std::unique_ptr<DrovasMirelluxAudioProcessor> makeProcessor (
        juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<DrovasMirelluxAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        p->prepareToPlay (48000.0, 256); // fills both A/B stores, as a host's first preparation does
        return p;
    }

    inline juce::File shortcutFile()
    {
        return vyrDSP::paths::settingsFolder().getChildFile ("Rescale-MIRELLUX-Shortcuts.pref");
    }

    // Holds an editor on screen with the keyboard focus, as a host window would.
    class Window : public juce::Component
    {
    public:
        explicit Window (juce::Component& content)
        {
            setSize (content.getWidth(), content.getHeight());
            addAndMakeVisible (content);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
            toFront (true);
        }

        ~Window() override
        {
            removeAllChildren();
            removeFromDesktop();
        }
    };

    // Replaces the animation clock for the life of the object.
    class FakeClock
    {
    public:
        explicit FakeClock (double startMs = 200000.0) : now (std::make_shared<double> (startMs))
        {
            vyrDSP::ui::AnimationClock::setTestSource ([n = now] { return *n; });
        }

        ~FakeClock() { vyrDSP::ui::AnimationClock::setTestSource ({}); }

        void advance (double ms) { *now += ms; }

    private:
        std::shared_ptr<double> now;
    };
} // namespace editor_testing
