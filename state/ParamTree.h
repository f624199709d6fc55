#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  Checks and repairs of parameter trees that come back from outside the running
    instance (host state, A/B slots, preset files). None keeps state, throws or locks;
    the processor's live state tree is never read (a host may replace it on another
    thread meanwhile): trees are checked against the constant tree type and the
    parameters.
*/

/** Strict decimal number: optional sign, digits with an optional point, optional
    exponent, white space only around it; the value must be finite. */
bool parseStrictNumber (const juce::String& text, double& result);

/** The child walk behind isValidPresetXml; seenIds/seenValues collect the IDs met so far. */
bool validateParamXml (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& parameters,
                       juce::StringArray& seenIds, juce::Array<double>& seenValues);

/** Whether an element is an acceptable parameter tree: the tree tag, only PARAM children
    (that exact tag) with a known ID and a strict number, duplicates only with equal
    values. */
bool isValidPresetXml (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& parameters);

/** Repairs a parameter tree in place: drops unknown, skipped and repeated IDs, clamps
    and snaps the values, drops the properties the plug-in does not write
    (dropUnwrittenProperties), appends missing parameters at their defaults. All or nothing:
    false leaves the tree untouched. */
bool sanitiseParamTree (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& skipIds);

/** Keeps only the properties the plug-in writes itself: "filterOffSentinelsVersion" on the
    root (set to 1 when present), "id" and "value" on PARAM children, none on any other
    element. Whatever else came with a tree from outside would be written back, escaped
    at a size the readers refuse, or carried unseen into every later save. */
void dropUnwrittenProperties (juce::ValueTree& tree);

/** Sets one parameter child's value, appending the child when there is none. */
void setParamValue (juce::ValueTree& tree, const juce::String& id, double value);

/** Removes every direct PARAM child with this ID. */
void removeParamChild (juce::ValueTree& tree, const juce::String& id);

/** Removes the session properties and the (global) bypass child. */
void stripSessionProperties (juce::ValueTree& tree);

/** Sets every known parameter child, at any depth, to its default. */
void resetParamValuesToDefaults (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);

/** Sets every direct PARAM child of a known parameter whose value is not a finite number
    to the parameter's default, the value the sound uses for it. A host can set NaN on a
    parameter; every writer of a tree runs this first, since the readers refuse a stored
    "nan" and with it the whole slot or preset. */
void replaceNonFiniteValuesWithDefaults (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);

/** Turns the old boundary values that meant "filter off" (hpfHz 10, lpfHz 20000) into the
    current ones (0, 20001) in a tree without "filterOffSentinelsVersion", and marks it. */
void migrateLegacyFilterBoundaryValues (juce::ValueTree& tree);

namespace ParamTreeIds
{
    /** The type of the parameter tree: the live state's, every preset's and snapshot's. */
    inline const juce::Identifier treeType { "MIRELLUXParamsV3_RESET" };
    inline const juce::Identifier param { "PARAM" };
    inline const juce::Identifier id { "id" };
    inline const juce::Identifier value { "value" };
    inline const juce::Identifier filterOffSentinelsVersion { "filterOffSentinelsVersion" };
    inline const juce::Identifier isStateA { "isStateA" };
    inline const juce::Identifier presetName { "presetName" };
    inline const juce::String bypassOn { "bypassOn" };
} // namespace ParamTreeIds
