/*
 * Builds the plug-in window around the processor, keeps it running from a 16 ms timer and takes it
 * apart in a fixed order. Attachments tie most controls to parameters, while the limiter button
 * goes through a listener and the delay field through callbacks. The constructor finishes the
 * children before setSize lays them out, then syncs with the processor and runs a first timer
 * tick. Showing or hiding the window starts or stops that timer. The destructor takes the message
 * lock, raises tearingDown, and cuts callbacks and attachments before the looks they depend on.
 */
#include "editor/PluginEditor.h"

#include "toolkit/dialog/VyrDialog.h"
#include "state/EmbeddedResources.h"
#include "state/PresetManager.h"
#include "toolkit/widgets/AnimationClock.h"

#include <BinaryData.h>

namespace
{
    // Counts the channels of the first bus in the chosen direction: a stereo main input gives 2,
    // and a layout without input buses gives 0 instead of reading past an empty array.
    int mainBusChannels (const juce::AudioProcessor::BusesLayout& layout, bool input)
    {
        const auto& buses = input ? layout.inputBuses : layout.outputBuses;
        return buses.isEmpty() ? 0 : buses.getReference (0).size();
    }
} // namespace

// The numbered steps depend on their order: the children, callbacks and images must be ready
// before setSize, which calls resized() straight away, and the timer starts last so that no tick
// meets a half-built editor.
DrovasMirelluxAudioProcessorEditor::DrovasMirelluxAudioProcessorEditor (DrovasMirelluxAudioProcessor& p)
    : vyrAaxAutomation::Editor (p),
      audioProcessor (p),
      presetManager (p.presetManager.get()),
      calloutLook (acquireSharedCalloutLook())
{
    // 1. Shortcut flag file, read at every construction.
    const auto fileFlag = vyrUiShortcuts::readFlagFile (vyrUiShortcuts::getFlagFile ("MIRELLUX"));

    // A negative result leaves the processor's flags as they are. Otherwise the bit worth 2 is set
    // whatever the file holds, so 0 is stored as 2 and 1 as 3.
    if (fileFlag >= 0)
        audioProcessor.uiShortcutsFlags.store (fileFlag | 2);

    // 2. Other windows of the same format hear of a change made here (not in Standalone).
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        // The fields are filled before registerSelf, so the entry is complete once other windows
        // can reach it. The callback captures this editor, which is why the destructor unregisters
        // before it dismantles anything.
        shortcutSubscription.productKey = "MIRELLUX";
        shortcutSubscription.wrapperType = (int) audioProcessor.wrapperType;
        shortcutSubscription.flags = &audioProcessor.uiShortcutsFlags;
        shortcutSubscription.onChanged = [this] { updateShortcutsButton(); };
        shortcutSubscription.registerSelf();
    }

    // 3. Controls without an attachment that still stand for a parameter.
    tagForAax (limiterModeButton, "limiterButton");
    tagForAax (msDelayControl, "msDelayForPhase");

    // 4.
    setLookAndFeel (&phatLook);

    // 5. Parameter cache; the mirrors start opposite so the first sync applies every state.
    auto& apvts = audioProcessor.apvts;
    // getParameter returns null for an unknown ID, so code that uses these cached pointers has to
    // allow for null, as seed does below.
    bypassParam = apvts.getParameter ("bypassOn");
    filterButtonParam = apvts.getParameter ("filterButton");
    wetPolarityParam = apvts.getParameter ("wetPolarity");
    channelModeParam = apvts.getParameter ("channelMode");
    limiterParam = apvts.getParameter ("limiterButton");
    // Null when the parameter is absent or is not a choice parameter.
    limiterChoiceParam = dynamic_cast<juce::AudioParameterChoice*> (limiterParam);

    // Returns the opposite of the current state: a value of 1.0 gives false and 0.0 gives true. A
    // missing parameter gives true.
    auto seed = [] (juce::RangedAudioParameter* param) { return param == nullptr || param->getValue() <= 0.5f; };
    lastBypassOn = seed (bypassParam);
    lastFiltersPost = seed (filterButtonParam);
    lastPhaseFlip = seed (wetPolarityParam);
    lastDualMono = seed (channelModeParam);

    // Keeps the order of trackedParamIds, so index i means the same parameter in both arrays. An
    // ID that is not found leaves a null entry.
    for (int i = 0; i < DrovasMirelluxAudioProcessor::numTrackedParams; ++i)
        slotParams[i] = apvts.getParameter (audioProcessor.trackedParamIds[(size_t) i]);

    // 6.-8.
    audioProcessor.addChangeListener (this);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    // addKeyListener stores a bare pointer and takes no ownership, so the listener must be removed
    // from the editor before this object is destroyed.
    keyListener = std::make_unique<InfoKeyListener> (*this);
    addKeyListener (keyListener.get());

    // 9. Images through the cache, so later editors reuse the decoded art.
    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::DROVAS_BG_png, BinaryData::DROVAS_BG_pngSize);
    ledImage = juce::ImageCache::getFromMemory (BinaryData::MRX_DROVAS_OD_LED_png, BinaryData::MRX_DROVAS_OD_LED_pngSize);
    toggleImage = juce::ImageCache::getFromMemory (BinaryData::QEB_DROVAS_CMP_TOGGLE_png,
                                                   BinaryData::QEB_DROVAS_CMP_TOGGLE_pngSize);

    // 10. Pedal knobs.
    setupMainKnob (driveKnob);
    driveAttachment = makeSliderAttachment (apvts, "ts9DriveKnob", driveKnob);
    setupMainKnob (levelKnob);
    levelAttachment = makeSliderAttachment (apvts, "ts9LevelKnob", levelKnob);
    setupMainKnob (toneKnob);
    toneAttachment = makeSliderAttachment (apvts, "ts9ToneKnob", toneKnob);
    setupMainKnob (biteKnob);
    biteAttachment = makeSliderAttachment (apvts, "ts9BiteKnob", biteKnob);

    // 11. Gain columns.
    addAndMakeVisible (inputSlider);
    inputSlider.sizeUnit = 16;
    inputSlider.repaint();
    inputGainAttachment = makeSliderAttachment (apvts, "inputGain", inputSlider);
    addAndMakeVisible (outputSlider);
    outputSlider.sizeUnit = 16;
    outputSlider.repaint();
    outputGainAttachment = makeSliderAttachment (apvts, "outputGain", outputSlider);

    // 12. Meters sit behind their gain columns.
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    inputMeter.toBehind (&inputSlider);
    outputMeter.toBehind (&outputSlider);
    // The meters pull their values through these functions instead of being pushed to. A relaxed
    // load is enough because the level is a single value and no other data is read on the strength
    // of it. Both functions capture this, so the destructor clears them early.
    inputMeter.setSources ([this] { return audioProcessor.inputMeterLevel.load (std::memory_order_relaxed); },
                           [this] { return audioActive; });
    outputMeter.setSources ([this] { return audioProcessor.outputMeterLevel.load (std::memory_order_relaxed); },
                            [this] { return audioActive; });

    // 13. Bypass LED and footswitch.
    addAndMakeVisible (bypassIndicator);
    bypassIndicator.setImage (ledImage);
    // Clicks on the LED pass to whatever lies behind it, so it works as a picture and not as a
    // control.
    bypassIndicator.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (bypassSwitch);
    bypassSwitch.offImage = toggleImage;
    // An image already present in the switch is kept; the shared toggle art fills in only when
    // there is none.
    if (bypassSwitch.onImage.isNull())
        bypassSwitch.onImage = toggleImage;
    bypassSwitch.showOnlyWhilePressed = true;
    // The attachment writes the button's toggle state to the parameter, so a click has to flip
    // that state for bypass to change.
    bypassSwitch.setClickingTogglesState (true);
    bypassSwitch.setWantsKeyboardFocus (false);
    bypassAttachment = makeButtonAttachment (apvts, "bypassOn", bypassSwitch);

    // 14. Panels.
    for (auto* panel : { &optionsPanel, &infoPanel })
    {
        addAndMakeVisible (*panel);
        panel->setOpaque (false);
        // addAndMakeVisible has just shown the panel, so it is hidden again here and stays closed
        // until it is asked for.
        panel->setVisible (false);
    }

    // 15. The invisible hitbox over the logo opens the info panel.
    addAndMakeVisible (hitboxButton);
    hitboxButton.setButtonText ({});
    hitboxButton.setWantsKeyboardFocus (false);
    // The editor owns this look and the button merely refers to it, so the button has to let go of
    // it before the look is destroyed.
    hitboxLook = makeHitboxLook();
    hitboxButton.setLookAndFeel (hitboxLook.get());
    hitboxButton.onClick = [this] { toggleInfoPanel(); };

    // 16. Info panel buttons.
    for (auto* b : { &manualButton, &websiteButton, &shortcutsButton })
    {
        // As children of the panel these buttons appear and vanish with it, and their bounds count
        // from its corner.
        infoPanel.addAndMakeVisible (*b);
        b->addListener (this);
        b->filled = true;
        b->accentHover = true;
        b->autoContrastText = true;
    }
    shortcutsButton.getProperties().set ("role", "shortcut");
    updateShortcutsButton();

    // 17. Options panel.
    optionsPanel.addAndMakeVisible (channelModeButton);
    channelModeButton.addListener (this);
    channelModeButton.setClickingTogglesState (true);
    channelModeButton.filled = true;
    channelModeAttachment = makeButtonAttachment (apvts, "channelMode", channelModeButton);

    optionsPanel.addAndMakeVisible (limiterModeButton);
    // Unlike its neighbours this button has no attachment and does not toggle on a click, so
    // clicks take effect through the listener alone.
    limiterModeButton.addListener (this);
    limiterModeButton.filled = true;
    limiterModeButton.autoContrastText = true;

    optionsPanel.addAndMakeVisible (phaseButton);
    phaseButton.addListener (this);
    phaseButton.setClickingTogglesState (true);
    phaseButton.filled = true;
    phaseButton.autoContrastText = true;
    phaseAttachment = makeButtonAttachment (apvts, "wetPolarity", phaseButton);

    optionsPanel.addAndMakeVisible (msDelayControl);
    {
        auto* delayParam = apvts.getParameter ("msDelayForPhase");
        // The callbacks hold the parameter pointer and not the editor. The first returns
        // milliseconds, or 0 without a parameter. The second limits the input to 0 to 6 ms, so 7.5
        // becomes 6, and then converts it to the 0 to 1 scale that setValueNotifyingHost expects.
        // The last two open and close the host gesture and must be called in pairs, so that one
        // edit is recorded as one touch.
        msDelayControl.setCallbacks (
            [delayParam]
            {
                return delayParam != nullptr ? delayParam->convertFrom0to1 (delayParam->getValue()) : 0.0f;
            },
            [delayParam] (float ms)
            {
                if (delayParam != nullptr)
                    delayParam->setValueNotifyingHost (
                        juce::jlimit (0.0f, 1.0f, delayParam->getNormalisableRange().convertTo0to1 (juce::jlimit (0.0f, 6.0f, ms))));
            },
            [delayParam]
            {
                if (delayParam != nullptr)
                    delayParam->beginChangeGesture();
            },
            [delayParam]
            {
                if (delayParam != nullptr)
                    delayParam->endChangeGesture();
            });
        msDelayControl.repaint();
    }

    optionsPanel.addAndMakeVisible (filtersButton);
    filtersButton.addListener (this);
    filtersButton.setClickingTogglesState (true);
    filtersButton.filled = true;
    filtersButton.autoContrastText = true;
    filtersAttachment = makeButtonAttachment (apvts, "filterButton", filtersButton);

    // 18. Small knobs and their captions.
    struct SmallKnob
    {
        InteractiveSlider& knob;
        SmallKnobTextOverlay& text;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment;
        const char* paramID;
        const char* suffix;
        const char* label;
        bool percent;
    };

    // Each row holds references to members, so assigning to k.attachment below fills the editor's
    // own pointer. The table itself is gone when the constructor returns.
    SmallKnob smallKnobs[] = { { hpfKnob, hpfText, hpfAttachment, "hpfHz", "Hz", "hpf", false },
                               { mixKnob, mixText, mixAttachment, "globalMix", "%", "mix", true },
                               { lpfKnob, lpfText, lpfAttachment, "lpfHz", "Hz", "lpf", false } };

    for (auto& k : smallKnobs)
    {
        setupSmallKnob (k.knob);
        k.knob.setLookAndFeel (&whiteSmallKnobLook());
        k.knob.setTextValueSuffix (k.suffix);
        k.attachment = makeSliderAttachment (apvts, k.paramID, k.knob);
        optionsPanel.addAndMakeVisible (k.knob);
        optionsPanel.addAndMakeVisible (k.text);
        k.text.knob = &k.knob;
        k.text.label = k.label;
        k.text.isPercent = k.percent;
    }

    // 19. The value captions follow drags only, never automation.
    for (auto& k : smallKnobs)
    {
        // The lambdas copy the address of the caption, which is a member, because k refers to the
        // local table. The attachments have already pushed their first values by now, so opening
        // the editor does not trigger valueChanged.
        auto* text = &k.text;
        k.knob.onDragStart = [text] { text->dragStarted(); };
        k.knob.onValueChange = [text] { text->valueChanged(); };
        k.knob.onDragEnd = [text] { text->dragEnded (vyrDSP::ui::AnimationClock::nowMs()); };
    }

    // 20.
    optionsPanel.addAndMakeVisible (versionLabel);
    versionLabel.setText ("MIRELLUX v" + juce::String ("1.5.4"), juce::dontSendNotification);
    versionLabel.setFont (montserratBoldFont (16.0f));
    versionLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setInterceptsMouseClicks (false, false);

    // 21. Header row: one bar of "<" display ">", then A B, then "+".
    for (auto* b : { &prevPresetButton, &nextPresetButton })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
        b->forceLightText = true;
        b->setWantsKeyboardFocus (false);
    }

    addAndMakeVisible (presetDisplayButton);
    presetDisplayButton.addListener (this);
    presetDisplayButton.forceLightText = true;
    // The click is sent on the press instead of the release.
    presetDisplayButton.setTriggeredOnMouseDown (true);

    addAndMakeVisible (slotAButton);
    slotAButton.addListener (this);
    addAndMakeVisible (slotBButton);
    slotBButton.addListener (this);

    // Read once, so that both lamps and activeSlot agree even if the processor switches slots
    // meanwhile. Index 0 stands for A and 1 for B throughout.
    const bool slotALive = audioProcessor.isStateA.load();
    slotAButton.lit = slotALive;
    slotBButton.lit = ! slotALive;
    activeSlot = slotALive ? 0 : 1;
    slotAButton.onPopupClick = [this] (const juce::MouseEvent&) { showStateContextMenuForSlot (0, slotAButton); };
    slotBButton.onPopupClick = [this] (const juce::MouseEvent&) { showStateContextMenuForSlot (1, slotBButton); };

    addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setClickingTogglesState (true);
    // The toggle state has already flipped when onClick runs, so it is the wanted state of the
    // panel and not the previous one.
    optionsButton.onClick = [this] { setOptionsPanelOpen (optionsButton.getToggleState()); };

    for (auto* b : { &prevPresetButton, &presetDisplayButton, &nextPresetButton, &slotAButton, &slotBButton, &optionsButton })
    {
        b->drawOutline = false;
        b->barHoverFill = true;
        b->cornerRadius = 12.0f;
        // Every corner starts round and the loops below square off the inner ones. In the end "<"
        // and A keep their left corners, ">" and B their right ones, the display none, and the
        // options button all four.
        b->roundTopLeft = b->roundTopRight = b->roundBottomLeft = b->roundBottomRight = true;
        b->repaint();
    }

    presetDisplayButton.cornerRadius = 0.0f;
    presetDisplayButton.roundTopLeft = presetDisplayButton.roundTopRight = false;
    presetDisplayButton.roundBottomLeft = presetDisplayButton.roundBottomRight = false;

    for (auto* b : { &prevPresetButton, &slotAButton })
        b->roundTopRight = b->roundBottomRight = false;

    for (auto* b : { &nextPresetButton, &slotBButton })
        b->roundTopLeft = b->roundBottomLeft = false;

    for (auto* b : { &prevPresetButton, &presetDisplayButton, &nextPresetButton, &slotAButton, &slotBButton })
        b->repaint();

    // 22. Overlays.
    addChildComponent (bypassDimOverlay);
    // The controls under the dimming stay clickable while the pedal is bypassed.
    bypassDimOverlay.setInterceptsMouseClicks (false, false);
    bypassDimOverlay.fillColour = juce::Colours::black;
    bypassDimOverlay.cornerRadius = 0.0f;

    addChildComponent (presetFlashOverlay);
    presetFlashOverlay.fillColour = juce::Colours::white;
    presetFlashOverlay.cornerRadius = 0.0f;
    presetFlashOverlay.roundTopLeft = presetFlashOverlay.roundTopRight = false;
    presetFlashOverlay.roundBottomLeft = presetFlashOverlay.roundBottomRight = false;

    addChildComponent (buttonFlashOverlay);

    // 23. Slot display.
    seenSlotChanges = audioProcessor.slotChangeCount.load();
    loadSlotSnapshot (0);
    loadSlotSnapshot (1);

    // Only the slot in use must have values at this point; the other may stay empty.
    if (! slotHasValues[activeSlot])
    {
        loadSlotPresetName (activeSlot);
        ensureSlotSnapshot (activeSlot);
    }

    updatePresetDisplay();

    // 24. Bus layout.
    const auto layout = audioProcessor.getBusesLayout();
    lastMainInputChannels = mainBusChannels (layout, true);
    lastMainOutputChannels = mainBusChannels (layout, false);
    updateChannelModeButton();

    // 25.-26.
    setSize (512, 528);
    updatePresetDisplay(); // now that the display has its width, to fit the name into it
    syncFromProcessor();

    // The time is set before the first tick so that timerCallback measures from now. Calling it
    // directly draws a current state without waiting 16 ms.
    lastLayoutCheckMs = vyrDSP::ui::AnimationClock::nowMs();
    startTimer (16);
    timerCallback();
}

