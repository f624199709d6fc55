/*
 * Builds the four-button menu of one slot, stacks the buttons and gives them their look and click
 * handling. The labels are set on construction, but a button is added and shown only once
 * setupButton is called for it, which also ties its action to onDismiss.
 */
#include "presetui/StateMenu.h"

#include "toolkit/widgets/Fonts.h"

VyrStateMenu::VyrStateMenu (int slotShown)
    : slot (slotShown > 0 ? 1 : 0)
    , copyToOtherButton (slot == 0 ? "Copy A to B" : "Copy B to A", montserratFont (18.0f))
    , copyStateButton ("Copy state", montserratFont (18.0f))
    , pasteStateButton ("Paste state", montserratFont (18.0f))
    , resetButton ("Reset to default", montserratFont (18.0f))
{
}

void VyrStateMenu::resized()
{
    auto area = getLocalBounds();

    // Four rows of 32 fill the menu height of 128 exactly. In a smaller area the last rows shrink,
    // down to zero.
    for (auto* b : { &copyToOtherButton, &copyStateButton, &pasteStateButton, &resetButton })
        b->setBounds (area.removeFromTop (juce::jmin (rowHeight, area.getHeight())));
}

void VyrStateMenu::setupButton (BarButton& button, std::function<void()> action, bool roundTopLeft,
                                bool roundTopRight, bool roundBottomLeft, bool roundBottomRight)
{
    addAndMakeVisible (button);
    button.drawOutline = false;
    button.forceLightText = true;
    button.barHoverFill = true;
    button.repaint();
    button.cornerRadius = 12.0f;
    button.roundTopLeft = roundTopLeft;
    button.roundTopRight = roundTopRight;
    button.roundBottomLeft = roundBottomLeft;
    button.roundBottomRight = roundBottomRight;
    button.textJustification = juce::Justification::centredLeft;
    button.textInset = 16;

    // The action may delete the menu, and this handler with it: work on copies.
    button.onClick = [safeThis = juce::Component::SafePointer<VyrStateMenu> (this), action = std::move (action)]
    {
        const auto menu = safeThis;
        const auto run = action;

        // A button with an empty action still dismisses the menu.
        if (run)
            run();

        // If the action deleted the menu, the pointer is null and there is nothing left to
        // dismiss.
        if (menu != nullptr && menu->onDismiss)
        {
            const auto dismiss = menu->onDismiss;
            dismiss();
        }
    };
}
