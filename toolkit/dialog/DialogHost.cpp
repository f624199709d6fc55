/*
 * Shows modal dialogs as components laid over the editor, fading them and their backdrop in and
 * out. Factory::showOwnedModal() wraps the content in an EmbeddedDialogHost, gives the host to the
 * editor and starts the opening fade. Buttons and keys end in one shared close function, which
 * delivers a single result on the message thread and then asks the editor to release the host.
 * Hosts under the same parent pass the backdrop between them, so stacked dialogs don't darken the
 * editor twice. A host must therefore have its parent before startOpening() runs.
 */
#include "toolkit/dialog/DialogHost.h"

#include "editor/PluginEditor.h"
#include "toolkit/widgets/AnimationClock.h"

#include <atomic>

namespace vyrDSP::ui
{
    ModalTransitionHost::ModalTransitionHost()
    {
        setOpaque (false);
        // Clicks stop at the host and don't reach its children; EmbeddedDialogHost switches the
        // children back on.
        setInterceptsMouseClicks (true, false);
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (false);

        holder = std::make_unique<juce::Component>();
        addAndMakeVisible (*holder);
        holder->setAlpha (0.0f);
    }

    ModalTransitionHost::~ModalTransitionHost()
    {
        stopTimer();
        setLookAndFeel (nullptr);
        // Destroying the host in the middle of a fade drops the pending callback without calling
        // it.
        onCloseFinished = nullptr;
        holder.reset();
    }

    void ModalTransitionHost::paint (juce::Graphics& g)
    {
        if (drawsBackdrop)
            g.fillAll (juce::Colours::black.withAlpha (backdropAlpha * backdropLevel));
    }

    void ModalTransitionHost::startOpening()
    {
        // The newest dialog takes the backdrop over at the level it has now.
        if (auto* parent = getParentComponent())
        {
            for (auto* child : parent->getChildren())
            {
                auto* other = dynamic_cast<ModalTransitionHost*> (child);

                if (other == nullptr || other == this || ! other->drawsBackdrop)
                    continue;

                // If the other dialog's backdrop stands at 0.6, this one starts from 0.6 and rises
                // to 1, so the darkness doesn't jump when dialogs are stacked.
                backdropFrom = other->backdropLevel;
                other->drawsBackdrop = false;
                other->repaint();
            }
        }

        backdropLevel = backdropFrom;
        transitionStartMs = AnimationClock::nowMsHiRes();
        startTimer (16);
    }

    void ModalTransitionHost::startClosing (std::function<void()> onFinished)
    {
        // A second call is ignored together with its callback; the first fade goes on.
        if (closing)
            return;

        closing = true;
        onCloseFinished = std::move (onFinished);
        // A dialog can be closed before it has fully opened. Starting from its present alpha, say
        // 0.5, keeps it from flashing up to full before it fades.
        closeStartAlpha = holder != nullptr ? holder->getAlpha() : 0.0f;
        backdropFrom = backdropLevel;

        // A dialog still open underneath keeps the backdrop at the level it has now.
        if (drawsBackdrop)
        {
            if (auto* parent = getParentComponent())
            {
                // Counts down from the topmost child, so the frontmost dialog that isn't closing
                // gets the backdrop. With none left, this host keeps it and fades it out.
                for (int i = parent->getNumChildComponents(); --i >= 0;)
                {
                    auto* other = dynamic_cast<ModalTransitionHost*> (parent->getChildComponent (i));

                    if (other == nullptr || other == this || other->closing)
                        continue;

                    other->drawsBackdrop = true;
                    other->backdropLevel = backdropLevel;
                    // Set along with the level because timerCallback() computes the level from it
                    // if that dialog is still opening.
                    other->backdropFrom = backdropLevel;
                    drawsBackdrop = false;
                    other->repaint();
                    break;
                }
            }
        }

        // The controls can't be used during the fade out, when the result has normally been chosen
        // already.
        if (holder != nullptr)
            holder->setEnabled (false);

        transitionStartMs = AnimationClock::nowMsHiRes();
        startTimer (16);
    }

