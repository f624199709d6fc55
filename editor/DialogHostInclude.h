#pragma once

// The dialog framework's hosts. The editor's stack needs the complete types to own and
// delete them; until the dialog framework is in the tree a minimal stand-in keeps the
// stack compiling (no code can open a dialog without the framework).
#if __has_include("toolkit/dialog/VyrDialog.h")
 #include "toolkit/dialog/VyrDialog.h"
#else
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <functional>

namespace vyrDSP::ui
{
    class ModalTransitionHost : public juce::Component
    {
    public:
        void startClosing (std::function<void()> onFinished)
        {
            if (onFinished != nullptr)
                onFinished();
        }
    };
} // namespace vyrDSP::ui

namespace VyrDialog
{
    class EmbeddedDialogHost : public vyrDSP::ui::ModalTransitionHost
    {
    };
} // namespace VyrDialog
#endif
