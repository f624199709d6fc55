#include "engine/PluginProcessor.h"

// Audio path: preparation, the per-block chain and the meters' idle fall-back.

namespace
{
    using vyrDSP::dsp::RawParameterValues;

    double nowSeconds() noexcept { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

    float read (const std::atomic<float>* raw) noexcept
    {
        return raw != nullptr ? raw->load (std::memory_order_relaxed) : RawParameterValues::missing;
    }

    RawParameterValues readParameters (const DrovasMirelluxAudioProcessor& p) noexcept
    {
        RawParameterValues v;
        v.bypassOn = read (p.rawBypass);
        v.inputGain = read (p.rawInputGain);
        v.outputGain = read (p.rawOutputGain);
        v.drive = read (p.rawDrive);
        v.tone = read (p.rawTone);
        v.bite = read (p.rawBite);
        v.level = read (p.rawLevel);
        v.limiterMode = read (p.rawLimiter);
        v.channelMode = read (p.rawChannelMode);
        v.hpfHz = read (p.rawHpf);
        v.lpfHz = read (p.rawLpf);
        v.filterPlacement = read (p.rawFilterPlacement);
        v.wetPolarity = read (p.rawWetPolarity);
        v.delayMs = read (p.rawDelayMs);
        v.globalMix = read (p.rawGlobalMix);
        return v;
    }
} // namespace

void DrovasMirelluxAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int blockSize = samplesPerBlock < 1 ? 64 : samplesPerBlock;
    preparedBlockSize.store (0, std::memory_order_relaxed);
    captureDefaultSlots(); // the first preparation fills the empty A/B stores with the live state

    meters.reset (nowSeconds());
    lastBlockParameters = readParameters (*this);
    driveChain.prepare (sampleRate, blockSize, lastBlockParameters);

    preparedBlockSize.store (blockSize, std::memory_order_release);
}

void DrovasMirelluxAudioProcessor::releaseResources()
{
    preparedBlockSize.store (0, std::memory_order_relaxed);
    rtAsync.cancel();
    cancelPendingUpdate();
    changeMessagePending.store (false);
}

void DrovasMirelluxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int prepared = preparedBlockSize.load (std::memory_order_acquire);

    if (prepared <= 0 || numSamples <= 0 || numChannels <= 0)
    {
        buffer.clear();
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    // A host may send more than it announced: run it as prepared-size pieces
    // that refer to the same channel memory (no copy, no allocation).
    if (numSamples > prepared)
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int start = 0; start < numSamples; start += prepared)
        {
            juce::AudioBuffer<float> piece (channels, numChannels, start, std::min (prepared, numSamples - start));
            processBlock (piece, midi);
        }
        return;
    }

    const double fs = driveChain.getSampleRate();

    bool active = true;
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            active = position->getIsPlaying() || position->getIsRecording();
    isAudioActive.store (active, std::memory_order_relaxed);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    // While a preset load, an A/B switch or a host restore replaces the tree, the
    // parameters are half old, half new: keep playing with the values of the last block
    // before it began, and glide to the new ones from the first block after it.
    // An apply that begins, ends or runs whole while the values are read may have changed
    // some of them: keep the read only when the apply generation was even and the same on
    // both sides of it.
    if (const auto generation = stateApply.beginRead(); (generation & 1u) == 0)
    {
        const auto current = readParameters (*this);
        if (stateApply.readIsConsistent (generation))
            lastBlockParameters = current;
    }

    const auto peaks = driveChain.process (left, right, numSamples, lastBlockParameters);

    meters.updateAfterBlock (peaks.input, peaks.outputLeft, peaks.outputRight, numSamples, fs, numChannels);
    lastBlockTime.store (nowSeconds(), std::memory_order_relaxed);
}

void DrovasMirelluxAudioProcessor::timerCallback()
{
    meters.tick (nowSeconds());
}
