/*
 * Checks parameter documents and repairs, migrates and edits value trees of the same shape, with
 * values held in real units rather than normalised. validateParamXml only judges XML, while
 * sanitiseParamTree either rebuilds a tree with legal values for the parameters it covers or
 * leaves it alone. A marker property on the root records that the filter values already use the
 * newer off settings, so migration must see a tree before anything sets that marker. Edits pass a
 * null undo manager and so enter no undo history.
 */
#include "ParamTree.h"

#include "engine/NumberText.h"
#include "state/AsciiText.h"

#include <cmath>

namespace
{
    const juce::RangedAudioParameter* findParameter (const juce::AudioProcessorValueTreeState& parameters,
                                                     const juce::String& id)
    {
        if (id.isEmpty())
            return nullptr;

        return parameters.getParameter (id);
    }

    juce::String parameterIdOf (const juce::AudioProcessorParameter* p)
    {
        if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (p))
            return withId->paramID;

        return {};
    }

    // getDefaultValue is normalised to 0..1, while the trees store real units, hence the
    // conversion.
    double defaultValueInRealUnits (const juce::RangedAudioParameter& p)
    {
        return (double) p.convertFrom0to1 (p.getDefaultValue());
    }

    void resetChildrenToDefaults (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
    {
        // Each child is a handle to the shared node, so setting a property on the loop's copy
        // changes the tree itself. The recursion reaches parameters at every depth; those with an
        // unknown ID keep their value.
        for (auto child : tree)
        {
            if (child.hasType (ParamTreeIds::param))
                if (auto* p = findParameter (parameters, child.getProperty (ParamTreeIds::id).toString()))
                    child.setProperty (ParamTreeIds::value, defaultValueInRealUnits (*p), nullptr);

            resetChildrenToDefaults (child, parameters);
        }
    }

    // The properties the plug-in itself writes on an element of a parameter tree: the
    // filter marker on the root, the ID and value on a parameter child, none elsewhere.
    bool isWrittenProperty (const juce::ValueTree& node, bool isRoot, const juce::Identifier& name)
    {
        if (isRoot)
            return name == ParamTreeIds::filterOffSentinelsVersion;

        return node.hasType (ParamTreeIds::param) && (name == ParamTreeIds::id || name == ParamTreeIds::value);
    }

    void dropUnwrittenPropertiesBelow (juce::ValueTree& node, bool isRoot)
    {
        // Runs backwards because removing a property shifts the ones after it down.
        for (int i = node.getNumProperties(); --i >= 0;)
        {
            const auto name = node.getPropertyName (i);

            if (! isWrittenProperty (node, isRoot, name))
                node.removeProperty (name, nullptr);
        }

        for (auto child : node)
            dropUnwrittenPropertiesBelow (child, false);
    }

    void migrateParamElement (juce::ValueTree& node)
    {
        if (node.hasType (ParamTreeIds::param))
        {
            const auto id = node.getProperty (ParamTreeIds::id).toString();
            const auto v = (float) NumberText::toDouble (node.getProperty (ParamTreeIds::value));

            // Moves the old end stops to the off settings: 10 Hz becomes 0 and 20000 Hz becomes
            // 20001, while a high-pass at 10.5 stays. Floats near 20000 are about 0.002 apart, so
            // the low-pass tolerance accepts only values that round to exactly 20000.0f.
            if (id == "hpfHz" && std::abs (v - 10.0f) <= 0.0001f)
                node.setProperty (ParamTreeIds::value, 0.0, nullptr);
            else if (id == "lpfHz" && std::abs (v - 20000.0f) <= 0.0001f)
                node.setProperty (ParamTreeIds::value, 20001.0, nullptr);
        }

        for (auto child : node)
            migrateParamElement (child);
    }
} // namespace

bool parseStrictNumber (const juce::String& text, double& result)
{
    // ASCII white space only: a value must read the same in every host's locale.
    return NumberText::parse (AsciiText::trim (text), result);
}

// seenIds and seenValues run in parallel, one index for both, and carry over between calls if the
// caller passes them again. A false result can leave them partly filled.
bool validateParamXml (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& parameters,
                       juce::StringArray& seenIds, juce::Array<double>& seenValues)
{
    for (auto* child : element.getChildIterator())
    {
        // Exactly as the writer spells it: the parameter attachment takes any child with a
        // parameter's ID for that parameter's own, whatever its tag, so a "param" beside the
        // "PARAM" would be a second copy that the repair keeps and the next save refuses.
        if (child->getTagName() != ParamTreeIds::param.toString())
            return false; // text nodes have an empty tag

        if (child->getNumChildElements() > 0)
            return false;

        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            return false;

        const auto id = child->getStringAttribute ("id");

        if (findParameter (parameters, id) == nullptr)
            return false;

        double value = 0.0;

        if (! parseStrictNumber (child->getStringAttribute ("value"), value))
            return false;

        const auto seenIndex = seenIds.indexOf (id);

        if (seenIndex >= 0)
        {
            // Repeating an ID is accepted only with the same number, so "1" and "1.0" agree if
            // both parse to 1. Written as a negated equality, the test would also refuse a
            // repeated NaN, which equals nothing.
            if (! (seenValues.getReference (seenIndex) == value))
                return false;
        }
        else
        {
            seenIds.add (id);
            seenValues.add (value);
        }
    }

    return true;
}

