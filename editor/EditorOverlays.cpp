/*
 * Runs what floats over the editor: the flash on a button, the info and options panels, the
 * closing of the preset and state menus and the stacking order among them. The panels fade through
 * an animator, and both panel methods end in updateOverlayOrder, which puts the layers back in
 * order with an open dialog on top. While the info panel is open, a global mouse listener watches
 * for clicks outside it. The menus may be closed from other threads; the work is then posted to
 * the message thread, guarded by a SafePointer.
 */
#include "editor/PluginEditor.h"

#include "toolkit/widgets/AnimationClock.h"

namespace
{
    bool alphaIsOne (float alpha)
    {
        return std::abs (alpha - 1.0f) <= 1.0e-7f;
    }

    // Dismisses a state menu once its fade-out has run. Held by nobody but itself and
    // JUCE's shutdown list, so a pending one neither outlives the process nor reaches an
    // editor: it knows only the box, and keeps the box's look alive until the box is gone
    // (the last editor may close during the fade).
    class DelayedCalloutDismiss : private juce::Timer, public juce::DeletedAtShutdown
    {
    public:
        // Must be created with new, since timerCallback deletes the object.
        DelayedCalloutDismiss (juce::CallOutBox& box, int delayMs, std::shared_ptr<juce::LookAndFeel> boxLook)
            : target (&box), look (std::move (boxLook))
        {
            startTimer (delayMs);
        }

        ~DelayedCalloutDismiss() override
        {
            // Matters when JUCE shuts down before the timer fires: a box still drawn with this
            // look must let go of it before the shared pointer does. After timerCallback the look
            // is already cleared and nothing happens here.
            if (auto* b = target.getComponent())
                if (look != nullptr && &b->getLookAndFeel() == look.get())
                    b->setLookAndFeel (nullptr);
        }

    private:
        void timerCallback() override
        {
            stopTimer();

            if (auto* b = target.getComponent())
            {
                // The box may outlive this object, which can hold the last reference to the look,
                // so the look comes off first.
                b->setLookAndFeel (nullptr);
                b->dismiss();
            }

            // No member may be touched after this.
            delete this;
        }

        juce::Component::SafePointer<juce::CallOutBox> target;
        std::shared_ptr<juce::LookAndFeel> look;
    };
} // namespace

void DrovasMirelluxAudioProcessorEditor::flashComponent (juce::Component& target, float peakAlpha, int flashes)
{
    // One overlay serves all targets, so a new flash takes over from one still running.
    auto& overlay = buttonFlashOverlay;
    overlay.fillColour = juce::Colours::white;
    overlay.repaint();

    if (auto* bar = dynamic_cast<BarButton*> (&target))
    {
        overlay.cornerRadius = bar->cornerRadius;
        overlay.roundTopLeft = bar->roundTopLeft;
        overlay.roundTopRight = bar->roundTopRight;
        overlay.roundBottomRight = bar->roundBottomRight;
        overlay.roundBottomLeft = bar->roundBottomLeft;
    }
    else
    {
        overlay.cornerRadius = 12.0f;
        overlay.roundTopLeft = overlay.roundTopRight = overlay.roundBottomRight = overlay.roundBottomLeft = true;
    }
    overlay.repaint();

    // The overlay has to share the target's parent, because getBounds is given in the parent's
    // coordinates.
    auto* parent = target.getParentComponent() != nullptr ? target.getParentComponent() : this;

    if (overlay.getParentComponent() != parent)
    {
        if (auto* oldParent = overlay.getParentComponent())
            oldParent->removeChildComponent (&overlay);

        overlay.setVisible (true);
        parent->addChildComponent (overlay);
    }

    overlay.setBounds (target.getBounds());
    overlay.toFront (false);

    overlay.mode = EphemeralOverlay::flash;
    overlay.fadeInMs = 60;
    overlay.fadeOutMs = 260;
    overlay.targetAlpha = juce::jlimit (0.0f, 1.0f, peakAlpha);
    overlay.fadingOut = false;
    // At least one flash is shown, even for 0. With 60 ms in and 260 ms out, two flashes take
    // about 640 ms.
    overlay.flashesLeft = juce::jmax (1, flashes);
    overlay.startMs = vyrDSP::ui::AnimationClock::nowMs();
    overlay.startAlpha = 0.0f;
    overlay.setAlpha (0.0f);
    overlay.setVisible (true);
    overlay.toFront (false);
    overlay.repaint();

    // Raising the overlay may have put it over an open dialog.
    if (openDialogCount > 0)
        if (auto* top = topDialog.get())
            top->toFront (true);
}

