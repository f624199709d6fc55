#pragma once

#include "toolkit/widgets/BarButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/*  The context menu of an A/B slot button: four bar buttons stacked in rows, shown in a
    call-out box above the button. Each button runs its action and then onDismiss.
*/
class VyrStateMenu : public juce::Component
{
public:
    explicit VyrStateMenu (int slotShown);

    void resized() override;

    void setupButton (BarButton& button, std::function<void()> action, bool roundTopLeft, bool roundTopRight,
                      bool roundBottomLeft, bool roundBottomRight);

    static constexpr int menuWidth = 160;
    static constexpr int menuHeight = 128;
    static constexpr int rowHeight = 32;

    const int slot;
    BarButton copyToOtherButton;
    BarButton copyStateButton;
    BarButton pasteStateButton;
    BarButton resetButton;

    std::function<void()> onDismiss;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VyrStateMenu)
};
