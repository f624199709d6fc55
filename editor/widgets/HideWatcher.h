#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Calls back when a component stops showing: it or any parent is hidden, its window is
// minimised, or it leaves its window.
class HideWatcher : private juce::ComponentMovementWatcher
{
public:
    HideWatcher (juce::Component& watched, std::function<void()> hidden)
        : juce::ComponentMovementWatcher (&watched)
        , component (watched)
        , onHidden (std::move (hidden))
    {
    }

private:
    void componentVisibilityChanged() override
    {
        if (! component.isShowing() && onHidden != nullptr)
            onHidden();
    }

    void componentPeerChanged() override
    {
        if (component.getPeer() == nullptr && onHidden != nullptr)
            onHidden();
    }

    void componentMovedOrResized (bool, bool) override {}

    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    using juce::ComponentMovementWatcher::componentMovedOrResized;

    juce::Component& component;
    std::function<void()> onHidden;
};
