/*
 * Wraps a plug-in editor in a frame that can show it at several sizes, and gives the host that
 * frame as the editor. Editor takes ownership of the real editor and its Surface holds it as
 * content, with the size button and menu beside it. A chosen size leaves Surface through the
 * onResize callback, while the pending, current and saved percentages track how far it has got.
 * The fields are plain and unlocked, as JUCE components and timers work on the message thread.
 * Base and member order matters here, because it fixes the order of destruction.
 */
#pragma once

#include "toolkit/rescale/TeardownLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vyrRescale
{
    /*  Shows a fixed-size content component scaled to 75, 100, 150 or 200 %, with a size
        button and menu in its bottom-right corner. A size is a request to the owner (and
        through it to the host); it counts as taken only after two consecutive polls find
        the host window at it, and only a size the user chose and the host took is saved.
    */
    class Surface : public juce::Component, public juce::Timer, private juce::ComponentListener
    {
    public:
        static constexpr int steps[] = { 75, 100, 150, 200 };
        static constexpr int pollMs = 200;
        static constexpr int fadeFrameMs = 16;
        // At one frame every 16 ms, a 250 ms fade gets about 15 frames.
        static constexpr double fadeMs = 250.0;
        static constexpr juce::uint32 hostTimeoutMs = 1500;

        // Unscoped, so the names belong to Surface itself. Inside ResizeButton, menuOpen means
        // that class's bool, which hides the enumerator.
        enum MenuState
        {
            menuClosed = 0,
            menuOpening = 1,
            menuOpen = 2,
            menuClosing = 3
        };

        //==============================================================================
        class ResizeButton : public juce::Button, public juce::Timer
        {
        public:
            ResizeButton();
            ~ResizeButton() override;

            // juce::Button tracks its over and down states and triggers clicks in its own mouse
            // handlers, so an override that leaves out the base call loses that behaviour.
            void mouseEnter (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            void paintButton (juce::Graphics&, bool, bool) override;
            void timerCallback() override;

            void updateHoverTarget();

            juce::Path icon;
            bool pressStartedHere = false;
            bool menuOpen = false;
            // Separate start and end values let a fade begin anywhere: one reversed at 0.4 can run
            // from 0.4 to 0 without a jump.
            float hoverAmount = 0.0f, hoverFrom = 0.0f, hoverTo = 0.0f;
            double fadeStartMs = 0.0;

        private:
            float currentFadeValue() const;
        };

        class Row : public juce::Button, public juce::Timer
        {
        public:
            Row (int stepPercent, const juce::Font& rowFont);
            ~Row() override;

            void mouseEnter (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void paintButton (juce::Graphics&, bool, bool) override;
            void timerCallback() override;

            const int step;
            bool isCurrent = false, isFirst = false, isLast = false;
            juce::Font font;
            float hoverAmount = 0.0f, hoverFrom = 0.0f, hoverTo = 0.0f;
            // A 32-bit millisecond count wraps after about 49.7 days. Elapsed time stays right
            // across the wrap if taken as an unsigned difference: from 4294967040 to 256 gives 512
            // ms.
            juce::uint32 hoverStartMs = 0;

        private:
            void fadeTo (float target);
        };

        class Menu : public juce::Component
        {
        public:
            ~Menu() override;
            void paint (juce::Graphics&) override;

            // Owns the rows, since a JUCE parent doesn't delete its child components. They go
            // before the Component base of Menu, so each can still detach from a live parent.
            std::vector<std::unique_ptr<Row>> rows;
        };

        class MenuBox : public juce::CallOutBox
        {
        public:
            MenuBox (Menu& menu, juce::Rectangle<int> area, juce::Component* parent, Surface& owner);
            ~MenuBox() override;

            // These two replace the stock CallOutBox handling, in which Escape or a click outside
            // dismisses the box.
            bool keyPressed (const juce::KeyPress&) override;
            void inputAttemptWhenModal() override;

            Surface& owner;
        };

        class MenuLook : public juce::LookAndFeel_V4
        {
        public:
            ~MenuLook() override;
            void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
            int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
        };

        //==============================================================================
        Surface (std::unique_ptr<juce::Component> content, const juce::String& name, const juce::Font& menuFont,
                 std::function<void (int, int)> onResize);
        ~Surface() override;

        void requestScale (int percent, bool fromUser);
        bool fitsOnScreen (int percent);
        int detectHostScale();

        // Rescale-<name>.settings in the maker's settings folder.
        juce::File getSettingsFile() const;

        void showMenu();
        void closeMenu();
        void dismissMenu();

        void resized() override;
        void timerCallback() override;

        juce::Component* getContent() const noexcept { return content.get(); }
        ResizeButton& getResizeButton() noexcept { return resizeButton; }
        Menu* getMenu() const noexcept { return menu.get(); }
        MenuBox* getMenuBox() const noexcept { return menuBoxRef.getComponent(); }
        int getMenuState() const noexcept { return menuState; }
        int getSavedPercent() const noexcept { return savedPercent; }
        int getCurrentPercent() const noexcept { return currentPercent; }
        int getPendingPercent() const noexcept { return pendingPercent; }

    private:
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

        void keepStandaloneWindowOnScreen();
        void toggleMenu();
        void placeMenuBox();
        void menuTimerStep();
        void onRowClicked (int step);
        juce::Rectangle<int> hostAreaForEditor (juce::Component& editor, juce::Component& host) const;

        // Declared first so that it is destroyed after the components below, because a LookAndFeel
        // must outlive every component that uses it.
        MenuLook menuLook;
        std::unique_ptr<juce::Component> content;
        juce::String settingsName;
        juce::Font menuFont;
        std::function<void (int, int)> onResize;
        ResizeButton resizeButton;

        int menuState = menuClosed;
        float fadeFrom = 0.0f, fadeTo = 0.0f;
        double fadeStartMs = 0.0;
        std::unique_ptr<Menu> menu;
        // CallOutBox keeps only a reference to its content, so the box must be destroyed before
        // the menu. Its place after menu ensures that at teardown; code that resets them by hand
        // must keep the same order.
        std::unique_ptr<MenuBox> menuBox;
        // Becomes null by itself once the box is deleted, so getMenuBox() never returns a dangling
        // pointer.
        juce::Component::SafePointer<MenuBox> menuBoxRef;

        int savedPercent = 100;
        // 0 isn't one of the steps, so neither of these starts out looking like a real size.
        int currentPercent = 0;
        int pendingPercent = 0;
        juce::Point<int> nativeSize;
        // Carries the origin of a request until the host has taken it, as only then is it known
        // whether to save.
        bool pendingFromUser = false;
        // One flag is enough for the two-poll rule, but a poll that doesn't match has to clear it,
        // or two separate matches would count as consecutive.
        bool hostMatchSeen = false;
        bool shrinkRequested = false;
        juce::uint32 requestTimeMs = 0;

        // Lets a delayed callback hold a WeakReference and test whether the Surface still exists.
        // Being declared after the menu and content, it is cleared before they are destroyed.
        JUCE_DECLARE_WEAK_REFERENCEABLE (Surface)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Surface)
    };

    //==============================================================================
    // The editor the host receives: the real editor inside a Surface, sized by it. The host
    // may delete it from another thread: all of it, the Surface and the real editor
    // included, then goes away under the message manager's lock.
    class Editor : private TeardownLock, public juce::AudioProcessorEditor, public juce::Timer
    {
    public:
        Editor (juce::AudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor> wrapped,
                const juce::String& name, const juce::Font& menuFont);
        ~Editor() override;

        void resized() override;
        // The host calls these on the outer editor, the only one it knows, so the wrapped editor
        // learns of them only by being passed the call.
        void setControlHighlight (juce::AudioProcessorEditor::ParameterControlHighlightInfo) override;
        int getControlParameterIndex (juce::Component&) override;
        bool supportsHostMIDIControllerPresence (bool hostMIDIControllerIsAvailable) override;
        void timerCallback() override;

        Surface& getSurface() noexcept { return surface; }
        juce::AudioProcessorEditor* getWrappedEditor() const noexcept;

    private:
        Surface surface;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
    };
} // namespace vyrRescale
