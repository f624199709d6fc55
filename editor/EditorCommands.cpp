/*
 * Turns button clicks and command messages into calls on the processor and its parameters, then
 * brings the widgets back in step. Changes from elsewhere come in by two paths: a change broadcast
 * sets a flag and schedules an async refresh of slots and preset names, while the timer compares
 * parameter values with those last shown and restyles what differs. Both paths and the user's
 * actions share activeSlot, slotPresetKeys and slotModified as the editor's view of the
 * processor's slots. The broadcast, async, timer and component-listener callbacks return at once
 * when tearingDown is set.
 */
#include "editor/PluginEditor.h"

#include "state/AsciiText.h"
#include "state/PresetManager.h"
#include "toolkit/widgets/AnimationClock.h"

namespace
{
    // Works on the normalised value, so it suits two-state parameters; a null parameter reads as
    // off.
    bool isOn (juce::RangedAudioParameter* param)
    {
        return param != nullptr && param->getValue() > 0.5f;
    }

    // lit is a plain field and setting it redraws nothing, hence the explicit repaint, which is
    // skipped when the state is unchanged.
    void setLit (BarButton& button, bool lit)
    {
        if (button.lit != lit)
        {
            button.lit = lit;
            button.repaint();
        }
    }

    void applyColours (BarButton& button, juce::Colour fill, juce::Colour text)
    {
        button.fillColour = fill;
        button.repaint();
        button.textColour = text;
        button.repaint();
        button.useCustomColours = true;
        button.repaint();
    }
} // namespace

// The text colour does not follow the fill: callers choose it separately, which lets two lit
// states of one button look different.
DrovasMirelluxAudioProcessorEditor::ToggleButtonColours DrovasMirelluxAudioProcessorEditor::toggleButtonColours (bool lit,
                                                                                                               bool darkText)
{
    return { lit ? juce::Colour (0xffe6e7e8) : juce::Colour (0xff2d2d2d),
             darkText ? juce::Colour (0xff2d2d2d) : juce::Colour (0xffffffff) };
}

// Gives an index from 0 to 2 whatever the parameter holds, so callers can use it directly on a
// three-entry table. A choice parameter reports its index; another type is converted from its
// normalised value to its real range first.
int DrovasMirelluxAudioProcessorEditor::limiterIndexOf (juce::RangedAudioParameter* param)
{
    if (param == nullptr)
        return 0;

    float v;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        v = (float) choice->getIndex();
    else
        v = param->convertFrom0to1 (param->getValue());

    // Must come before the cast below, since converting NaN or infinity to int is undefined.
    if (! std::isfinite (v))
        return 0;

    // Rounds before limiting: 1.6 becomes 2, and 7 is held at 2.
    return juce::jlimit (0, 2, (int) std::nearbyint (v));
}

void DrovasMirelluxAudioProcessorEditor::cycleChoiceParameter (juce::AudioProcessorValueTreeState& state,
                                                               const juce::String& paramID)
{
    auto* param = state.getParameter (paramID);

    if (param == nullptr)
        return;

    const int current = limiterIndexOf (param);
    // Steps 0 to 1, 1 to 2, and 2 back to 0, so this suits only parameters with three choices.
    const int next = juce::jmin (2, current + 1 < 3 ? current + 1 : current - 2);
    // The host is given normalised values: on a range of 0 to 2, index 1 is sent as 0.5.
    const auto normalised = juce::jlimit (0.0f, 1.0f, param->getNormalisableRange().convertTo0to1 ((float) next));

    // The gesture pair lets the host record the click as one complete edit.
    param->beginChangeGesture();
    param->setValueNotifyingHost (normalised);
    param->endChangeGesture();
}

// Switches the processor first and then moves the view to match. Slot 0 is A and any other value
// selects B. Because activeSlot is updated here, the async refresh that may follow sees no slot
// mismatch and reloads both slots only if the change counter has moved.
void DrovasMirelluxAudioProcessorEditor::switchToSlot (int slot)
{
    if (slot == 0)
        audioProcessor.switchToStateA();
    else
        audioProcessor.switchToStateB();

    setLit (slotAButton, slot == 0);
    setLit (slotBButton, slot == 1);
    activeSlot = slot;
    loadSlotPresetName (slot);
    ensureSlotSnapshot (activeSlot);
    updatePresetDisplay();
}

