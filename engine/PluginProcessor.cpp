/*
 * Builds and tears down the processor and answers the host's questions about it. Construction
 * resolves the parameter pointers that the audio path reads, registers the parameter listeners,
 * loads the Default preset and only then starts the two periodic callbacks. Destruction shuts
 * these callback sources down before the members go. The host also learns here which channel
 * layouts it may use and gets its editor window.
 */
#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "toolkit/rescale/Rescale.h"
#include "toolkit/widgets/Fonts.h"

#include "engine/Parameters.h"
#include "state/ParamTree.h"
#include "state/PresetManager.h"

DrovasMirelluxAudioProcessor::DrovasMirelluxAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, ParamTreeIds::treeType, createParameterLayout())
    , rtAsync ([this] { handleAsyncUpdate(); })
{
    apvts.state.setProperty ("filterOffSentinelsVersion", 1, nullptr);

    // The pointers belong to apvts and live as long as it does, so the audio path needs no lookup
    // by ID. An unknown ID gives null, which read() turns into RawParameterValues::missing.
    const auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id); };
    rawInputGain = raw (ParamIDs::inputGain);
    rawDrive = raw (ParamIDs::ts9DriveKnob);
    rawTone = raw (ParamIDs::ts9ToneKnob);
    rawLevel = raw (ParamIDs::ts9LevelKnob);
    rawOutputGain = raw (ParamIDs::outputGain);
    rawBypass = raw (ParamIDs::bypassOn);
    rawBite = raw (ParamIDs::ts9BiteKnob);
    rawLimiter = raw (ParamIDs::limiterButton);
    rawChannelMode = raw (ParamIDs::channelMode);
    rawFilterPlacement = raw (ParamIDs::filterButton);
    rawHpf = raw (ParamIDs::hpfHz);
    rawLpf = raw (ParamIDs::lpfHz);
    rawWetPolarity = raw (ParamIDs::wetPolarity);
    rawDelayMs = raw (ParamIDs::msDelayForPhase);
    rawGlobalMix = raw (ParamIDs::globalMix);

    // bypassOn is left out, so toggling it notifies no listener here. trackedParams shares the
    // indices of this list.
    trackedParamIds = { ParamIDs::inputGain,     ParamIDs::outputGain,  ParamIDs::ts9DriveKnob,
                        ParamIDs::ts9LevelKnob,  ParamIDs::ts9ToneKnob, ParamIDs::ts9BiteKnob,
                        ParamIDs::limiterButton, ParamIDs::filterButton, ParamIDs::hpfHz,
                        ParamIDs::lpfHz,         ParamIDs::wetPolarity, ParamIDs::msDelayForPhase,
                        ParamIDs::globalMix,     ParamIDs::channelMode };

    for (size_t i = 0; i < trackedParamIds.size(); ++i)
    {
        trackedParams[i] = apvts.getParameter (trackedParamIds[i]);
        if (trackedParams[i] != nullptr)
            apvts.addParameterListener (trackedParamIds[i], this);
    }

    // The preset store creates its folders and brings the factory presets up to date here,
    // on the thread that creates the instance; then every instance starts from the
    // embedded Default preset. Both slots keep "Factory/Default" and take no baseline yet.
    presetManager =
        std::make_unique<PresetManager> (apvts, "MIRELLUX", &stateApply, &suppressDirtyTracking,
                                         [this] (const juce::String& key) { recordLoadedPreset (key); });

    // The listeners are already registered at this point, so the load is given the suppression
    // flag along with the apply sequence.
    PresetManager::applyEmbeddedDefaultPreset (apvts, stateApply, suppressDirtyTracking);

    // Seconds on the same clock as nowSeconds(). Left at 0, the last block would seem as old as
    // the counter itself.
    const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    lastBlockTime.store (now, std::memory_order_relaxed);
    lastMeterTickTime.store (now, std::memory_order_relaxed);

    rtAsync.start (16);
    startTimer (16);
}

DrovasMirelluxAudioProcessor::~DrovasMirelluxAudioProcessor()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        teardownLock = std::make_unique<juce::MessageManagerLock>();

    rtAsync.stop();
    rtAsync.cancel();

    for (const auto& id : trackedParamIds)
        if (id.isNotEmpty())
            apvts.removeParameterListener (id, this);

    // With the listeners removed first, no parameter callback can post another update after this.
    // The timer has to stop here too, because timerCallback() uses meters, which is destroyed
    // before the Timer base.
    cancelPendingUpdate();
    stopTimer();
}

const juce::String DrovasMirelluxAudioProcessor::getName() const { return "MIRELLUX"; }
double DrovasMirelluxAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool DrovasMirelluxAudioProcessor::acceptsMidi() const { return false; }
bool DrovasMirelluxAudioProcessor::producesMidi() const { return false; }
bool DrovasMirelluxAudioProcessor::isMidiEffect() const { return false; }
bool DrovasMirelluxAudioProcessor::hasEditor() const { return true; }
// Reports one program rather than none because some hosts cope badly with a count of 0.
int DrovasMirelluxAudioProcessor::getNumPrograms() { return 1; }
int DrovasMirelluxAudioProcessor::getCurrentProgram() { return 0; }
void DrovasMirelluxAudioProcessor::setCurrentProgram (int) {}
const juce::String DrovasMirelluxAudioProcessor::getProgramName (int) { return {}; }
void DrovasMirelluxAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* DrovasMirelluxAudioProcessor::createEditor()
{
    auto editor = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*this);
    return new vyrRescale::Editor (*this, std::move (editor), "MIRELLUX", montserratFont (18.0f).toFont());
}

bool DrovasMirelluxAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty() || layouts.inputBuses.isEmpty())
        return false;

    const auto& out = layouts.getMainOutputChannelSet();
    if (out.isDisabled() || out.size() < 1 || out.size() > 2)
        return false;

    // Compares the channel sets, not just their sizes: mono to mono and stereo to stereo pass,
    // mono to stereo fails. Input and output can then share one buffer in processBlock().
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DrovasMirelluxAudioProcessor();
}
