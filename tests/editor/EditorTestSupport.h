#pragma once

// A real processor and editor for the editor tests, made under a chosen wrapper type,
// a desktop window to show the editor in, and one driven through its peer.
#include "TestHelpers.h"
#include "editor/PluginEditor.h"
#include "presetui/StateMenu.h"
#include "state/AppFolders.h"
#include "toolkit/ToolkitTestSupport.h"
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

    // One editor of a processor, in its own window with the system focus.
    struct OpenWindow
    {
        explicit OpenWindow (DrovasMirelluxAudioProcessor& p, juce::Point<int> topLeft = {})
            : editor (std::make_unique<DrovasMirelluxAudioProcessorEditor> (p))
            , window (std::make_unique<Window> (*editor))
        {
            window->setTopLeftPosition (topLeft);
            focus();
            input = std::make_unique<toolkit_testing::PeerInput> (*window);
        }

        ~OpenWindow()
        {
            input.reset();
            window.reset();
            editor.reset();
        }

        void focus()
        {
            window->toFront (true);
            testing_support::pumpUntil ([this] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); });
            testing_support::pumpMessages (100);
        }

        void click (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            input->click (input->centreOf (c), mods);
        }

        // Opens the info panel with a click on its hitbox and waits for its fade.
        bool openInfoPanel()
        {
            click (editor->hitboxButton);
            const auto shown = testing_support::pumpUntil ([this] { return editor->infoPanel.isVisible(); }, 2000);
            testing_support::pumpMessages (300);
            return shown;
        }

        // Opens the state menu of a slot with a right click on its button.
        VyrStateMenu* openStateMenu (int slot)
        {
            click (slot == 0 ? editor->slotAButton : editor->slotBButton, juce::ModifierKeys::rightButtonModifier);

            if (! testing_support::pumpUntil ([this] { return editor->stateMenuCallout != nullptr; }, 2000))
                return nullptr;

            return dynamic_cast<VyrStateMenu*> (editor->stateMenuCallout->getChildComponent (0));
        }

        // Chooses a row of the open state menu and waits for the menu to go.
        void choose (BarButton& row)
        {
            click (row);
            testing_support::pumpUntil ([this] { return editor->stateMenuCallout == nullptr; }, 2000);
        }

        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
        std::unique_ptr<Window> window;
        std::unique_ptr<toolkit_testing::PeerInput> input;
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
