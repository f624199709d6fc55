/*
 * Defines the plug-in's parameters: their groups, ranges, defaults and the conversions between
 * values and texts. createParameterLayout builds them, and every float parameter reads its text
 * through withTextReader. The two filters have hand-made ranges that reserve one end of the
 * control for "off" and run linearly up to a pivot frequency and logarithmically above it. Ranges
 * and text functions use the same thresholds, 10 Hz and 20 kHz, so a change to one must be made in
 * the others.
 */
#include "engine/Parameters.h"
#include "engine/NumberText.h"

#include <cmath>
#include <cstring>

namespace
{
    // The frequencies where the filter ranges turn from linear to logarithmic, halfway through the
    // part of the travel that is not "off".
    constexpr float hpfPivot = 200.0f;
    constexpr float lpfPivot = 2000.0f;
    constexpr float filterTopHz = 20000.0f;

    // Halves away from zero, as std::round does.
    float roundAway (float v) { return std::round (v); }

    // Whole hertz, with everything that rounds below 10 meaning off: 9.4 gives 0 and 9.6 gives 10.
    float snapHpf (float v)
    {
        const auto r = roundAway (v);
        if (r < 10.0f)
            return 0.0f;
        if (r > filterTopHz)
            return filterTopHz;
        return r;
    }

    // The mirror image of snapHpf: off lies above the top, so 20000.4 gives 20000 and 20000.6
    // gives lpfOffHz. That constant must itself round to more than 20000, or lowPassToText would
    // not show it as "Off".
    float snapLpf (float v)
    {
        const auto r = roundAway (v);
        if (r > filterTopHz)
            return lpfOffHz;
        return juce::jmax (10.0f, r);
    }

    // Upper half of both ranges: logarithmic from the pivot to 20 kHz.
    float logSegmentValue (float pivot, float a)
    {
        // a runs from 0.5 at the pivot to 1 at 20 kHz. With a pivot of 200, a = 0.75 gives 200 x
        // 100^0.5 = 2000 Hz.
        return (float) ((double) pivot * std::pow ((double) filterTopHz / (double) pivot, (double) ((a - 0.5f) * 2.0f)));
    }

    // The inverse, but from 0 to 1 within the logarithmic part alone; callers scale it into the
    // upper half. 2000 Hz over a pivot of 200 gives 0.5.
    float logSegmentProportion (float pivot, float v)
    {
        return (float) (std::log ((double) v / (double) pivot) / std::log ((double) filterTopHz / (double) pivot));
    }

    juce::NormalisableRange<float> makeHpfRange()
    {
        // The three functions convert from proportion to value, from value to proportion, and
        // snap. They ignore the start and end passed in, since their limits are built in.
        return { 0.0f, filterTopHz,
                 [] (float, float, float x)
                 {
                     x = juce::jlimit (0.0f, 1.0f, x);
                     // The lowest 2% of the travel is off, and the value then jumps from 0
                     // straight to 10 Hz.
                     if (x < 0.02f)
                         return 0.0f;
                     // The remaining 98% is stretched to 0..1: x = 0.265 gives a = 0.25 and 105
                     // Hz, x = 0.51 gives a = 0.5 and the pivot.
                     const auto a = (x - 0.02f) / 0.98f;
                     if (a <= 0.5f)
                         return (hpfPivot - 10.0f) * 2.0f * a + 10.0f;
                     return logSegmentValue (hpfPivot, a);
                 },
                 [] (float, float, float v)
                 {
                     // Snapping first makes the position agree with the value the parameter will
                     // hold, so 9.4 Hz sits at the off end.
                     const auto s = snapHpf (v);
                     if (s <= 0.0f)
                         return 0.0f;
                     if (s <= hpfPivot)
                         return (s - 10.0f) / juce::jmax (hpfPivot - 10.0f, 0.0001f) * 0.49f + 0.02f;
                     const auto q = logSegmentProportion (hpfPivot, s);
                     // For 2000 Hz q is 0.5 and the position 0.75 x 0.98 + 0.02 = 0.755, which the
                     // first function turns back into 2000. The limits catch rounding errors at
                     // the ends.
                     return juce::jlimit (0.02f, 1.0f, (q * 0.5f + 0.5f) * 0.98f + 0.02f);
                 },
                 [] (float, float, float v) { return snapHpf (v); } };
    }