    void ModalTransitionHost::timerCallback()
    {
        // Progress comes from the clock, not from counting ticks, so late timer calls don't
        // stretch the fade. The limit makes t reach exactly 1, which ends it.
        const auto t = (float) juce::jlimit (0.0, 1.0, (AnimationClock::nowMsHiRes() - transitionStartMs) / transitionMs);
        // Eases both ends: t = 0.25 gives about 0.16, 0.5 gives 0.5 and 0.75 gives about 0.84.
        const auto e = t * t * (3.0f - 2.0f * t);

        if (holder != nullptr)
            holder->setAlpha (closing ? (1.0f - e) * closeStartAlpha : e);

        // Halfway through opening from 0.6 the level is 0.6 + 0.4 * 0.5 = 0.8; halfway through
        // closing from 0.6 it is 0.3.
        backdropLevel = closing ? (1.0f - e) * backdropFrom : backdropFrom + (1.0f - backdropFrom) * e;
        repaint();

        if (t >= 1.0f)
        {
            // Stopped before the callback, since the host may no longer exist after it.
            stopTimer();

            if (closing)
            {
                // Normally destroys this host: nothing of it is touched afterwards.
                auto finished = std::move (onCloseFinished);
                // A moved-from std::function has no specified content, so it is emptied
                // explicitly. The local copy keeps the callable alive while the host is being
                // destroyed.
                onCloseFinished = nullptr;

                if (finished != nullptr)
                    finished();
            }
        }
    }
} // namespace vyrDSP::ui

namespace VyrDialog
{
    EmbeddedDialogHost::EmbeddedDialogHost (std::unique_ptr<VyrModalContent> contentToOwn)
        : content (std::move (contentToOwn))
    {
        setOpaque (false);
        setInterceptsMouseClicks (true, true);
        setMouseClickGrabsKeyboardFocus (false);

        if (content != nullptr)
            holder->addAndMakeVisible (*content);

        setWantsKeyboardFocus (true);
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        // A separate timer from the one that drives the fade, hence the qualified name: this one
        // ticks the content for the whole life of the host, during both fades too.
        juce::MultiTimer::startTimer (1, 16);
    }

    EmbeddedDialogHost::~EmbeddedDialogHost()
    {
        juce::MultiTimer::stopTimer (1);
        // The look may live in the content, which goes first.
        setLookAndFeel (nullptr);
        closeFunction = nullptr;
        content.reset();
    }

    bool EmbeddedDialogHost::keyPressed (const juce::KeyPress& key)
    {
        // Keys are still swallowed while fading out, so they neither close the dialog twice nor
        // reach the editor.
        if (closing)
            return true;

        if (key.isKeyCode (juce::KeyPress::escapeKey))
        {
            requestCloseAsync (cancelled);
            return true;
        }

        // A dialog button that has the keyboard focus answers Return and Space itself: Tab
        // to CANCEL and Return cancels. Ctrl or Command with Return still confirms.
        if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
        {
            const auto mods = key.getModifiers();

            // With one of these modifiers held, Return skips the focused button and goes on to the
            // confirm test below; Space is merely swallowed.
            if (! mods.isCtrlDown() && ! mods.isCommandDown() && ! mods.isAltDown())
            {
                if (auto* button = focusedButton())
                {
                    button->triggerClick();
                    return true;
                }
            }
        }

        if (key.isKeyCode (juce::KeyPress::returnKey))
        {
            const auto mods = key.getModifiers();

            // Content that doesn't confirm on plain Return needs Ctrl or Command with it.
            // Otherwise the key is consumed without effect.
            if (content != nullptr && (content->returnKeyConfirms() || mods.isCtrlDown() || mods.isCommandDown()))
                requestCloseAsync (confirmed);

            return true;
        }

        if (key.isKeyCode (juce::KeyPress::tabKey))
        {
            moveFocusWithin (! key.getModifiers().isShiftDown());
            return true;
        }

        // The dialog is modal: no key reaches the editor behind it.
        return true;
    }

    juce::Button* EmbeddedDialogHost::focusedButton() const
    {
        auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());

        // A focused button outside this dialog's content doesn't count, so Return can't press
        // something behind the dialog.
        if (button == nullptr || content == nullptr || ! content->isParentOf (button))
            return nullptr;