void DrovasMirelluxAudioProcessorEditor::handleCommandMessage (int commandId)
{
    switch (commandId)
    {
        case toggleOptionsPanel:
        {
            const bool open = ! optionsButton.getToggleState();
            // Set without notification, so the toggle does not trigger the button's listeners on
            // top of the call below.
            optionsButton.setToggleState (open, juce::dontSendNotification);
            setOptionsPanelOpen (open);
            break;
        }

        case switchSlot:
            // Asks the processor which slot is live rather than activeSlot, which can lag until
            // the next async refresh.
            switchToSlot (audioProcessor.isStateA.load() ? 1 : 0);
            break;

        case toggleBypass:
            if (auto* param = audioProcessor.apvts.getParameter ("bypassOn"))
            {
                param->beginChangeGesture();
                param->setValueNotifyingHost (param->getValue() < 0.5f ? 1.0f : 0.0f);
                param->endChangeGesture();
            }
            break;

        case copySlotToOther:
        {
            // Read once, before the copy, so that the copy and the refresh after it agree on the
            // direction even if the live slot changes in between.
            const int from = audioProcessor.isStateA.load() ? 0 : 1;
            bool copied = false;

            try
            {
                // An exception counts as a failed copy and does not escape into the message loop;
                // the other slot's view is then left as it was.
                copied = audioProcessor.copySlot (from, 1 - from);
            }
            catch (...)
            {
                copied = false;
            }

            // The copy went into the slot that was not live when it ran, whatever the view showed.
            const int other = 1 - from;

            if (copied)
                refreshSlot (other);

            flashComponent (other == 0 ? slotAButton : slotBButton, 0.4f, 2);
            break;
        }

        case togglePresetMenu:
        {
            if (tearingDown)
                break;

            const auto now = vyrDSP::ui::AnimationClock::nowMs();

            // With the menu open, the command closes it and starts the reopening guard, so a
            // second trigger from the same click does not bring it straight back.
            if (presetCallout != nullptr)
            {
                dismissPresetCallouts();
                presetMenuReopenMs = now + presetMenuReopenGuardMs;
                break;
            }

            // Only the 220 ms after a dismissal block; the difference is taken modulo 2^32,
            // so the counter's wrap never blocks the menu.
            const auto wait = presetMenuReopenMs.has_value() ? (juce::uint32) (*presetMenuReopenMs - now) : 0u;

            // With a dismissal at 1000 ms the stored time is 1220. At 1100 the wait is 120 and the
            // menu stays shut; at 1220 it is 0 and the menu opens; at 1300 the subtraction wraps
            // to a huge number, above the guard, and it opens too.
            if (wait == 0 || wait > presetMenuReopenGuardMs)
            {
                presetMenuReopenMs.reset();
                showPresetCalloutMenu();
            }
            break;
        }

        case nextPreset:
            // Goes through the click handler so that the command gets the same flash and the same
            // wrap-around as the button.
            buttonClicked (&nextPresetButton);
            break;

        case previousPreset:
            buttonClicked (&prevPresetButton);
            break;

        default:
            break;
    }
}

void DrovasMirelluxAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (auto* bar = dynamic_cast<BarButton*> (button))
        if (bar != &presetDisplayButton)
            flashComponent (*bar, 0.4f);

    if (button == &slotAButton)
    {
        switchToSlot (0);
    }
    else if (button == &slotBButton)
    {
        switchToSlot (1);
    }
    else if (button == &prevPresetButton || button == &nextPresetButton)
    {
        // The preset list is scanned on first need, not before.
        if (! presetListScanned)
            rescanPresetList();

        if (presetManager == nullptr || presetList.empty())
            return;

        auto key = AsciiText::trim (slotPresetKeys[activeSlot]);

        // A slot without a stored key steps as if it stood on the first preset.
        if (key.isEmpty())
            key = presetList.front().key;

        // The entry that names the same preset file as the slot's key, however the key
        // was spelled when it was stored.
        const int index = PresetKeyMatch (presetManager->presetsRoot, key).indexIn (presetList);
        const int n = (int) presetList.size();

        const int step = button == &nextPresetButton ? 1 : -1;
        // Adding n keeps the left side of % from going negative. With 5 presets, previous from 0
        // gives (0 + 5 - 1) % 5 = 4 and next from 4 gives 0. A negative index, for a key not in
        // the list, counts as 0.
        const int newIndex = (juce::jmax (index, 0) + n + step) % n;
        loadPresetByName (presetList[(size_t) newIndex].key);
    }
    else if (button == &presetDisplayButton)
    {
        handleCommandMessage (togglePresetMenu);
    }
    else if (button == &manualButton)
    {
        juce::URL (juce::String (makerSiteAddress) + "/manuals/").launchInDefaultBrowser();
    }
    else if (button == &websiteButton)
    {
        juce::URL (juce::String (makerSiteAddress) + "/MIRELLUX").launchInDefaultBrowser();
    }
    else if (button == &shortcutsButton)
    {
        // Bit 0 of the flags holds the enabled state; the inverse is passed, and the button is
        // then restyled from the flags as they stand afterwards.
        vyrUiShortcuts::setEnabled (audioProcessor, (audioProcessor.uiShortcutsFlags.load() & 1) == 0);
        updateShortcutsButton();
    }
    else if (button == &limiterModeButton)
    {
        cycleChoiceParameter (audioProcessor.apvts, "limiterButton");
        updateModeButton();
    }
    else if (button == &channelModeButton)
    {
        // The attachment toggles channelMode after the listeners ran; restyle afterwards.
        juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->updateChannelModeButton();
        });
    }
}

void DrovasMirelluxAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (tearingDown)
        return;

    if (source == &audioProcessor && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // The flag is set before the update is triggered, so the handler cannot run for this
        // change and find it clear.
        processorChanged.store (true);
        triggerAsyncUpdate();
    }
}

void DrovasMirelluxAudioProcessorEditor::handleAsyncUpdate()
{
    // Returning here leaves processorChanged set, so a change that arrives while the editor is
    // hidden is picked up by the next update that runs while it shows.
    if (tearingDown || ! isShowing())
        return;

    // Cleared before the processor is read: a change landing during the refresh sets it again and
    // gets a pass of its own.
    if (! processorChanged.exchange (false))
        return;

    const auto keys = audioProcessor.copySlotPresetKeys();

    // An empty key from the processor does not erase the one the editor already holds.
    for (int slot = 0; slot < 2; ++slot)
        if (keys[(size_t) slot].isNotEmpty())
            slotPresetKeys[slot] = keys[(size_t) slot];

    slotModified[0] = audioProcessor.slotDirtyA.load();
    slotModified[1] = audioProcessor.slotDirtyB.load();

    // The slots may have changed without this window: another window of this processor, or
    // a host restore, which replaces both slots' baselines also when it keeps the live slot.
    const int live = audioProcessor.isStateA.load() ? 0 : 1;
    const auto slotChanges = audioProcessor.slotChangeCount.load();
    const bool slotsChanged = slotChanges != seenSlotChanges;
    seenSlotChanges = slotChanges;

    // The counter catches what the slot comparison misses. If a restore keeps slot A live, live
    // still equals activeSlot, but a count going from 4 to 5 refreshes both slots.
    if (live != activeSlot || slotsChanged)
    {
        activeSlot = live;
        setLit (slotAButton, live == 0);
        setLit (slotBButton, live == 1);
        refreshSlot (0);
        refreshSlot (1);

        // A host restore may also have brought the project's shortcut setting.
        updateShortcutsButton();
    }

    updatePresetDisplay();
    repaint();
}

void DrovasMirelluxAudioProcessorEditor::timerCallback()
{
    if (tearingDown)
        return;

    const auto now = vyrDSP::ui::AnimationClock::nowMs();

    // The animated widgets share one time reading, so they advance in step within a tick.
    hitboxButton.tick (now);

    bypassDimOverlay.tick (now);
    presetFlashOverlay.tick (now);
    buttonFlashOverlay.tick (now);

    inputSlider.tick (now);
    outputSlider.tick (now);

    hpfText.tick (now);
    mixText.tick (now);
    lpfText.tick (now);

    msDelayControl.tick (now);

    syncFromProcessor();

    // Animations and parameter syncing run on each tick, but the layout check and meters run at
    // most once per 16 ms. Unsigned subtraction keeps this right when the counter wraps: from
    // 0xFFFFFFF8 to 0x0000000A is 18 ms.
    if ((juce::uint32) (now - lastLayoutCheckMs) < 16)
        return;

    lastLayoutCheckMs = now;
    audioActive = audioProcessor.isAudioActive.load();

    const auto layout = audioProcessor.getBusesLayout();
    const int ins = layout.inputBuses.isEmpty() ? 0 : layout.inputBuses.getReference (0).size();
    const int outs = layout.outputBuses.isEmpty() ? 0 : layout.outputBuses.getReference (0).size();

    // The bus layout is polled here, so a track changed between mono and stereo while the editor
    // is open restyles the button.
    if (ins != lastMainInputChannels || outs != lastMainOutputChannels)
    {
        lastMainInputChannels = ins;
        lastMainOutputChannels = outs;
        updateChannelModeButton();
    }

    inputMeter.tick();
    outputMeter.tick();
}