    juce::NormalisableRange<float> makeLpfRange()
    {
        return { 10.0f, lpfOffHz,
                 [] (float, float, float x)
                 {
                     x = juce::jlimit (0.0f, 1.0f, x);
                     // Here the off zone is the top 2%. The comparison is strict, so that 0.98
                     // itself still means 20 kHz.
                     if (x > 0.98f)
                         return lpfOffHz;
                     const auto a = x / 0.98f;
                     if (a <= 0.5f)
                         return (lpfPivot - 10.0f) * 2.0f * a + 10.0f;
                     return logSegmentValue (lpfPivot, a);
                 },
                 [] (float, float, float v)
                 {
                     const auto c = snapLpf (v);
                     if (c >= lpfOffHz)
                         return 1.0f;
                     // The linear part fills 0 to 0.49, with 10 Hz at 0 and the pivot at 0.49;
                     // there is no offset because the off zone lies at the other end.
                     if (c <= lpfPivot)
                         return (c - 10.0f) / juce::jmax (lpfPivot - 10.0f, 0.0001f) * 0.49f;
                     const auto q = logSegmentProportion (lpfPivot, c);
                     return juce::jlimit (0.0f, 0.98f, (q * 0.5f + 0.5f) * 0.98f);
                 },
                 [] (float, float, float v) { return snapLpf (v); } };
    }

    // Always with a "." whatever the C and C++ locales are: a host that sets a comma
    // locale must still read its own texts back.
    juce::String fixedTwoDecimals (float value)
    {
        const auto text = NumberText::fixed ((double) value, 2);
        // A small negative value such as -0.001 rounds to "-0.00", which would show a sign on
        // zero.
        return text == "-0.00" ? juce::String ("0.00") : text;
    }

    // The filters' texts also take a kilohertz multiplier: "10 kHz", "10 KHZ", "1.5k".
    float parseFrequency (const juce::String& input)
    {
        auto text = input.trim();
        if (text.endsWithIgnoreCase ("hz"))
            text = text.dropLastCharacters (2).trim();
        if (text.endsWithIgnoreCase ("k"))
            return parseNumberWithUnit (text.dropLastCharacters (1)) * 1000.0f;
        // The untouched input goes on, so that a single unit is removed: "5 ms hz" reads as 0, not
        // as 5.
        return parseNumberWithUnit (input);
    }

    // Every float parameter reads its texts through here. A text that reads as
    // not-a-number ("nan", "-NaN") reads as 0, like any text that does not parse: the
    // parameter would keep NaN, which no range limits. Infinities pass on to the range,
    // which limits them to its ends.
    juce::AudioParameterFloatAttributes withTextReader (juce::AudioParameterFloatAttributes attributes,
                                                        float (*fromText) (const juce::String&))
    {
        return attributes.withValueFromStringFunction ([fromText] (const juce::String& text)
                                                       {
                                                           const auto value = fromText (text);
                                                           return std::isnan (value) ? 0.0f : value;
                                                       });
    }

    juce::AudioParameterFloatAttributes floatAttributes (const juce::String& label,
                                                         juce::String (*toText) (float, int),
                                                         float (*fromText) (const juce::String&))
    {
        return withTextReader (juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (toText),
                               fromText);
    }

    // The framework's own texts for a continuous float (seven decimals, cut to the host's
    // maximum length; read up to the first character that is no part of a number), but
    // written and read without the locale.
    juce::AudioParameterFloatAttributes plainAttributes()
    {
        return withTextReader (juce::AudioParameterFloatAttributes().withStringFromValueFunction (ParamText::plainToText),
                               ParamText::plainFromText);
    }

    juce::AudioParameterBoolAttributes switchAttributes()
    {
        return juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction (ParamText::switchToText)
            .withValueFromStringFunction (ParamText::switchFromText);
    }

    juce::NormalisableRange<float> linear (float start, float end, float interval = 0.0f)
    {
        // An interval of 0 leaves the range continuous, and a skew of 1 keeps it linear.
        return { start, end, interval, 1.0f };
    }
} // namespace

