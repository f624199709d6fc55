#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  The rule by which a parameter counts as changed against a slot's baseline: values
    are compared in real units at the resolution a user sees (whole hertz for the
    filters, with every "off" setting alike, whole steps for switches and the mix, two
    decimals for the rest). Real-time safe: no lock, no allocation.
*/

double quantiseForCompare (const juce::String& id, double value);

bool valueMatchesBaseline (const juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                           float value, float baseline);
