/*
 * Declares the plug-in's editor window, which owns the controls, overlays, dialog hosts and A/B
 * slot state. Attachments tie controls to the processor's parameters, while keyboard shortcuts
 * arrive as EditorCommand ids that InfoKeyListener passes to handleCommandMessage. That listener
 * also reads several of the public data members directly, so changing them affects it. Members are
 * destroyed in reverse order of declaration, so moving one changes what is still alive during
 * teardown.
 */
#pragma once

#include "engine/PluginProcessor.h"
#include "editor/EditorLooks.h"
#include "editor/EditorWidgets.h"
#include "editor/Shortcuts.h"
#include "presetui/PresetList.h"
#include "toolkit/aax/AaxAutomation.h"
#include "toolkit/rescale/TeardownLock.h"
#include "toolkit/widgets/BarButton.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PresetManager;

namespace VyrDialog
{
    class EmbeddedDialogHost;
}

namespace vyrDSP::ui
{
    class ModalTransitionHost;
}

// TeardownLock is the first base, so it is constructed before the other bases and the members and
// destroyed after all of them. The private listener bases keep outside code from registering the
// editor as a button or component listener.
class DrovasMirelluxAudioProcessorEditor : private vyrRescale::TeardownLock,
                                           public vyrAaxAutomation::Editor,
                                           private juce::Button::Listener,
                                           public juce::ChangeListener,
                                           private juce::AsyncUpdater,
                                           private juce::Timer,
                                           private juce::ComponentListener
{
public:
    explicit DrovasMirelluxAudioProcessorEditor (DrovasMirelluxAudioProcessor&);
    // Has to be defined where EmbeddedDialogHost is a complete type, because dialogHosts deletes
    // its elements through unique_ptr and this header only forward-declares the class.
    ~DrovasMirelluxAudioProcessorEditor() override;

    // ---- juce::Component (layout, painting and mouse) ----------------------------------
    void mouseDown (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // ---- commands, buttons and refresh ------------------------------------------------
    void handleCommandMessage (int commandId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // InfoKeyListener clears bit 0x20 of the typed character, so 'p' (0x70) becomes 'P' (0x50) and
    // yields togglePresetMenu, 65242. It uses 0 to mean no command, so no id here may be 0.
    enum EditorCommand
    {
        toggleOptionsPanel = 65233,
        switchSlot = 65234,
        toggleBypass = 65235,
        copySlotToOther = 65236,
        togglePresetMenu = 65242,
        nextPreset = 65243,
        previousPreset = 65244
    };

    void syncFromProcessor();

    // ---- overlays and panels ----------------------------------------------------------
    // Flashes a white overlay over target, fading in and out once per flash.
    void flashComponent (juce::Component& target, float peakAlpha, int flashes = 1);
    void toggleInfoPanel();
    void setOptionsPanelOpen (bool open);
    void updateOverlayOrder();

    // ---- dialog stack -----------------------------------------------------------------
    void refreshDialogStack();
    void releaseDialogHost (juce::Component* host);
    void destroyDialogHost (juce::Component* host);

    // ---- teardown ---------------------------------------------------------------------
    void dismissPresetCallouts();
    void dismissStateContextMenu();
    // Timer is a private base, so code outside the class can't call isTimerRunning itself.
    bool isFrameTimerRunning() const noexcept { return isTimerRunning(); }

    // Closes the info panel on a click anywhere outside it, in any window of the process.
    class VyrDSPGlobalMouseCloser : public juce::MouseListener
    {
    public:
        explicit VyrDSPGlobalMouseCloser (DrovasMirelluxAudioProcessorEditor& e) : editor (&e) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        juce::Component::SafePointer<DrovasMirelluxAudioProcessorEditor> editor;
    };

    // The maker's web site; MANUAL and WEBSITE open pages below it.
    static constexpr const char* makerSiteAddress = "https://vyrdsp.example";

    // ---- members, in construction order ------------------------------------------------
    ScopedGlobalDefaultLook globalDefaultLook; // first in, last out: outlives every child
    juce::String slotPresetKeys[2] { "Factory/Default", "Factory/Default" };
    // Index into the two-element slot arrays, so it must stay 0 or 1; the other slot is 1 -
    // activeSlot.
    int activeSlot = 0;
    bool slotModified[2] { false, false };
    // The braces zero the whole table, and 0 can also be a real parameter value, so a zero here
    // doesn't show whether a slot was filled; slotHasValues starts false for both slots.
    float slotValues[2][DrovasMirelluxAudioProcessor::numTrackedParams] {};
    bool slotHasValues[2] { false, false };
    juce::uint32 seenSlotChanges = 0; // the processor's slotChangeCount when the slot copies were read
    // Not owned: the parameters belong to the processor. The array is as long as one row of
    // slotValues, and an entry is null until assigned.
    juce::RangedAudioParameter* slotParams[DrovasMirelluxAudioProcessor::numTrackedParams] {};
    juce::RangedAudioParameter* bypassParam = nullptr;
    juce::RangedAudioParameter* filterButtonParam = nullptr;
    juce::RangedAudioParameter* wetPolarityParam = nullptr;
    juce::RangedAudioParameter* channelModeParam = nullptr;
    juce::RangedAudioParameter* limiterParam = nullptr;
    juce::AudioParameterChoice* limiterChoiceParam = nullptr;
    bool lastBypassOn = false, lastFiltersPost = false, lastPhaseFlip = false, lastDualMono = false;
    // No choice has index -1, so the first real index differs from it.
    int lastLimiterIndex = -1;
    DrovasMirelluxAudioProcessor& audioProcessor;
    PhatLookAndFeel phatLook;
    juce::Image backgroundImage;
    PresetManager* presetManager = nullptr;

    // ---- preset browser and A/B menus (presetui/) ----
    // The calls the editor makes into presetui/; presetui owns this block and its bodies.
    bool loadSlotSnapshot (int slot);
    void loadSlotPresetName (int slot);
    void ensureSlotSnapshot (int slot);
    void refreshSlot (int slot);
    void updatePresetDisplay();
    void rescanPresetList();
    void loadPresetByName (const juce::String& key);
    void showPresetCalloutMenu();
    void showStateContextMenuForSlot (int slot, BarButton& anchor);
    void doSavePreset();
    void savePresetWithName (const juce::String& name);
    void confirmAndDeleteCurrent();
    std::vector<PresetEntry> presetList;
    bool presetListScanned = false;
    std::map<juce::String, bool> presetGroupExpanded;
    // ---- end of preset browser and A/B menus ----

    std::atomic<bool> processorChanged { false };
    int lastMainInputChannels = -1, lastMainOutputChannels = -1;
    // Needs flags, productKey and wrapperType filled in, because setEnabled skips an entry whose
    // flags is null or whose product or format differs. unregisterSelf clears flags and onChanged,
    // so registering again needs them set anew. The destructor unregisters, which keeps the
    // process-wide list from calling a closed editor.
    vyrUiShortcuts::Subscription shortcutSubscription;
    juce::uint32 lastLayoutCheckMs = 0;
    std::vector<std::unique_ptr<VyrDialog::EmbeddedDialogHost>> dialogHosts;
    // While this is above 0, InfoKeyListener refuses every key, so each increase needs a matching
    // decrease or the shortcuts stay dead after the last dialog closes.
    int openDialogCount = 0;
    juce::WeakReference<juce::Component> topDialog;
    juce::Image ledImage, toggleImage;
    juce::ImageComponent bypassIndicator;
    InteractiveSlider driveKnob, levelKnob, toneKnob, biteKnob;
    bool audioActive = true;
    IOVerticalSlider inputSlider { "IN" }, outputSlider { "OUT" };
    SimpleVUMeter inputMeter, outputMeter;
    ToggleImageButton bypassSwitch;
    BarButton presetDisplayButton { "Default", montserratFont (17.0f) };
    BarButton prevPresetButton { "<", montserratFont (18.0f) };
    BarButton nextPresetButton { ">", montserratFont (18.0f) };
    BarButton slotAButton { "A", montserratFont (18.0f) };
    BarButton slotBButton { "B", montserratFont (18.0f) };
    BarButton optionsButton { "+", montserratFont (23.0f) };
    BarButton channelModeButton { "STEREO", montserratFont (15.0f) };
    BarButton limiterModeButton { "SAFE", montserratFont (15.0f) };
    BarButton phaseButton { "PH 0", montserratFont (15.0f) };
    MsDelayForPhaseControl msDelayControl;
    BarButton filtersButton { "FILTERS: POST", montserratFont (15.0f) };
    // An attachment unhooks itself from its slider when destroyed, so it must go first.
    // Declaration order gives that for the knobs and sliders above, but hpfKnob, mixKnob and
    // lpfKnob come further down and are destroyed earlier; an attachment bound to one of them has
    // to be reset before member destruction begins.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> driveAttachment, levelAttachment,
        toneAttachment, biteAttachment, inputGainAttachment, outputGainAttachment, hpfAttachment, mixAttachment,
        lpfAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment, phaseAttachment,
        filtersAttachment, channelModeAttachment;
    // These become null by themselves when a box is deleted. InfoKeyListener takes a non-null
    // pointer as an open menu: with only stateMenuCallout set it passes no command on, and with
    // presetCallout set it passes only togglePresetMenu.
    juce::Component::SafePointer<juce::CallOutBox> presetCallout, stateMenuCallout;
    // Set when the preset menu is closed by its own toggle: it reopens from this time on.
    std::optional<juce::uint32> presetMenuReopenMs;
    static constexpr juce::uint32 presetMenuReopenGuardMs = 220;
    // Component stores key listeners as plain pointers, so this object must be removed from a
    // component it was added to before it is deleted.
    std::unique_ptr<InfoKeyListener> keyListener;
    std::shared_ptr<TransparentCalloutLookAndFeel> calloutLook;
    std::unique_ptr<juce::LookAndFeel> hitboxLook;
    bool tearingDown = false;
    InfoPanel infoPanel;
    VyrDSPPanelToggleHitboxButton hitboxButton;
    InfoPanel optionsPanel;
    BarButton manualButton { "MANUAL", montserratFont (15.0f) };
    BarButton websiteButton { "WEBSITE", montserratFont (15.0f) };
    BarButton shortcutsButton { "SHORTCUTS", montserratFont (15.0f) };
    // Desktop stores global mouse listeners as plain pointers too, so a registered closer must be
    // removed before this member is destroyed.
    VyrDSPGlobalMouseCloser globalMouseCloser { *this };
    juce::uint32 lastOutsideClickMs = 0;
    juce::Point<int> lastOutsideClickPos;
    bool globalMouseCloserRegistered = false;
    InteractiveSlider hpfKnob, mixKnob, lpfKnob;
    SmallKnobTextOverlay hpfText, mixText, lpfText;
    // Their fades advance in EphemeralOverlay::tick, which needs repeated calls with the current
    // time until the fade is over.
    EphemeralOverlay bypassDimOverlay, presetFlashOverlay, buttonFlashOverlay;
    juce::Label versionLabel;
    juce::ComponentAnimator animator;
    bool bypassDimShown = false;

private:
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void componentVisibilityChanged (juce::Component&) override;
    // Called from within the component's own destructor, when its derived parts are already gone,
    // so use it only to drop references to the component.
    void componentBeingDeleted (juce::Component&) override;

    struct ToggleButtonColours
    {
        juce::Colour fill, text;
    };
    static ToggleButtonColours toggleButtonColours (bool lit, bool darkText);
    static void cycleChoiceParameter (juce::AudioProcessorValueTreeState& state, const juce::String& paramID);
    static int limiterIndexOf (juce::RangedAudioParameter* param);

    void startBypassDimTransition (bool bypassOn);
    void updateChannelModeButton();
    void updateFilterAndPhaseButtons();
    void updateModeButton();
    void updateShortcutsButton();

    void setupMainKnob (InteractiveSlider&);
    void setupSmallKnob (InteractiveSlider&);
    // The caller must store the result: destroying the attachment ends the link between control
    // and parameter at once.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
        makeSliderAttachment (juce::AudioProcessorValueTreeState&, const juce::String& paramID, InteractiveSlider&);
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
        makeSliderAttachment (juce::AudioProcessorValueTreeState&, const juce::String& paramID, IOVerticalSlider&);
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
        makeButtonAttachment (juce::AudioProcessorValueTreeState&, const juce::String& paramID, juce::Button&);

    void releaseMenuHoverLock();
    void resetPresetBarHover();
    void releaseAttachments();

    void switchToSlot (int slot);
    void keepFocusInTopDialog();
    void runFrameTimerOnShow();
    void tagForAax (juce::Component&, const juce::String& paramID);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrovasMirelluxAudioProcessorEditor)
};