DrovasMirelluxAudioProcessorEditor::~DrovasMirelluxAudioProcessorEditor()
{
    // A host may close the window from another thread: serialise with the message thread
    // first. The lock lasts until the component base is gone (TeardownLock); inside the
    // scaling wrapper its destructor holds it already.
    lockForTeardown();
    // Can be null when the message manager has already gone, so it is tested before use.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // No other window may call into this one from here on. The subscription list belongs
    // to the message thread, so this waits for the lock.
    shortcutSubscription.unregisterSelf();

    // Holding the message lock counts as being on the message thread. The first branch below
    // relies on this being false when mm is null.
    const bool onMessageThread = mm != nullptr && (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager());

    // 3.
    tearingDown = true;

    // 4.
    if (onMessageThread && globalMouseCloserRegistered)
        juce::Desktop::getInstance().removeGlobalMouseListener (&globalMouseCloser);

    globalMouseCloserRegistered = false;

    // 5.
    inputMeter.clearSources();
    outputMeter.clearSources();

    if (onMessageThread)
    {
        // Stops the three sources of later calls: timer ticks, a queued async update and running
        // animations, which jump to their end positions.
        stopTimer();
        cancelPendingUpdate();
        animator.cancelAllAnimations (true);

        // These functions capture this, so they are dropped while the editor is still whole.
        optionsButton.onClick = nullptr;
        slotAButton.onPopupClick = nullptr;
        slotBButton.onPopupClick = nullptr;
        hitboxButton.onClick = nullptr;

        for (auto* knob : { &hpfKnob, &mixKnob, &lpfKnob })
        {
            knob->onDragStart = nullptr;
            knob->onDragEnd = nullptr;
            knob->onValueChange = nullptr;
        }

        msDelayControl.clearCallbacks();

        // The same thirteen buttons that were given this listener in the constructor. A button
        // added there has to be added here as well.
        for (auto* b : { &prevPresetButton, &nextPresetButton, &presetDisplayButton, &slotAButton, &slotBButton,
                         &optionsButton, &manualButton, &websiteButton, &shortcutsButton, &channelModeButton,
                         &limiterModeButton, &phaseButton, &filtersButton })
            b->removeListener (this);

        // The caption callbacks are already empty here, so a drag that ends inside this call
        // reaches the attachment without waking a caption.
        releaseAttachments();

        dismissPresetCallouts();
        dismissStateContextMenu();

        // Holding the lock is not enough for this block, which runs on the real message thread
        // alone. The small knobs were given a look of their own, so clearing the editor's look
        // would not reach them.
        if (mm->isThisTheMessageThread())
        {
            stopTimer();
            inputMeter.clearSources();
            outputMeter.clearSources();

            for (auto* knob : { &hpfKnob, &mixKnob, &lpfKnob })
            {
                knob->onDragStart = nullptr;
                knob->onDragEnd = nullptr;
                knob->onValueChange = nullptr;
                knob->setLookAndFeel (nullptr);
            }

            for (auto* text : { &hpfText, &mixText, &lpfText })
            {
                text->state = SmallKnobTextOverlay::idle;
                text->valueAlpha = 0.0f;
                text->repaint();
            }
        }

        // Dialog results still pending are never delivered.
        for (auto& host : dialogHosts)
        {
            // Each dialog is detached from the editor before it is destroyed; empty entries are
            // skipped.
            if (host != nullptr)
            {
                host->setLookAndFeel (nullptr);
                removeChildComponent (host.get());
            }
        }

        // Destroys the dialogs one at a time from the back, so the last one added goes first.
        while (! dialogHosts.empty())
            dialogHosts.pop_back();

        refreshDialogStack();
    }
    else
    {
        presetCallout = nullptr;
        stateMenuCallout = nullptr;

        while (! dialogHosts.empty())
            dialogHosts.pop_back();

        // This branch does not call refreshDialogStack, so the two values that
        // keepFocusInTopDialog reads are reset directly.
        topDialog = nullptr;
        openDialogCount = 0;
        releaseAttachments();
    }

    // 8.-10.
    audioProcessor.removeChangeListener (this);

    if (onMessageThread)
        removeKeyListener (keyListener.get());

    // Follows the removal above, so on the message thread the editor no longer points at the
    // listener when it is deleted.
    keyListener.reset();

    if (onMessageThread)
    {
        // The button lets go of the look first and the look is deleted second; the other order
        // would leave the button with a deleted look.
        hitboxButton.setLookAndFeel (nullptr);
        hitboxLook.reset();
        setLookAndFeel (nullptr);
    }
}

