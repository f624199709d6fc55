#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/MessageThreadPoller.h"
#include "engine/StateApplySequence.h"
#include "engine/dsp/DriveChain.h"
#include "engine/dsp/Metering.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class PresetManager;

class DrovasMirelluxAudioProcessor : public juce::AudioProcessor,
                                     public juce::ChangeBroadcaster,
                                     private juce::Timer,
                                     private juce::AsyncUpdater,
                                     private juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numTrackedParams = 14;
    using SlotBaseline = std::array<std::atomic<float>, numTrackedParams>;

    DrovasMirelluxAudioProcessor();
    ~DrovasMirelluxAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // ---- A/B slots and host state (state/ProcessorState.cpp) --------------------------
    // Slot numbers: above 0 means B, 0 or below A. Every slot operation runs under
    // slotOperationLock, which is never taken on the audio thread.
    void snapshotLiveState (juce::MemoryBlock& out);
    bool applySlotState (const juce::MemoryBlock& snapshot);
    bool isValidSlotState (const void* data, size_t size) const;
    bool getSlotState (int slot, juce::MemoryBlock& out);
    bool setSlotState (int slot, const juce::MemoryBlock& snapshot);
    void setSlotPresetName (int slot, const juce::String& key);
    void setSlotInfo (int slot, const juce::String& key, bool modified, bool hasBaseline,
                      const std::vector<float>& baseline);
    void captureSlotBaseline (int slot);

    // A loaded preset becomes the key and the baseline of the slot that is live at that
    // moment, as one slot operation; returns that slot (0 = A, 1 = B).
    int recordLoadedPreset (const juce::String& key);

    // Both slots' preset keys, copied under slotPresetLock.
    std::array<juce::String, 2> copySlotPresetKeys() const;

    bool copySlot (int from, int to);
    void switchToStateA();
    void switchToStateB();
    juce::String formatSlotBaseline (int slot) const;

    // Fills the slot stores that are still empty with the live state, once per instance:
    // at the first preparation or the first slot operation, whichever comes first.
    void captureDefaultSlots();

    // The per-slot members of slot A or B.
    juce::MemoryBlock& slotStateOf (int slot) noexcept { return slot > 0 ? slotStateB : slotStateA; }
    juce::String& slotPresetOf (int slot) noexcept { return slot > 0 ? slotPresetB : slotPresetA; }
    std::atomic<bool>& slotDirtyOf (int slot) noexcept { return slot > 0 ? slotDirtyB : slotDirtyA; }
    std::atomic<int>& slotDirtyMaskOf (int slot) noexcept { return slot > 0 ? slotDirtyMaskB : slotDirtyMaskA; }
    std::atomic<bool>& slotHasBaselineOf (int slot) noexcept { return slot > 0 ? slotHasBaselineB : slotHasBaselineA; }
    SlotBaseline& slotBaselineOf (int slot) noexcept { return slot > 0 ? slotBaselineB : slotBaselineA; }
    const SlotBaseline& slotBaselineOf (int slot) const noexcept { return slot > 0 ? slotBaselineB : slotBaselineA; }

private:
    // Held from the start of the destructor until the members are gone when the processor
    // is destroyed off the message thread: a timer callback already running there must
    // finish first, and none may start on a half-destroyed object.
    std::unique_ptr<juce::MessageManagerLock> teardownLock;

