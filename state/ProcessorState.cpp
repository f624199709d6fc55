#include "engine/PluginProcessor.h"

// Host state, dirty tracking and the A/B slots of the processor.

void DrovasMirelluxAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void DrovasMirelluxAudioProcessor::setStateInformation (const void*, int) {}

void DrovasMirelluxAudioProcessor::parameterChanged (const juce::String&, float) {}

void DrovasMirelluxAudioProcessor::handleAsyncUpdate() {}