// Both teardown branches come through here. An attachment unregisters from its control and its
// parameter when it is destroyed, so this must run while both still exist.
void DrovasMirelluxAudioProcessorEditor::releaseAttachments()
{
    // A drag still open ends first, while its attachment can still close the host's gesture.
    for (auto* knob : { &driveKnob, &levelKnob, &toneKnob, &biteKnob, &hpfKnob, &mixKnob, &lpfKnob })
        knob->endDrag();

    inputSlider.endDrag();
    outputSlider.endDrag();

    driveAttachment.reset();
    levelAttachment.reset();
    toneAttachment.reset();
    biteAttachment.reset();
    inputGainAttachment.reset();
    outputGainAttachment.reset();
    hpfAttachment.reset();
    mixAttachment.reset();
    lpfAttachment.reset();
    bypassAttachment.reset();
    phaseAttachment.reset();
    filtersAttachment.reset();
    channelModeAttachment.reset();
}

// Places the knob directly on the editor. The small knobs share the settings but get the options
// panel as their parent in the constructor.
void DrovasMirelluxAudioProcessorEditor::setupMainKnob (InteractiveSlider& knob)
{
    addAndMakeVisible (knob);
    setupSmallKnob (knob);
}

void DrovasMirelluxAudioProcessorEditor::setupSmallKnob (InteractiveSlider& knob)
{
    knob.setVisible (true);
    // Keyboard focus is not taken by a click on a knob, which leaves key presses to the editor and
    // its key listener.
    knob.setWantsKeyboardFocus (false);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

// Stores the parameter index as a component property, in AAX only. It serves attached controls
// through the make functions and unattached ones directly.
void DrovasMirelluxAudioProcessorEditor::tagForAax (juce::Component& component, const juce::String& paramID)
{
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
        return;

    // The old tag goes first, so a control whose parameter is missing or cannot be automated ends
    // up with no tag instead of a stale one.
    component.getProperties().remove (vyrAaxAutomationParameter);

    if (auto* param = audioProcessor.apvts.getParameter (paramID))
        if (param->isAutomatable())
            component.getProperties().set (vyrAaxAutomationParameter, param->getParameterIndex());
}

// Tags the control and then links it. The caller owns the result and must destroy it before the
// slider or the parameter state. The overload below does the same for the gain columns.
std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
    DrovasMirelluxAudioProcessorEditor::makeSliderAttachment (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& paramID, InteractiveSlider& slider)
{
    tagForAax (slider, paramID);
    return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, paramID, slider);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
    DrovasMirelluxAudioProcessorEditor::makeSliderAttachment (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& paramID, IOVerticalSlider& slider)
{
    tagForAax (slider, paramID);
    return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, paramID, slider);
}

