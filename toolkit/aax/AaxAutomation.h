#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>

// Component property through which a control declares the index of its parameter in the
// processor's parameter list (set only when the plug-in runs as AAX).
extern const juce::Identifier vyrAaxAutomationParameter;

namespace vyrAaxAutomation
{
    // A control whose parameter depends on where it is clicked implements this instead
    // of carrying the property.
    class ParameterHitTest
    {
    public:
        virtual ~ParameterHitTest() = default;
        virtual int getParameterIndexAt (juce::Point<int> localPoint) = 0;
    };

    /*  Base of the plug-in editor. AAX hosts open a parameter's automation on a Ctrl+Cmd
        click and then ask which parameter lies under the mouse; under AAX a transparent
        shield over the whole editor claims exactly those clicks and remembers the answer.
        In every other format there is no shield and the answer is always -1.
    */
    class Editor : public juce::AudioProcessorEditor
    {
    public:
        explicit Editor (juce::AudioProcessor& processor);
        ~Editor() override;

        int getControlParameterIndex (juce::Component& component) override;

        class GestureShield : public juce::Component, private juce::ComponentListener
        {
        public:
            explicit GestureShield (Editor& editorToCover);
            ~GestureShield() override;

            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override {}
            void mouseUp (const juce::MouseEvent&) override {}
            void mouseDoubleClick (const juce::MouseEvent&) override {}
            bool hitTest (int x, int y) override;

            // {found, index}: found when a control beneath declares a parameter; the index
            // is -1 when that parameter is unknown or not automatable.
            std::pair<bool, int> findParameterAt (juce::Point<int> point);

            int lastParameterIndex = -1;

        private:
            void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
            void componentChildrenChanged (juce::Component&) override;

            Editor* owner = nullptr;
            bool searching = false;
            bool raising = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureShield)
        };

        // The shield, or null outside AAX.
        GestureShield* getGestureShield() const noexcept { return shield.get(); }

    private:
        std::unique_ptr<GestureShield> shield;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
    };
} // namespace vyrAaxAutomation