        return button->isShowing() && button->isEnabled() ? button : nullptr;
    }

    void EmbeddedDialogHost::moveFocusWithin (bool forward)
    {
        // The traverser gives the controls in tab order; hidden and disabled ones are removed so
        // that Tab can't stop on them.
        auto controls = juce::KeyboardFocusTraverser().getAllComponents (this);
        controls.erase (std::remove_if (controls.begin(), controls.end(),
                                        [] (juce::Component* c) { return ! c->isShowing() || ! c->isEnabled(); }),
                        controls.end());

        if (controls.empty())
        {
            // With nothing to focus, the host takes the keys itself, so Escape and Return keep
            // working.
            grabKeyboardFocus();
            return;
        }

        const auto n = controls.size();
        const auto it = std::find (controls.begin(), controls.end(), juce::Component::getCurrentlyFocusedComponent());
        size_t next = forward ? 0 : n - 1;

        // Stepping back adds n - 1 rather than subtracting 1, which would wrap the unsigned index.
        // With three controls, back from 0 gives (0 + 2) % 3 = 2, and forward from 2 gives 0. If
        // none of them has the focus, the first or last one is taken.
        if (it != controls.end())
            next = ((size_t) std::distance (controls.begin(), it) + (forward ? 1 : n - 1)) % n;

        controls[next]->grabKeyboardFocus();
    }

    void EmbeddedDialogHost::takeKeyboardFocusBack()
    {
        if (closing)
            return;

        // The window may have lost the system focus (to a file chooser, say).
        if (auto* peer = getPeer())
            if (! peer->isFocused())
                peer->grabFocus();

        // Read only after the window has its focus back, as regaining it can itself restore a
        // focused component. Focus already inside the dialog is left alone.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused != nullptr && (focused == this || isParentOf (focused)))
            return;

        // The remembered control may have been deleted, removed, hidden or disabled since, so it
        // is checked again before use.
        if (auto* child = lastFocusedChild.getComponent())
            if (isParentOf (child) && child->isShowing() && child->isEnabled() && child->getWantsKeyboardFocus())
            {
                child->grabKeyboardFocus();
                return;
            }

        grabKeyboardFocus();
    }

    void EmbeddedDialogHost::mouseDown (const juce::MouseEvent&)
    {
        // A click on the backdrop gives the keys back to the dialog.
        takeKeyboardFocusBack();
    }

    void EmbeddedDialogHost::focusOfChildComponentChanged (FocusChangeType)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        // The host itself is not recorded, so the last real control is remembered while the host
        // holds the focus.
        if (focused != nullptr && focused != this && isParentOf (focused))
            lastFocusedChild = focused;
    }

    void EmbeddedDialogHost::requestCloseAsync (int result)
    {
        if (closeFunction == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        // Posted rather than called, so the key handler returns before the host can be released.
        // The lambda holds a copy of the close function and not this host, which may be gone when
        // it runs.
        juce::MessageManager::callAsync ([close = closeFunction, result] { close (result); });
    }

    void EmbeddedDialogHost::resized()
    {
        holder->setBounds (getLocalBounds());

        if (content != nullptr)
        {
            // Content that hasn't set a size gets 480 x 384. The card is centred: 480 x 180 in an
            // 800 x 600 host lands at (160, 210). Larger content than the host gets a negative
            // origin and is cut off on both sides.
            const auto w = content->getWidth() < 1 ? 480 : content->getWidth();
            const auto h = content->getHeight() < 1 ? 384 : content->getHeight();
            content->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
        }
    }

    void EmbeddedDialogHost::focusLost (FocusChangeType)
    {
        // JUCE already points at the component that takes the focus.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused != nullptr && focused != this && isParentOf (focused))
            lastFocusedChild = focused;
    }

    void EmbeddedDialogHost::focusGained (FocusChangeType)
    {
        // Re-stacking the dialogs focuses the host itself; hand the focus back to the
        // control that had it, so typing in a field goes on where it was.
        if (closing)
            return;

        if (auto* child = lastFocusedChild.getComponent())
            if (isParentOf (child) && child->isShowing() && child->isEnabled() && child->getWantsKeyboardFocus())
                child->grabKeyboardFocus();
    }

    void EmbeddedDialogHost::timerCallback (int)
    {
        if (content != nullptr)
            content->tick (vyrDSP::ui::AnimationClock::nowMs());
    }

    //==============================================================================
    namespace
    {
        // The dialog's close function: the first call wins, from any thread; the result is
        // delivered on the message thread only while the editor and the host both exist.
        Factory::CloseFunction makeCloseFunction (DrovasMirelluxAudioProcessorEditor* editor,
                                                  EmbeddedDialogHost* host,
                                                  VyrModalContent* content,
                                                  Factory::ResultCallback onResult)
        {
            // Shared by every copy of the close function, those in the buttons and those posted by
            // keys, so they all count as one dialog.
            auto closed = std::make_shared<std::atomic<bool>> (false);
            juce::WeakReference<juce::Component> editorRef (editor), hostRef (host);

            return [closed, editorRef, hostRef, content, onResult] (int result)
            {
                // The exchange is atomic: of two threads closing at once, just one sees false and
                // goes on.
                if (closed->exchange (true))
                    return;

                auto* mm = juce::MessageManager::getInstanceWithoutCreating();

                if (mm == nullptr)
                    return;

                const auto deliver = [] (juce::WeakReference<juce::Component> editorWeak,
                                         juce::WeakReference<juce::Component> hostWeak,
                                         VyrModalContent* body,
                                         const Factory::ResultCallback& callback,
                                         int code)
                {
                    // The host owns the content, so the raw body pointer may be used only while
                    // the host is alive. This is checked at delivery because a posted call can
                    // arrive after the editor has closed.
                    if (editorWeak == nullptr || hostWeak == nullptr)
                        return;

                    // Runs before the release below, so the callback can still read the values in
                    // the content.
                    if (callback != nullptr && body != nullptr)
                        callback (body, code);

                    // The callback may have closed the window.
                    if (editorWeak != nullptr && hostWeak != nullptr)
                        if (auto* ed = dynamic_cast<DrovasMirelluxAudioProcessorEditor*> (editorWeak.get()))
                            ed->releaseDialogHost (hostWeak.get());
                };

                if (! mm->isThisTheMessageThread())
                {
                    // Once the message loop has been told to stop, the result is dropped instead
                    // of posted.
                    if (! mm->hasStopMessageBeenSent())
                        juce::MessageManager::callAsync ([deliver, editorRef, hostRef, content, onResult, result]
                                                         { deliver (editorRef, hostRef, content, onResult, result); });
                    return;
                }

                deliver (editorRef, hostRef, content, onResult, result);
            };
        }
    } // namespace

    void Factory::showOwnedModal (DrovasMirelluxAudioProcessorEditor* editor,
                                  std::unique_ptr<VyrModalContent> content,
                                  SetupCallback setup,
                                  ResultCallback onResult)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        // On refusal the content is destroyed here and onResult is never called, so callers can't
        // count on getting a result.
        if (editor == nullptr || content == nullptr || mm == nullptr || ! mm->isThisTheMessageThread())
            return;

        // Taken before the move below leaves the unique_ptr empty.
        auto* body = content.get();
        auto host = std::make_unique<EmbeddedDialogHost> (std::move (content));
        auto* hostPtr = host.get();

        const auto close = makeCloseFunction (editor, hostPtr, body, std::move (onResult));
        hostPtr->closeFunction = close;

        hostPtr->setVisible (true);
        editor->addAndMakeVisible (*hostPtr);
        hostPtr->setBounds (0, 0, editor->getWidth(), editor->getHeight());
        hostPtr->toFront (true);
        hostPtr->grabKeyboardFocus();

        // From here on the editor owns the host; hostPtr stays valid because moving the unique_ptr
        // doesn't move the object.
        editor->dialogHosts.push_back (std::move (host));
        editor->refreshDialogStack();

        hostPtr->startOpening();

        // Comes last because setup may call close at once: by then the host is in the editor's
        // list and can be released, and nothing here touches it afterwards.
        if (setup != nullptr)
            setup (body, hostPtr, close);
    }
} // namespace VyrDialog