// The link carries the toggle state, on or off, so the button needs setClickingTogglesState (true)
// for clicks to change the parameter.
std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
    DrovasMirelluxAudioProcessorEditor::makeButtonAttachment (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& paramID, juce::Button& button)
{
    tagForAax (button, paramID);
    return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, paramID, button);
}

// ---- layout, painting and mouse -------------------------------------------------------

void DrovasMirelluxAudioProcessorEditor::resized()
{
    // Positions chain from the right edges, so widening the display shifts what follows. It ends
    // at 344, which puts ">" at 344, A at 386, B at 420 and the options button at 462, ending at
    // 496. The gaps of 8 separate the three groups.
    prevPresetButton.setBounds (134, 15, 34, 34);
    presetDisplayButton.setBounds (168, 15, 176, 34);
    nextPresetButton.setBounds (presetDisplayButton.getRight(), 15, 34, 34);
    slotAButton.setBounds (nextPresetButton.getRight() + 8, 15, 34, 34);
    slotBButton.setBounds (slotAButton.getRight(), 15, 34, 34);
    optionsButton.setBounds (slotBButton.getRight() + 8, 15, 34, 34);

    // Two columns centred at x 200 and 312, evenly placed around 256, the middle of the 512 wide
    // window.
    driveKnob.setBounds (160, 112, 80, 80);
    levelKnob.setBounds (272, 112, 80, 80);
    toneKnob.setBounds (160, 224, 80, 80);
    biteKnob.setBounds (272, 224, 80, 80);

    // The switch and the LED share the centre x of 256, and the LED's bottom edge at 416 is the
    // top of the switch.
    bypassSwitch.setBounds (232, 416, 48, 48);
    bypassIndicator.setBounds (224, 352, 64, 64);

    // Each meter runs along the middle of its gain column: 64 + 4 and 28 + 40 both give 68, and on
    // the right both give 444. Move a meter and its slider together.
    inputMeter.setBounds (64, 176, 8, 176);
    outputMeter.setBounds (440, 176, 8, 176);
    inputSlider.setBounds (28, 146, 80, 298);
    outputSlider.setBounds (404, 146, 80, 298);
    inputMeter.toBehind (&inputSlider);
    outputMeter.toBehind (&outputSlider);

    hitboxButton.setBounds (16, 0, 128, 64);
    infoPanel.setBounds (8, 72, 240, 288);
    // Relative to the info panel: 56 on each side of a width of 128 fills the panel's 240, so the
    // buttons are centred.
    manualButton.setBounds (56, 152, 128, 32);
    websiteButton.setBounds (56, 192, 128, 32);
    shortcutsButton.setBounds (56, 232, 128, 32);

    optionsPanel.setBounds (256, 72, 240, 344);
    channelModeButton.setBounds (56, 24, 128, 32);
    limiterModeButton.setBounds (56, 64, 128, 32);
    // Phase button, gap and delay field take 60 + 8 + 60 = 128, the width of the other option
    // buttons.
    phaseButton.setBounds (56, 104, 60, 32);
    msDelayControl.setBounds (124, 104, 60, 32);
    filtersButton.setBounds (56, 144, 128, 32);
    // Three knobs of 64 with gaps of 8 and margins of 16 fill the panel's 240. The captions below
    // repeat the same x positions and must move with them.
    hpfKnob.setBounds (16, 200, 64, 64);
    mixKnob.setBounds (88, 200, 64, 64);
    lpfKnob.setBounds (160, 200, 64, 64);
    hpfText.setBounds (16, 272, 64, 16);
    mixText.setBounds (88, 272, 64, 16);
    lpfText.setBounds (160, 272, 64, 16);
    versionLabel.setBounds (16, 304, 208, 16);

    // Starts under the header, so the preset row stays bright during bypass. At 528 high it covers
    // 464; a window lower than 64 gives height 0 and not a negative one.
    bypassDimOverlay.setBounds (0, 64, getWidth(), juce::jmax (0, getHeight() - 64));

    updateOverlayOrder();
}

void DrovasMirelluxAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (backgroundImage.isNull())
        return;

    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto w = (float) backgroundImage.getWidth(), h = (float) backgroundImage.getHeight();
    juce::AffineTransform transform;

    if (w > 0.0f && h > 0.0f)
    {
        // The larger ratio makes the art cover the window without distortion, and the overhang is
        // split evenly. A 1024 by 1024 image in 512 by 528 has ratios 0.5 and about 0.516; the
        // second wins, the image becomes 528 wide and starts at x -8.
        const auto s = juce::jmax (W / w, H / h);
        transform = juce::AffineTransform::scale (s).translated ((W - w * s) / 2.0f, (H - h * s) / 2.0f);
    }

    if (! g.getClipBounds().isEmpty())
        g.drawImageTransformed (backgroundImage, transform, false);
}

void DrovasMirelluxAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto now = vyrDSP::ui::AnimationClock::nowMs();
    const auto p = e.getScreenPosition();

    // A press with the same time and screen position as the last outside click is dropped, so one
    // press delivered twice queues a single close.
    if (lastOutsideClickMs == now && lastOutsideClickPos == p)
        return;

    // Screen coordinates are used because the event can come from another component. The logo
    // hitbox is left out because its own click toggles the panel: closing on the press would let
    // the click open it again.
    if (infoPanel.isVisible() && openDialogCount <= 0 && ! infoPanel.getScreenBounds().contains (p)
        && ! hitboxButton.getScreenBounds().contains (p))
    {
        lastOutsideClickMs = now;
        lastOutsideClickPos = p;
        // The close waits until this mouse event is finished. By then the editor may be deleted,
        // which the SafePointer detects, or the panel may already be closed, so its visibility is
        // tested again to avoid reopening it.
        juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr && self->infoPanel.isVisible())
                self->toggleInfoPanel();
        });
        return;
    }

    if (e.eventComponent == this)
    {
        // The window may have lost the system focus (to a file chooser, say) while JUCE
        // still counts the editor as focused: a click on the background takes it back.
        if (auto* peer = getPeer())
            if (! peer->isFocused())
                peer->grabFocus();

        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        // Focus is taken only when it lies outside the editor; a child that has it keeps it.
        if (focused == nullptr || (focused != this && ! isParentOf (focused)))
            grabKeyboardFocus();
    }
}

