/*
 * Takes closed dialogs off the editor's stack and keeps the rest of the editor in step with it.
 * Closing starts in releaseDialogHost, which lets a transition host play its closing first, and
 * ends in destroyDialogHost, which removes the host and calls refreshDialogStack. That last step
 * derives openDialogCount and topDialog from dialogHosts, so it has to follow a change to the
 * list. Closing calls from other threads are posted to the message thread.
 */
#include "editor/PluginEditor.h"

#include "toolkit/dialog/VyrDialog.h"
#include "toolkit/widgets/AnimationClock.h"

void DrovasMirelluxAudioProcessorEditor::refreshDialogStack()
{
    openDialogCount = (int) dialogHosts.size();
    topDialog = (! dialogHosts.empty() && dialogHosts.back() != nullptr)
                    ? static_cast<juce::Component*> (dialogHosts.back().get())
                    : nullptr;

    if (openDialogCount > 0)
        bypassDimOverlay.setVisible (false);

    // With the last dialog gone the bypass widgets are set again from the parameter, where a value
    // above 0.5 counts as on. During teardown this is skipped.
    if (openDialogCount == 0 && ! tearingDown)
    {
        // Opening a dialog hid the dim overlay: bring the bypass display back.
        const bool bypassOn = bypassParam != nullptr && bypassParam->getValue() > 0.5f;
        bypassSwitch.setToggleState (bypassOn, juce::dontSendNotification);
        bypassIndicator.setVisible (! bypassOn);
        bypassDimShown = bypassOn;

        startBypassDimTransition (bypassOn);
        updateOverlayOrder();
    }

    if (auto* top = topDialog.get())
    {
        top->setBounds (0, 0, getWidth(), getHeight());
        top->toFront (true);
        top->grabKeyboardFocus();
    }
}

void DrovasMirelluxAudioProcessorEditor::releaseDialogHost (juce::Component* host)
{
    juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> self (this);
    juce::Component::SafePointer<juce::Component> hostRef (host);

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return;

    if (! mm->isThisTheMessageThread())
    {
        juce::MessageManager::callAsync ([self, hostRef]
        {
            if (self != nullptr && hostRef != nullptr)
                self->releaseDialogHost (hostRef.getComponent());
        });
        return;
    }

    auto* transitionHost = dynamic_cast<vyrDSP::ui::ModalTransitionHost*> (host);

    if (transitionHost == nullptr)
    {
        destroyDialogHost (host);
        return;
    }

    // The host stays in dialogHosts until the closing has run. Either side may be deleted
    // meanwhile, so both pointers are checked again.
    transitionHost->startClosing ([self, hostRef]
    {
        if (self != nullptr && hostRef != nullptr)
            self->destroyDialogHost (hostRef.getComponent());
    });
}

void DrovasMirelluxAudioProcessorEditor::destroyDialogHost (juce::Component* host)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return;

    if (! mm->isThisTheMessageThread())
    {
        juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> self (this);
        juce::Component::SafePointer<juce::Component> hostRef (host);

        // Off the message thread the host still fades out before it goes.
        juce::MessageManager::callAsync ([self, hostRef]
        {
            if (self != nullptr && hostRef != nullptr)
                self->releaseDialogHost (hostRef.getComponent());
        });
        return;
    }

    // A null host, or one already erased by an earlier call, finds no entry and changes nothing.
    auto it = std::find_if (dialogHosts.begin(), dialogHosts.end(),
                            [host] (const auto& entry) { return host != nullptr && static_cast<juce::Component*> (entry.get()) == host; });

    if (it == dialogHosts.end())
        return;

    // The host's look may live in its own content.
    host->setLookAndFeel (nullptr);
    removeChildComponent (host);

    dialogHosts.erase (it);
    // Recounted only after the erase: closing the upper of two dialogs leaves a count of 1 and
    // brings the lower one to the front with focus.
    refreshDialogStack();
}