void DrovasMirelluxAudioProcessorEditor::toggleInfoPanel()
{
    if (infoPanel.isVisible())
    {
        // The animator fades a proxy image of the panel, so the panel itself can be hidden at
        // once. The snapshot needs the panel on screen.
        if (infoPanel.isShowing())
            animator.animateComponent (&infoPanel, infoPanel.getBounds(), 0.0f, 200, true, 1.0, 1.0);

        infoPanel.setVisible (false);

        if (globalMouseCloserRegistered)
        {
            juce::Desktop::getInstance().removeGlobalMouseListener (&globalMouseCloser);
            globalMouseCloserRegistered = false;
        }
    }
    else
    {
        // Reopened during its fade-out: the fade would hide it at its end.
        animator.cancelAnimation (&infoPanel, false);
        infoPanel.setVisible (true);

        // A panel still at full alpha simply appears; otherwise it fades in from 0 over 200 ms.
        if (! alphaIsOne (infoPanel.getAlpha()))
        {
            infoPanel.setAlpha (0.0f);
            infoPanel.setVisible (true);
            animator.animateComponent (&infoPanel, infoPanel.getBounds(), 1.0f, 200, false, 1.0, 1.0);
        }

        // The flag keeps adding and removing the listener in pairs.
        if (! globalMouseCloserRegistered)
        {
            juce::Desktop::getInstance().addGlobalMouseListener (&globalMouseCloser);
            globalMouseCloserRegistered = true;
        }
    }

    updateOverlayOrder();
}

void DrovasMirelluxAudioProcessorEditor::setOptionsPanelOpen (bool open)
{
    optionsButton.setButtonText (open ? "-" : "+");

    if (open)
    {
        // Called before the panel appears, so it doesn't open on stale values.
        syncFromProcessor();
        animator.cancelAnimation (&optionsPanel, false);
        optionsPanel.setVisible (true);

        if (! alphaIsOne (optionsPanel.getAlpha()))
        {
            optionsPanel.setAlpha (0.0f);
            optionsPanel.setVisible (true);
            animator.animateComponent (&optionsPanel, optionsPanel.getBounds(), 1.0f, 200, false, 1.0, 1.0);
        }
    }
    else
    {
        if (optionsPanel.isShowing())
            animator.animateComponent (&optionsPanel, optionsPanel.getBounds(), 0.0f, 200, true, 1.0, 1.0);

        optionsPanel.setVisible (false);
    }

    updateOverlayOrder();
}

void DrovasMirelluxAudioProcessorEditor::VyrDSPGlobalMouseCloser::mouseDown (const juce::MouseEvent& e)
{
    auto* ed = editor.getComponent();

    if (ed == nullptr)
        return;

    const auto now = vyrDSP::ui::AnimationClock::nowMs();
    const auto p = e.getScreenPosition();

    // An event with the same time and position as the last handled click is taken as a repeat of
    // it.
    if ((ed->lastOutsideClickMs == now && ed->lastOutsideClickPos == p) || ! ed->infoPanel.isVisible())
        return;

    if (ed->openDialogCount > 0)
        return;

    if (ed->infoPanel.getScreenBounds().contains (p) || ed->hitboxButton.getScreenBounds().contains (p))
        return;

    ed->lastOutsideClickMs = now;
    ed->lastOutsideClickPos = p;

    juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> self (ed);
    // Toggling removes this listener, so it waits until the event has been handled. The panel may
    // have been closed by then, and a toggle would open it again, hence the second check.
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr && self->infoPanel.isVisible())
            self->toggleInfoPanel();
    });
}

