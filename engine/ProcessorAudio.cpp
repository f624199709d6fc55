#include "engine/PluginProcessor.h"

// Audio path: preparation, the per-block chain and the meters' idle fall-back.

void DrovasMirelluxAudioProcessor::prepareToPlay (double, int samplesPerBlock)
{
    preparedBlockSize.store (samplesPerBlock, std::memory_order_relaxed);
}

void DrovasMirelluxAudioProcessor::releaseResources()
{
    rtAsync.cancel();
}

void DrovasMirelluxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Audio passes through unchanged; clear any output channel without a matching input.
    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

void DrovasMirelluxAudioProcessor::timerCallback() {}
