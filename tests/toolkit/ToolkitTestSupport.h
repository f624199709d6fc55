#pragma once

// Shared pieces of the toolkit tests: a stepped clock, a small processor and editor, a
// fake host window, display overrides and input sent through a window's peer.
#include "TestHelpers.h"
#include "toolkit/widgets/AnimationClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace toolkit_testing
{
    // Replaces the animation clock for the life of the object; advance() steps it.
    class FakeClock
    {
    public:
        explicit FakeClock (double startMs = 100000.0)
            : now (std::make_shared<double> (startMs))
        {
            vyrDSP::ui::AnimationClock::setTestSource ([n = now] { return *n; });
        }

        ~FakeClock() { vyrDSP::ui::AnimationClock::setTestSource ({}); }

        void advance (double ms) { *now += ms; }
        double get() const { return *now; }

    private:
        std::shared_ptr<double> now;
    };

    // A processor with a few parameters, made under a chosen wrapper type.
    class TestProcessor : public juce::AudioProcessor
    {
    public:
        explicit TestProcessor (WrapperType type = wrapperType_Undefined)
            : juce::AudioProcessor (makeBuses (type))
        {
            addParameter (new juce::AudioParameterFloat ({ "drive", 1 }, "Drive", 0.0f, 10.0f, 5.0f));
            addParameter (new juce::AudioParameterFloat ({ "tone", 1 }, "Tone", 0.0f, 10.0f, 5.0f));
            addParameter (new NonAutomatable());
        }

        const juce::String getName() const override { return "Test"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

    private:
        struct NonAutomatable : juce::AudioParameterFloat
        {
            NonAutomatable()
                : juce::AudioParameterFloat ({ "meter", 1 }, "Meter", 0.0f, 1.0f, 0.0f)
            {
            }
            bool isAutomatable() const override { return false; }
        };

        // The wrapper type is read from the thread while the base is built; reset it after.
        static BusesProperties makeBuses (WrapperType type)
        {
            setTypeOfNextNewPlugin (type);
            return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                .withOutput ("Output", juce::AudioChannelSet::stereo());
        }
    };

    inline std::unique_ptr<TestProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
    {
        auto p = std::make_unique<TestProcessor> (type);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    // A fixed 512 x 528 editor painted in two known colours: a solid body and a 4 px
    // right-hand border, so a snapshot shows where the scaled content ends.
    class TestEditor : public juce::AudioProcessorEditor
    {
    public:
        static constexpr juce::uint32 bodyColour = 0xFF204060;
        static constexpr juce::uint32 edgeColour = 0xFFE0C020;

        explicit TestEditor (juce::AudioProcessor& p)
            : juce::AudioProcessorEditor (p)
        {
            setOpaque (true);
            setSize (512, 528);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (bodyColour));
            g.setColour (juce::Colour (edgeColour));
            g.fillRect (getWidth() - 4, 0, 4, getHeight());
        }

        int getControlParameterIndex (juce::Component&) override { return 7; }
    };

    /*  Stands in for the plug-in window a host wraps the editor in. A following host
        takes every size the editor asks for, as the VST3 and LV2 wrappers do; a refusing
        one keeps its own size. `topBar` puts a bar above the editor, like JUCE's
        standalone window does while the input is muted.
    */
    class FakeHost : public juce::Component, private juce::ComponentListener
    {
    public:
        FakeHost (std::unique_ptr<juce::Component> editorToHost, bool follows, int topBar = 0)
            : following (follows)
            , editor (std::move (editorToHost))
            , bar (topBar)
        {
            setOpaque (true);
            addAndMakeVisible (*editor);
            editor->setTopLeftPosition (0, bar);
            setSize (editor->getWidth(), editor->getHeight() + bar);
            editor->addComponentListener (this);
        }

        ~FakeHost() override
        {
            editor->removeComponentListener (this);
            removeFromDesktop();
        }

        void show()
        {
            setTopLeftPosition (0, 0);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
            toFront (true);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        juce::Component& getEditor() { return *editor; }

        bool following;

    private:
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized && following)
                setSize (editor->getWidth(), editor->getHeight() + bar);
        }

        std::unique_ptr<juce::Component> editor;
        int bar;
    };

    // Replaces the desktop's display list for the life of the object (restored after).
    class DisplayOverride
    {
    public:
        DisplayOverride (int userWidth, int userHeight)
            : displays (const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()))
            , saved (displays.displays)
        {
            jassert (! saved.isEmpty());
            auto d = saved.getFirst();
            d.totalArea = d.userArea = { 0, 0, userWidth, userHeight };
            displays.displays.clearQuick();
            displays.displays.add (d);
        }

        ~DisplayOverride() { displays.displays = saved; }

    private:
        juce::Displays& displays;
        juce::Array<juce::Displays::Display> saved;
    };

    // Mouse and key input through a window's peer, as the platform layer sends it.
    class PeerInput
    {
    public:
        // A pen is a pointer of its own: it can click while the mouse holds a drag.
        explicit PeerInput (juce::Component& window,
                            juce::MouseInputSource::InputSourceType sourceType = juce::MouseInputSource::InputSourceType::mouse)
            : peer (window.getPeer())
            , topLevel (window)
            , type (sourceType)
        {
        }

        void move (juce::Point<int> p, juce::ModifierKeys mods = {})
        {
            send (p, mods.withoutMouseButtons());
        }

        void press (juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            send (p, mods.withoutMouseButtons());
            juce::ModifierKeys::currentModifiers = mods;
            send (p, mods);
        }

        // Moves with the buttons of mods held down: a drag of whatever was pressed.
        void drag (juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            juce::ModifierKeys::currentModifiers = mods;
            send (p, mods);
        }

        void release (juce::Point<int> p, juce::ModifierKeys mods = {})
        {
            juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
            send (p, mods.withoutMouseButtons());
        }

        void click (juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            press (p, mods);
            release (p, mods.withoutMouseButtons());
        }

        void key (const juce::KeyPress& k) { peer->handleKeyPress (k); }

        // Centre of a component, in the window's coordinates (transforms applied).
        juce::Point<int> centreOf (juce::Component& c) const
        {
            return topLevel.getLocalPoint (&c, c.getLocalBounds().getCentre());
        }

    private:
        void send (juce::Point<int> p, juce::ModifierKeys mods)
        {
            time += 50;
            peer->handleMouseEvent (type, p.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time);
        }

        juce::ComponentPeer* peer;
        juce::Component& topLevel;
        juce::MouseInputSource::InputSourceType type;
        juce::int64 time = juce::Time::currentTimeMillis();
    };
} // namespace toolkit_testing
