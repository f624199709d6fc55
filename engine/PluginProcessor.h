#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/MessageThreadPoller.h"
#include "engine/dsp/DriveChain.h"
#include "engine/dsp/Metering.h"

#include <array>
#include <atomic>
#include <memory>

class PresetManager;

class DrovasMirelluxAudioProcessor : public juce::AudioProcessor,
                                     public juce::ChangeBroadcaster,
                                     private juce::Timer,
                                     private juce::AsyncUpdater,
                                     private juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numTrackedParams = 14;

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

private:
    // Held from the start of the destructor until the members are gone when the processor
    // is destroyed off the message thread: a timer callback already running there must
    // finish first, and none may start on a half-destroyed object.
    std::unique_ptr<juce::MessageManagerLock> teardownLock;

public:
    juce::AudioProcessorValueTreeState apvts;
    vyrDSP::rt::MessageThreadPoller rtAsync;

    // ---- dirty tracking and A/B slots -------------------------------------------------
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
    bool isStateA = true;
    bool defaultSlotsCaptured = false;
    std::atomic<bool> stateApplyInProgress { false };
    juce::SpinLock slotPresetLock;
    juce::String slotPresetA { "Factory/Default" }, slotPresetB { "Factory/Default" };
    std::atomic<bool> slotDirtyA { false }, slotDirtyB { false };
    std::array<float, numTrackedParams> slotBaselineA {}, slotBaselineB {};
    bool slotHasBaselineA = false, slotHasBaselineB = false;
    std::array<juce::String, numTrackedParams> trackedParamIds;
    std::array<juce::RangedAudioParameter*, numTrackedParams> trackedParams {};
    std::atomic<int> suppressDirtyUntilMs { 0 };
    std::atomic<int> uiShortcutsFlags { 1 };
    std::atomic<bool> changeMessagePending { false };
    std::atomic<bool> suppressDirtyTracking { false };

    // ---- DSP state, first part --------------------------------------------------------
    // (filled in by the drive chain)

    std::unique_ptr<PresetManager> presetManager;

    // ---- DSP state, second part -------------------------------------------------------
    // The whole chain: filter bank, user filters, phase delay, smoothers, caches and
    // dynamics (engine/dsp/DriveChain.h).
    vyrDSP::dsp::DriveChain driveChain;

    std::atomic<bool> isAudioActive { false };
    std::atomic<int> preparedBlockSize { 0 };

    // Ballistics of the meter values above (and the hold-coefficient cache).
    vyrDSP::dsp::IoMeters meters { { inputMeterLevel, outputMeterLevel, inputPeakHold, outputPeakHold, lastBlockTime,
                                     lastMeterTickTime, isAudioActive } };

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrovasMirelluxAudioProcessor)
};
