/*
 * Rounds both values to one comparison step for their parameter and tests the results for exact
 * equality, so a difference lost in that rounding doesn't count as a change.
 */
#include "DirtyCompare.h"

#include <cmath>

double quantiseForCompare (const juce::String& id, double value)
{
    // std::nearbyint rounds ties to even in the default rounding mode; std::round rounds
    // them away from zero.
    if (id == "hpfHz")
    {
        const auto r = std::round (value);
        // The off test rounds ties up, the result to even: 9.4 gives -1, 9.5 gives 10 and 10.5
        // also gives 10.
        return (r < 10.0 || r <= 0.0) ? -1.0 : std::nearbyint (value);
    }

    if (id == "lpfHz")
        return std::round (value) > 20000.0 ? -1.0 : std::nearbyint (value);

    if (id == "globalMix" || id == "limiterButton" || id == "filterButton" || id == "wetPolarity"
        || id == "channelMode")
        return std::nearbyint (value);

    return std::nearbyint (value * 100.0) / 100.0;
}

bool valueMatchesBaseline (const juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                           float value, float baseline)
{
    if (auto* p = parameters.getParameter (id))
    {
        const auto& range = p->getNormalisableRange();
        const auto a = quantiseForCompare (id, (double) range.convertFrom0to1 (value));
        const auto b = quantiseForCompare (id, (double) range.convertFrom0to1 (baseline));
        return a == b;
    }

    // No parameter has this ID, so there is no range to convert with and the raw values are
    // compared.
    return std::abs (value - baseline) <= 0.000001f;
}