public:
    juce::AudioProcessorValueTreeState apvts;
    vyrDSP::rt::MessageThreadPoller rtAsync;

    // ---- dirty tracking and A/B slots -------------------------------------------------
    // Held around every slot operation (switch, copy, capture, host state), tree
    // replacement included, so that none interleaves with another; never on the audio
    // thread. The two spin locks below guard the stores and keys inside it.
    juce::CriticalSection slotOperationLock;
    std::atomic<bool> dirtyRecomputePending { false };
    std::atomic<int> slotDirtyMaskA { 0 }, slotDirtyMaskB { 0 };
    juce::SpinLock slotStateLock;

    // ---- cached raw parameter values (real units), read by the audio path --------------
    std::atomic<float>* rawInputGain = nullptr;
    std::atomic<float>* rawDrive = nullptr;
    std::atomic<float>* rawTone = nullptr;
    std::atomic<float>* rawLevel = nullptr;
    std::atomic<float>* rawOutputGain = nullptr;
    std::atomic<float>* rawBypass = nullptr;
    std::atomic<float>* rawBite = nullptr;
    std::atomic<float>* rawLimiter = nullptr;
    std::atomic<float>* rawChannelMode = nullptr;
    std::atomic<float>* rawFilterPlacement = nullptr;
    std::atomic<float>* rawHpf = nullptr;
    std::atomic<float>* rawLpf = nullptr;
    std::atomic<float>* rawWetPolarity = nullptr;
    std::atomic<float>* rawDelayMs = nullptr;
    std::atomic<float>* rawGlobalMix = nullptr;

    // ---- meters (written by the audio thread, read by the editor) ----------------------
    std::atomic<float> inputMeterLevel { 0.0f }, outputMeterLevel { 0.0f };
    std::atomic<float> inputPeakHold { 0.0f }, outputPeakHold { 0.0f };
    std::atomic<double> lastBlockTime { 0.0 }, lastMeterTickTime { 0.0 };

    // ---- slot data --------------------------------------------------------------------
    juce::MemoryBlock slotStateA, slotStateB;
    std::atomic<bool> isStateA { true };
    bool defaultSlotsCaptured = false;
    // Odd while a preset load, an A/B switch or a host restore replaces the tree.
    vyrDSP::rt::StateApplySequence stateApply;
    juce::SpinLock slotPresetLock;
    juce::String slotPresetA { "Factory/Default" }, slotPresetB { "Factory/Default" };
    std::atomic<bool> slotDirtyA { false }, slotDirtyB { false };
    SlotBaseline slotBaselineA {}, slotBaselineB {};
    std::atomic<bool> slotHasBaselineA { false }, slotHasBaselineB { false };
    std::array<juce::String, numTrackedParams> trackedParamIds;
    std::array<juce::RangedAudioParameter*, numTrackedParams> trackedParams {};
    std::atomic<int> suppressDirtyUntilMs { 0 };
    std::atomic<int> uiShortcutsFlags { 1 };
    std::atomic<bool> changeMessagePending { false };
    // Counts the operations that replace a slot's store, key or baseline (switches, copies,
    // pastes, preset loads, host restores), so that every open window can tell them from
    // parameter changes and read both slots again, whichever window or host made them.
    std::atomic<juce::uint32> slotChangeCount { 0 };
    std::atomic<bool> suppressDirtyTracking { false };

    std::unique_ptr<PresetManager> presetManager;

    // ---- DSP state --------------------------------------------------------------------
    // The whole chain: filter bank, user filters, phase delay, smoothers, caches and
    // dynamics (engine/dsp/DriveChain.h).
    vyrDSP::dsp::DriveChain driveChain;

    // The parameter values the chain ran with last (audio thread and preparation only);
    // blocks that arrive while a state is being applied run with them.
    vyrDSP::dsp::RawParameterValues lastBlockParameters;

    std::atomic<bool> isAudioActive { false };
    std::atomic<int> preparedBlockSize { 0 };

    // Ballistics of the meter values above (and the hold-coefficient cache).
    vyrDSP::dsp::IoMeters meters { { inputMeterLevel, outputMeterLevel, inputPeakHold, outputPeakHold, lastBlockTime,
                                     lastMeterTickTime, isAudioActive } };

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void switchToSlot (int slot);
    void fillEmptySlotStores();
    juce::ValueTree decodeSlotSnapshot (const void* data, size_t size) const;
    int computeDirtyMask (int slot) const noexcept;
    void recomputeSlotDirty (int slot);
    void requestChangeMessage() noexcept;
    void slotDataChanged() noexcept;
    void requestDirtyRecompute() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrovasMirelluxAudioProcessor)
};
