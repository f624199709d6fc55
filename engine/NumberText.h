#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/*  Numbers as text, for everything the plug-in writes or reads: parameter texts, the
    host state, preset files, slot snapshots and baselines.

    JUCE 7 formats doubles through a std::ostream that takes the process's global C++
    locale, so a host (or another plug-in in the same process) that sets a decimal-comma
    locale would make us write "7,37" and read it back as 7. These functions never look
    at a locale: they always write a "." and no digit grouping, and their texts are
    exactly the ones JUCE writes under the classic locale, so files and host states stay
    what earlier versions wrote and read.
*/
namespace NumberText
{
    /** Fixed notation with this many digits after the point (1 or more), as
        juce::String (value, decimals) writes it: "-12.50", "-0.00", "0.699999988". */
    juce::String fixed (double value, int decimals);

    /** A double as a juce::var holds it in XML and value trees: "0.0", "100.0",
        "217.1660919189453", "1.0e7", "1.234567890123457e-6". */
    juce::String ofDouble (double value);

    /** A property's text: doubles as ofDouble, everything else as juce::var writes it. */
    juce::String ofVar (const juce::var& value);

    /** juce::ValueTree::createXml, with every double property written by ofDouble.
        Null for an invalid tree. */
    std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& tree);

    /** Reads a whole text that is a decimal number: an optional sign, digits with at most
        one "." (at least one digit), and an optional exponent ("e" or "E", an optional
        sign, at least one digit). No white space, no words, no hexadecimal, no comma.
        True with the value when the text is one and its value is finite. */
    bool parse (const juce::String& text, double& result);

    /** The number at the start of a text, as juce::String::getDoubleValue reads it: white
        space, then a decimal number, "nan" or "inf"; whatever follows is ignored, and a
        text without a number reads as 0. */
    double readLeading (const juce::String& text);

    /** A property as a number: numbers and booleans as they are, texts by readLeading. */
    double toDouble (const juce::var& value);
} // namespace NumberText
