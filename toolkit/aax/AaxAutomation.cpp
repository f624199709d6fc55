/*
 * Answers a host's question about which parameter lies under a Ctrl+Cmd click. Editor adds the
 * shield only when the processor was wrapped as AAX. The shield's hitTest() lets the mouse through
 * unless the gesture is held over a declaring control, mouseDown() then stores that control's
 * index, and getControlParameterIndex() hands it out when asked about the shield. Both mouse paths
 * share findParameterAt(), which climbs from the deepest component under the point towards the
 * editor.
 */
#include "toolkit/aax/AaxAutomation.h"

const juce::Identifier vyrAaxAutomationParameter { "vyrAaxAutomationParameter" };

namespace vyrAaxAutomation
{
    namespace
    {
        // JUCE modifier flags as the host gesture defines them: Shift 1, Ctrl 2, Alt 4,
        // Cmd 8, left 16, right 32, middle 64.
        constexpr int hitTestMask = 0x7B, hitTestValue = 0x1A;
        // Alt is in neither mask, so it may be held as well: Ctrl+Cmd+Alt+left is 30, and 30 &
        // 0x7B is still 0x1A. Adding Shift gives 27, which fails. The left button is left out of
        // pressMask because mouseDown() checks the buttons in the event itself.
        constexpr int pressMask = 0x6B, pressValue = 0x0A;
        constexpr int buttonMask = 0x70, buttonValue = 0x10;

        bool matches (int flags, int mask, int value) { return (flags & mask) == value; }

        bool isDisabledUpTo (const juce::Component* c)
        {
            for (; c != nullptr; c = c->getParentComponent())
                if (! c->isEnabled())
                    return true;

            return false;
        }
    } // namespace

    Editor::Editor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        if (p.wrapperType == juce::AudioProcessor::wrapperType_AAX)
            shield = std::make_unique<GestureShield> (*this);
    }

    Editor::~Editor()
    {
        shield.reset();
    }

    int Editor::getControlParameterIndex (juce::Component& component)
    {
        if (shield != nullptr && &component == shield.get())
            return shield->lastParameterIndex;

        return -1;
    }

    Editor::GestureShield::GestureShield (Editor& editorToCover)
        : owner (&editorToCover)
    {
        setMouseClickGrabsKeyboardFocus (false);
        setWantsKeyboardFocus (false);
        setAccessible (false);

        owner->addAndMakeVisible (this);
        setBounds (0, 0, owner->getWidth(), owner->getHeight());
        owner->addComponentListener (this);
    }

    Editor::GestureShield::~GestureShield()
    {
        // Must come before the base class leaves its parent, or the editor would report that child
        // change to a half-destroyed listener.
        owner->removeComponentListener (this);
    }

    void Editor::GestureShield::componentMovedOrResized (juce::Component&, bool, bool)
    {
        setBounds (0, 0, owner->getWidth(), owner->getHeight());
    }

    void Editor::GestureShield::componentChildrenChanged (juce::Component&)
    {
        if (raising)
            return;

        // toFront() reorders the editor's children and so calls this method again; the flag stops
        // the recursion.
        const juce::ScopedValueSetter<bool> guard (raising, true);
        toFront (false);
    }

    bool Editor::GestureShield::hitTest (int x, int y)
    {
        // Lets getComponentAt() in findParameterAt() look past the shield instead of finding the
        // shield itself.
        if (searching)
            return false;

        if (! matches (juce::ModifierKeys::currentModifiers.getRawFlags(), hitTestMask, hitTestValue))
            return false;

        if (juce::Component::getCurrentlyModalComponent() != nullptr)
            return false;

        return findParameterAt ({ x, y }).first;
    }

    void Editor::GestureShield::mouseDown (const juce::MouseEvent& e)
    {
        // Cleared first, so a press that doesn't qualify can't leave the previous answer behind.
        lastParameterIndex = -1;

        if (matches (juce::ModifierKeys::currentModifiers.getRawFlags(), pressMask, pressValue)
            && matches (e.mods.getRawFlags(), buttonMask, buttonValue))
        {
            const auto [found, index] = findParameterAt (e.getPosition());
            lastParameterIndex = found ? index : -1;
        }
    }

    std::pair<bool, int> Editor::GestureShield::findParameterAt (juce::Point<int> point)
    {
        const juce::ScopedValueSetter<bool> guard (searching, true);

        auto* editor = owner;
        auto* c = editor->getComponentAt (editor->getLocalPoint (this, point));

        if (c == nullptr)
            return { false, -1 };

        for (auto* p = c; p != nullptr && p != editor; p = p->getParentComponent())
            if (dynamic_cast<juce::TextEditor*> (p) != nullptr)
                return { false, -1 };

        int index = -1;

        for (;;)
        {
            if (c == editor)
                return { false, -1 };

            if (isDisabledUpTo (c))
                return { false, -1 };

            if (auto* custom = dynamic_cast<ParameterHitTest*> (c))
            {
                // The interface is asked before the property, and its answer ends the climb even
                // when it is -1.
                index = custom->getParameterIndexAt (c->getLocalPoint (this, point));
                break;
            }

            if (c->getProperties().contains (vyrAaxAutomationParameter))
            {
                index = (int) c->getProperties()[vyrAaxAutomationParameter];
                break;
            }

            c = c->getParentComponent();

            if (c == nullptr)
                return { false, -1 };
        }

        const auto& params = editor->processor.getParameters();

        // The cast turns -1 into a huge value, so one comparison rejects both negative and too
        // large indices. The click still counts as found.
        if ((unsigned int) index >= (unsigned int) params.size())
            return { true, -1 };

        return { true, params[index]->isAutomatable() ? index : -1 };
    }
} // namespace vyrAaxAutomation