// Fades the bypass dim in (bypass on) or out from where it stands (bypass off); an
// overlay that is already gone is left alone.
void DrovasMirelluxAudioProcessorEditor::startBypassDimTransition (bool bypassOn)
{
    const auto now = vyrDSP::ui::AnimationClock::nowMs();

    if (bypassOn)
    {
        bypassDimOverlay.mode = EphemeralOverlay::hold;
        bypassDimOverlay.fadeInMs = 250;
        bypassDimOverlay.fadeOutMs = 1;
        bypassDimOverlay.targetAlpha = 0.72f;
        bypassDimOverlay.startAlpha = 0.0f;
        bypassDimOverlay.fadingOut = false;
        bypassDimOverlay.flashesLeft = 1;
        bypassDimOverlay.startMs = now;
        bypassDimOverlay.setAlpha (0.0f);
    }
    else
    {
        const auto current = bypassDimOverlay.getAlpha();

        if (! bypassDimOverlay.isVisible() && current <= 0.001f)
            return;

        bypassDimOverlay.mode = EphemeralOverlay::hide;
        bypassDimOverlay.fadeInMs = 1;
        bypassDimOverlay.fadeOutMs = 250;
        bypassDimOverlay.fadingOut = true;
        bypassDimOverlay.flashesLeft = 1;
        // Starting from the present alpha avoids a jump when bypass is switched off halfway
        // through the fade-in: at 0.4 the fade-out begins at 0.4, not at the full 0.72.
        bypassDimOverlay.startAlpha = current;
        bypassDimOverlay.startMs = now;
    }

    bypassDimOverlay.setVisible (true);
    bypassDimOverlay.repaint();
}

// Compares each watched value with the one last shown, stores the new one, then restyles. Polling
// this way shows host automation as well as the user's clicks, without repainting on ticks where
// nothing moved.
void DrovasMirelluxAudioProcessorEditor::syncFromProcessor()
{
    const bool bypass = isOn (bypassParam);

    if (bypass != lastBypassOn)
    {
        lastBypassOn = bypass;
        bypassIndicator.setVisible (! bypass);

        // Tracked apart from lastBypassOn, so a dim already in the wanted state is not restarted.
        if (bypassDimShown != bypass)
        {
            bypassDimShown = bypass;
            startBypassDimTransition (bypass);
            updateOverlayOrder();
        }
    }

    const bool filters = isOn (filterButtonParam);
    const bool flip = isOn (wetPolarityParam);

    if (filters != lastFiltersPost || flip != lastPhaseFlip)
    {
        lastFiltersPost = filters;
        lastPhaseFlip = flip;
        updateFilterAndPhaseButtons();
    }

    const int index = limiterIndexOf (limiterParam);

    if (index != lastLimiterIndex)
    {
        lastLimiterIndex = index;
        updateModeButton();
    }

    const bool dualMono = isOn (channelModeParam);

    if (dualMono != lastDualMono)
    {
        lastDualMono = dualMono;
        updateChannelModeButton();
    }

    // activeSlot indexes slotModified below, so any value other than the two slots is kept out.
    if (activeSlot == 0 || activeSlot == 1)
    {
        const bool dirty = audioProcessor.slotDirtyOf (activeSlot).load();

        if (slotModified[activeSlot] != dirty)
        {
            slotModified[activeSlot] = dirty;
            updatePresetDisplay();
        }
    }
}

void DrovasMirelluxAudioProcessorEditor::updateModeButton()
{
    const int index = limiterIndexOf (limiterParam);
    static const char* const texts[] = { "OFF", "SAFE", "AGGRO" };
    limiterModeButton.setButtonText (texts[index]);
    // Index 0 is unlit with white text, 1 is lit with white text, and 2 is lit with dark text.
    const auto colours = toggleButtonColours (index == 1 || index == 2, index == 2);
    applyColours (limiterModeButton, colours.fill, colours.text);
}