void DrovasMirelluxAudioProcessorEditor::focusGained (FocusChangeType)
{
    keepFocusInTopDialog();
}

void DrovasMirelluxAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    keepFocusInTopDialog();
}

// While a dialog is open the keys belong to it: focus that lands anywhere else in the
// editor (the window regaining focus, Tab, a click) goes to the dialog's focused control.
void DrovasMirelluxAudioProcessorEditor::keepFocusInTopDialog()
{
    if (tearingDown || openDialogCount <= 0)
        return;

    // A null topDialog makes the cast null too, so the next test covers a dialog that has gone,
    // one that is closing and one not on screen.
    auto* host = dynamic_cast<VyrDialog::EmbeddedDialogHost*> (topDialog.get());

    if (host == nullptr || host->closing || ! host->isShowing())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Focus that is nowhere or in another window is left alone, so the editor does not steal it
    // from there.
    if (focused == nullptr || (focused != this && ! isParentOf (focused)))
        return;

    // Also ends the recursion: moving the focus into the dialog calls back into this method, which
    // then stops here.
    if (focused == host || host->isParentOf (focused))
        return;

    host->takeKeyboardFocusBack();
}

// Ties the timer to being on screen. isShowing also depends on the parents, so this runs on
// changes of visibility and of hierarchy alike, and repeated calls do no harm because startTimer
// merely restarts the interval.
void DrovasMirelluxAudioProcessorEditor::runFrameTimerOnShow()
{
    if (tearingDown)
        return;

    if (isShowing())
    {
        // A change that came while hidden is applied now.
        if (processorChanged.load())
            triggerAsyncUpdate();

        updateChannelModeButton();
        startTimer (16);
        // Restarted here so that the time spent hidden does not count towards the layout check.
        lastLayoutCheckMs = vyrDSP::ui::AnimationClock::nowMs();
        timerCallback();
    }
    else
    {
        stopTimer();
    }
}

void DrovasMirelluxAudioProcessorEditor::visibilityChanged()
{
    runFrameTimerOnShow();
}

// Being placed in a window or taken out of one changes isShowing without changing the editor's own
// visible flag, so visibilityChanged alone would miss it.
void DrovasMirelluxAudioProcessorEditor::parentHierarchyChanged()
{
    runFrameTimerOnShow();
}