bool isValidPresetXml (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& parameters)
{
    // The root tag may differ in case here, whereas the children's tags must match exactly and
    // sanitiseParamTree compares the root type exactly.
    if (! element.getTagName().equalsIgnoreCase (ParamTreeIds::treeType.toString()))
        return false;

    juce::StringArray seenIds;
    juce::Array<double> seenValues;
    return validateParamXml (element, parameters, seenIds, seenValues);
}

bool sanitiseParamTree (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& skipIds)
{
    if (! tree.isValid() || tree.getType() != ParamTreeIds::treeType)
        return false;

    // All work happens on a copy, so a false return further down leaves the caller's tree as it
    // was.
    auto copy = tree.createCopy();
    juce::StringArray seen;

    for (int i = 0; i < copy.getNumChildren();)
    {
        auto child = copy.getChild (i);

        if (! child.hasType (ParamTreeIds::param))
        {
            ++i;
            continue;
        }

        const auto id = child.getProperty (ParamTreeIds::id).toString();
        auto* param = findParameter (parameters, id);

        if (param == nullptr || skipIds.contains (id) || seen.contains (id))
        {
            // The index stays put after a removal because the next child slides into this place.
            // The first child with an ID wins, and since this comes before the value is parsed, an
            // unreadable value in a dropped child doesn't fail the tree.
            copy.removeChild (i, nullptr);
            continue;
        }

        double value = 0.0;

        // One unreadable value in a child that would be kept refuses the whole tree; it isn't
        // replaced by a default.
        if (! parseStrictNumber (NumberText::ofVar (child.getProperty (ParamTreeIds::value)), value))
            return false;

        const auto& range = param->getNormalisableRange();
        // Clamped as a double before narrowing, so a huge value such as 1e300 becomes the range's
        // end instead of overflowing the float. Snapping then moves it to a step the parameter
        // allows.
        value = value < (double) range.start ? (double) range.start : juce::jmin (value, (double) range.end);
        const auto snapped = range.snapToLegalValue ((float) value);

        child.setProperty (ParamTreeIds::value, (double) snapped, nullptr);
        seen.add (id);
        ++i;
    }

    // Has to come before the defaults are filled in: setParamValue matches a child by ID whatever
    // its type, and this strips the ID from children of other types, so a missing parameter gets a
    // proper child of its own.
    dropUnwrittenProperties (copy);

    // Adds the parameters the tree lacked at their defaults. Those in skipIds stay absent, having
    // been removed above as well.
    for (auto* p : parameters.processor.getParameters())
    {
        const auto id = parameterIdOf (p);
        auto* ranged = findParameter (parameters, id);

        if (ranged == nullptr || skipIds.contains (id) || seen.contains (id))
            continue;

        setParamValue (copy, id, defaultValueInRealUnits (*ranged));
    }

    // Points the caller's handle at the new tree; other handles to the old one still see the old
    // values.
    tree = copy;
    return true;
}

// Updates the first direct child with this ID, or appends a new one. Later duplicates keep their
// old value, and the value is stored without clamping or snapping.
void setParamValue (juce::ValueTree& tree, const juce::String& id, double value)
{
    for (auto child : tree)
    {
        if (child.getProperty (ParamTreeIds::id).toString() == id)
        {
            child.setProperty (ParamTreeIds::value, value, nullptr);
            return;
        }
    }

    juce::ValueTree child (ParamTreeIds::param);
    child.setProperty (ParamTreeIds::id, id, nullptr);
    child.setProperty (ParamTreeIds::value, value, nullptr);
    tree.appendChild (child, nullptr);
}

void removeParamChild (juce::ValueTree& tree, const juce::String& id)
{
    // Goes backwards so that removals don't shift children still to be visited, and carries on
    // after a match so that duplicates go too.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);

        if (child.hasType (ParamTreeIds::param) && child.getProperty (ParamTreeIds::id).toString() == id)
            tree.removeChild (i, nullptr);
    }
}

void dropUnwrittenProperties (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    dropUnwrittenPropertiesBelow (tree, true);

    // Only its presence counts: whatever it held is written back as the marker itself.
    if (tree.hasProperty (ParamTreeIds::filterOffSentinelsVersion))
        tree.setProperty (ParamTreeIds::filterOffSentinelsVersion, 1, nullptr);
}

void stripSessionProperties (juce::ValueTree& tree)
{
    tree.removeProperty (ParamTreeIds::isStateA, nullptr);
    tree.removeProperty (ParamTreeIds::presetName, nullptr);
    // If this ID names a parameter, a later sanitiseParamTree appends it again at its default
    // unless skipIds lists it.
    removeParamChild (tree, ParamTreeIds::bypassOn);
}

void resetParamValuesToDefaults (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    resetChildrenToDefaults (tree, parameters);
}

// Looks at direct children only, unlike resetParamValuesToDefaults, and leaves finite values alone
// even when they are out of range.
void replaceNonFiniteValuesWithDefaults (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
        if (child.hasType (ParamTreeIds::param)
            && ! std::isfinite (NumberText::toDouble (child.getProperty (ParamTreeIds::value))))
            if (auto* p = findParameter (parameters, child.getProperty (ParamTreeIds::id).toString()))
                child.setProperty (ParamTreeIds::value, defaultValueInRealUnits (*p), nullptr);
}

void migrateLegacyFilterBoundaryValues (juce::ValueTree& tree)
{
    // The marker makes this a one-time step: once it is set, a high-pass value of 10 Hz is a real
    // setting and must not be turned into off.
    if (! tree.isValid() || tree.hasProperty (ParamTreeIds::filterOffSentinelsVersion))
        return;

    migrateParamElement (tree);
    tree.setProperty (ParamTreeIds::filterOffSentinelsVersion, 1, nullptr);
}