void DrovasMirelluxAudioProcessorEditor::updateFilterAndPhaseButtons()
{
    const bool filters = isOn (filterButtonParam);
    const bool flip = isOn (wetPolarityParam);

    filtersButton.setButtonText (filters ? "FILTERS: POST" : "FILTERS: PRE");
    auto colours = toggleButtonColours (filters, false);
    applyColours (filtersButton, colours.fill, colours.text);

    phaseButton.setButtonText (flip ? "PH 180" : "PH 0");
    colours = toggleButtonColours (flip, false);
    applyColours (phaseButton, colours.fill, colours.text);
}

void DrovasMirelluxAudioProcessorEditor::updateChannelModeButton()
{
    const auto layout = audioProcessor.getBusesLayout();
    // Needs exactly two channels on both main buses, so one in and two out is shown as MONO. The
    // empty checks come first because getReference needs an existing element.
    const bool stereo = ! layout.inputBuses.isEmpty() && ! layout.outputBuses.isEmpty()
                        && layout.inputBuses.getReference (0).size() == 2
                        && layout.outputBuses.getReference (0).size() == 2;

    // The parameter decides; the button's own toggle state is just the fallback when there is no
    // parameter.
    const bool state = channelModeParam != nullptr ? channelModeParam->getValue() > 0.5f
                                                   : channelModeButton.getToggleState();
    channelModeButton.setToggleState (state, juce::dontSendNotification);

    if (stereo)
    {
        channelModeButton.setInterceptsMouseClicks (true, true);
        channelModeButton.setClickingTogglesState (true);
        channelModeButton.hoverOutline = false;
        channelModeButton.autoContrastText = true;
        channelModeButton.setButtonText (state ? "DUAL MONO" : "STEREO");
        applyColours (channelModeButton, state ? juce::Colour (0xffe6e7e8) : juce::Colour (0xff2d2d2d),
                      state ? juce::Colour (0xff000000) : juce::Colours::white);
    }
    else
    {
        // Clicks are disabled but the parameter is not written, so a Dual Mono setting survives a
        // spell on a mono track and shows again once the layout is stereo.
        channelModeButton.setClickingTogglesState (false);
        channelModeButton.setInterceptsMouseClicks (false, false);
        channelModeButton.hoverOutline = false;
        // The button has just stopped taking the mouse, so its hover state is dropped here instead
        // of waiting for a later mouse event.
        channelModeButton.resetHover();
        channelModeButton.autoContrastText = false;
        channelModeButton.setButtonText ("MONO");
        applyColours (channelModeButton, juce::Colour (0x8c2d2d2d), juce::Colour (0xff8e8e8e));
    }

    channelModeButton.repaint();
}

void DrovasMirelluxAudioProcessorEditor::updateShortcutsButton()
{
    const bool on = (audioProcessor.uiShortcutsFlags.load() & 1) != 0;
    shortcutsButton.setToggleState (on, juce::dontSendNotification);

    if (on)
        applyColours (shortcutsButton, juce::Colour (0xffd368ac), juce::Colours::white);
    else
    {
        const auto colours = toggleButtonColours (false, false);
        applyColours (shortcutsButton, colours.fill, colours.text);
    }
}

void DrovasMirelluxAudioProcessorEditor::componentVisibilityChanged (juce::Component& c)
{
    if (tearingDown)
        return;

    if (dynamic_cast<juce::CallOutBox*> (&c) != nullptr)
    {
        juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> self (this);
        // Delayed so that the callout finishes its own visibility change before the hover lock is
        // released. The editor can be gone by then, which the safe pointer covers.
        juce::Timer::callAfterDelay (1, [self]
        {
            if (self != nullptr && ! self->tearingDown)
                self->releaseMenuHoverLock();
        });
    }
}

void DrovasMirelluxAudioProcessorEditor::componentBeingDeleted (juce::Component& c)
{
    if (tearingDown)
        return;

    // The component is already being destroyed, so only its address is compared. Clearing the
    // pointer makes the next menu command open a new callout rather than try to dismiss this one.
    if (presetCallout.getComponent() == &c)
        presetCallout = nullptr;

    if (stateMenuCallout.getComponent() == &c)
        stateMenuCallout = nullptr;

    releaseMenuHoverLock();
}