void DrovasMirelluxAudioProcessorEditor::updateOverlayOrder()
{
    if (openDialogCount > 0)
        bypassDimOverlay.setVisible (false);

    if (tearingDown)
        return;

    for (auto* panel : { &optionsPanel, &infoPanel })
        if (panel->isVisible())
            panel->toFront (false);

    if (openDialogCount > 0)
        if (auto* top = topDialog.get())
            top->toFront (true);

    // Each toFront goes above the one before, so the list runs from bottom to top: the dim overlay
    // lowest, buttonFlashOverlay highest. flashComponent can move that overlay to another parent,
    // where it is left alone.
    for (juce::Component* c : { static_cast<juce::Component*> (&bypassDimOverlay), static_cast<juce::Component*> (&infoPanel),
                                static_cast<juce::Component*> (&optionsPanel), static_cast<juce::Component*> (&prevPresetButton),
                                static_cast<juce::Component*> (&nextPresetButton),
                                static_cast<juce::Component*> (&presetDisplayButton),
                                static_cast<juce::Component*> (&slotAButton), static_cast<juce::Component*> (&slotBButton),
                                static_cast<juce::Component*> (&optionsButton),
                                static_cast<juce::Component*> (&presetFlashOverlay),
                                static_cast<juce::Component*> (&buttonFlashOverlay) })
        if (c->getParentComponent() == this)
            c->toFront (false);

    // Open menus go above the widgets, and the dialog raised after them goes above the menus.
    for (auto* box : { presetCallout.getComponent(), stateMenuCallout.getComponent() })
        if (box != nullptr && box->isShowing())
            box->toFront (true);

    if (openDialogCount > 0)
    {
        if (auto* top = topDialog.get())
        {
            top->setBounds (0, 0, getWidth(), getHeight());
            top->toFront (true);
        }
    }
}

// Does nothing while the preset menu is still showing. Otherwise the lock is cleared with an empty
// var and the hover is settled: reset outright in teardown, else kept only on a button under the
// mouse.
void DrovasMirelluxAudioProcessorEditor::releaseMenuHoverLock()
{
    if (auto* box = presetCallout.getComponent())
        if (box->isShowing())
            return;

    for (auto* b : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
        b->getProperties().set ("menuHoverLock", juce::var());

    if (tearingDown)
    {
        for (auto* b : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
            b->resetHover();
    }
    else
    {
        resetPresetBarHover();
    }
}

void DrovasMirelluxAudioProcessorEditor::resetPresetBarHover()
{
    const auto mouse = juce::Desktop::getInstance().getMousePosition();

    for (auto* b : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
        if (! b->getScreenBounds().contains (mouse))
            b->setHoverTarget (0.0f);
}

// ---- menus closed from anywhere --------------------------------------------------------

void DrovasMirelluxAudioProcessorEditor::dismissPresetCallouts()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return;

    if (! mm->isThisTheMessageThread())
    {
        if (tearingDown)
            return;

        juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->dismissPresetCallouts();
        });
        return;
    }

    if (auto* box = presetCallout.getComponent())
    {
        // Finishes a running fade at its end state before the box is dismissed.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
        // The editor must stop listening first, or the dismissal would call back into it.
        box->removeComponentListener (this);
        box->setLookAndFeel (nullptr);
        box->dismiss();
    }

    presetCallout = nullptr;

    // Cleared here without asking whether the menu shows, unlike in releaseMenuHoverLock, because
    // it has just been dismissed.
    for (auto* b : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
        b->getProperties().set ("menuHoverLock", juce::var());

    if (tearingDown)
    {
        for (auto* b : { &prevPresetButton, &presetDisplayButton, &nextPresetButton })
            b->resetHover();
    }
    else
    {
        resetPresetBarHover();
    }
}

void DrovasMirelluxAudioProcessorEditor::dismissStateContextMenu()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return;

    if (! mm->isThisTheMessageThread())
    {
        if (tearingDown)
            return;

        juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->dismissStateContextMenu();
        });
        return;
    }

    if (auto* box = stateMenuCallout.getComponent())
    {
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, false);
        box->removeComponentListener (this);
        // A menu that is fading out must not take clicks any more.
        box->setInterceptsMouseClicks (false, false);

        if (tearingDown)
        {
            box->setLookAndFeel (nullptr);
            box->dismiss();
        }
        else
        {
            if (box->isShowing())
                juce::Desktop::getInstance().getAnimator().animateComponent (box, box->getBounds(), 0.0f, 250, true, 1.0, 1.0);

            box->setVisible (false);

            // The delay equals the 250 ms fade above; change both together. calloutLook is passed
            // along because the editor may close before the delay ends.
            new DelayedCalloutDismiss (*box, 250, calloutLook);
        }
    }

    // Cleared at once, so the editor no longer refers to the old menu while it is still fading.
    stateMenuCallout = nullptr;
}
