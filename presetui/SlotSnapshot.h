#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Finds a property anywhere in a tree, depth first; the first hit wins. */
bool findPropertyRecursive (const juce::ValueTree& tree, const juce::Identifier& name, juce::var& result);