// A text that cannot be read gives 0, which callers cannot tell from a typed 0. Spaces around the
// number and before the unit are accepted.
float parseNumberWithUnit (const juce::String& input)
{
    auto text = input.trim();

    // One unit suffix at most; "hz" lets the filters' own texts ("1200 Hz") read back.
    if (text.endsWithChar ('%'))
    {
        text = text.dropLastCharacters (1).trim();
    }
    else
    {
        // "ms" has to come before "s": otherwise "5 ms" would lose just the "s" and the rest, "5
        // m", would read as 0.
        for (auto* suffix : { "db", "ms", "sec", "s", "x", "hz" })
        {
            if (text.endsWithIgnoreCase (suffix))
            {
                text = text.dropLastCharacters ((int) std::strlen (suffix)).trim();
                break;
            }
        }
    }

    if (text.isEmpty())
        return 0.0f;

    bool sawDigit = false;
    bool sawPoint = false;
    int index = 0;

    // Stricter than NumberText::parse, which accepts exponents: here "1e3" gives 0, and so does
    // "7,37".
    for (auto c : text)
    {
        if (juce::CharacterFunctions::isDigit (c))
            sawDigit = true;
        else if ((c == '+' || c == '-') && index == 0)
            ;
        else if (c == '.' && ! sawPoint)
            sawPoint = true;
        else
            return 0.0f;
        ++index;
    }

    if (! sawDigit)
        return 0.0f;

    double value = 0.0;
    // parse can still refuse a run of digits too long for a double, and that also ends as 0.
    return NumberText::parse (text, value) ? (float) value : 0.0f;
}

namespace ParamText
{
    juce::String plainToText (float value, int maximumLength)
    {
        const auto text = NumberText::fixed ((double) value, 7);
        // A plain cut without rounding: "100.0000000" limited to 4 characters is "100.". Zero or a
        // negative length means no limit.
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    }

    float plainFromText (const juce::String& text) { return (float) NumberText::readLeading (text); }

    juce::String switchToText (bool value, int) { return value ? "On" : "Off"; }

    bool switchFromText (const juce::String& text)
    {
        // Whatever is not one of these three words counts as off, "yes" included.
        const auto t = text.trim();
        return t.equalsIgnoreCase ("on") || t.equalsIgnoreCase ("true") || t == "1";
    }

    juce::String decibelToText (float value, int) { return fixedTwoDecimals (value) + " dB"; }
    float decibelFromText (const juce::String& text) { return parseNumberWithUnit (text); }

    juce::String millisecondsToText (float value, int) { return fixedTwoDecimals (value) + " ms"; }
    float millisecondsFromText (const juce::String& text) { return parseNumberWithUnit (text); }

    juce::String percentToText (float value, int)
    {
        return juce::String (juce::roundToInt (juce::jlimit (0.0f, 100.0f, value))) + "%";
    }

    float percentFromText (const juce::String& text)
    {
        // Limited before the range sees it, so "150%" reads as 100.
        return juce::jlimit (0.0f, 100.0f, parseNumberWithUnit (text));
    }

    juce::String highPassToText (float value, int)
    {
        // The same test as in snapHpf, so the text says "Off" exactly where the range snaps to 0.
        if (roundAway (value) < 10.0f)
            return "Off";
        return juce::String (juce::roundToInt (value)) + " Hz";
    }

    float highPassFromText (const juce::String& text)
    {
        if (text.trim().equalsIgnoreCase ("off"))
            return hpfOffHz;
        const auto r = roundAway (parseFrequency (text));
        // An unreadable text arrives here as 0 and so turns the filter off.
        if (r < 10.0f)
            return hpfOffHz;
        return juce::jmin (r, filterTopHz);
    }

    juce::String lowPassToText (float value, int)
    {
        if (roundAway (value) > filterTopHz)
            return "Off";
        return juce::String (juce::roundToInt (value)) + " Hz";
    }

    float lowPassFromText (const juce::String& text)
    {
        // This check is needed: without it "off" would read as 0 and end as the lowest cutoff.
        if (text.trim().equalsIgnoreCase ("off"))
            return lpfOffHz;
        const auto r = roundAway (parseFrequency (text));
        if (r > filterTopHz)
            return lpfOffHz;
        // Zero, which is also what an unreadable text gives, becomes 10 Hz.
        return juce::jmax (r, 10.0f);
    }
} // namespace ParamText

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;
    using Choice = juce::AudioParameterChoice;
    using PID = juce::ParameterID;

    // The value tree state stores values under these parameter IDs, so changing one cuts the
    // parameter off from states already saved. The display names carry no such weight.
    auto general = std::make_unique<juce::AudioProcessorParameterGroup> ("general", "General", "/");
    general->addChild (std::make_unique<Bool> (PID { ParamIDs::bypassOn, 0 }, "Bypass", false, switchAttributes()));
    general->addChild (std::make_unique<Float> (PID { ParamIDs::inputGain, 0 }, "Input", linear (-30.0f, 30.0f), 0.0f,
                                                floatAttributes ("dB", ParamText::decibelToText, ParamText::decibelFromText)));
    general->addChild (std::make_unique<Float> (PID { ParamIDs::outputGain, 0 }, "Output", linear (-30.0f, 30.0f), 0.0f,
                                                floatAttributes ("dB", ParamText::decibelToText, ParamText::decibelFromText)));

    auto pedal = std::make_unique<juce::AudioProcessorParameterGroup> ("pedal", "Pedal", "/");
    // The pedal knobs have no unit label and use the plain texts, so the default drive is written
    // as "5.0000000".
    pedal->addChild (std::make_unique<Float> (PID { ParamIDs::ts9DriveKnob, 0 }, "Drive", linear (0.0f, 10.0f), 5.0f, plainAttributes()));
    pedal->addChild (std::make_unique<Float> (PID { ParamIDs::ts9ToneKnob, 0 }, "Tone", linear (0.0f, 10.0f), 5.0f, plainAttributes()));
    pedal->addChild (std::make_unique<Float> (PID { ParamIDs::ts9BiteKnob, 0 }, "Bite", linear (0.0f, 10.0f), 0.0f, plainAttributes()));
    pedal->addChild (std::make_unique<Float> (PID { ParamIDs::ts9LevelKnob, 0 }, "Level", linear (-24.0f, 24.0f), 0.0f, plainAttributes()));

    auto advanced = std::make_unique<juce::AudioProcessorParameterGroup> ("advanced", "Advanced", "/");
    // A choice is held as an index into this list, with 0 as the default, so reordering the
    // entries changes the meaning of stored values.
    advanced->addChild (std::make_unique<Choice> (PID { ParamIDs::limiterButton, 0 }, "Limiter Mode",
                                                  juce::StringArray { "Off", "Safe", "Aggro" }, 0));
    advanced->addChild (std::make_unique<Choice> (PID { ParamIDs::channelMode, 0 }, "Channel Mode (ignored in mono)",
                                                  juce::StringArray { "Stereo", "Dual Mono" }, 0));
    // Both filters start at their off value, which their ranges place at the bottom of the travel
    // for HPF and at the top for LPF.
    advanced->addChild (std::make_unique<Float> (PID { ParamIDs::hpfHz, 0 }, "HPF", makeHpfRange(), hpfOffHz,
                                                 floatAttributes ("Hz", ParamText::highPassToText, ParamText::highPassFromText)));
    advanced->addChild (std::make_unique<Float> (PID { ParamIDs::lpfHz, 0 }, "LPF", makeLpfRange(), lpfOffHz,
                                                 floatAttributes ("Hz", ParamText::lowPassToText, ParamText::lowPassFromText)));
    advanced->addChild (std::make_unique<Choice> (PID { ParamIDs::filterButton, 0 }, "Filters Placement",
                                                  juce::StringArray { "Pre Pedal", "Post Pedal" }, 0));
    advanced->addChild (std::make_unique<Bool> (PID { ParamIDs::wetPolarity, 0 }, "Phase Flip", false, switchAttributes()));
    // Steps of 0.01 ms match the two decimals of the text, so a displayed delay reads back as the
    // same step.
    advanced->addChild (std::make_unique<Float> (PID { ParamIDs::msDelayForPhase, 0 }, "Delay (ms)", linear (0.0f, 6.0f, 0.01f), 0.0f,
                                                 floatAttributes ("ms", ParamText::millisecondsToText, ParamText::millisecondsFromText)));
    advanced->addChild (std::make_unique<Float> (PID { ParamIDs::globalMix, 0 }, "Global Mix", linear (0.0f, 100.0f), 100.0f,
                                                 floatAttributes ("%", ParamText::percentToText, ParamText::percentFromText)));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The layout takes ownership of the groups; the three pointers are empty afterwards.
    layout.add (std::move (general), std::move (pedal), std::move (advanced));
    return layout;
}
