/*
 * Checks the plugin's parameters in layers, from bare text functions up to what a host sees.
 * Tables of inputs and expected results drive the ParamText converters first, with no processor
 * involved. The fixture tests then build a processor and go through its parameter objects for
 * layout, filter mapping and typed text. The last test takes every text in the classic locale,
 * switches to one with a decimal comma, and expects the same texts from a second processor.
 */
#include "engine/Parameters.h"
#include "engine/PluginProcessor.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Each TEST_F gets its own fixture object, and so a new processor with default values.
    struct ProcessorFixture : ::testing::Test
    {
        DrovasMirelluxAudioProcessor processor;

        // The id must be one from the layout. EXPECT_NE stands here because the ASSERT macros
        // return without a value and so cannot be used in a function that returns a reference.
        juce::RangedAudioParameter& param (const char* id)
        {
            auto* p = processor.apvts.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }
    };
} // namespace

TEST (ParameterText, ValueToText)
{
    using namespace ParamText;
    struct Case
    {
        juce::String (*convert) (float, int);
        float value;
        const char* expected;
    };
    // Most rows sit on a rounding or clamping edge. -0.004 rounds to zero and must drop its minus
    // sign. Percent ties go to the even neighbour: 99.5 gives 100 but 2.5 gives 2. The high-pass
    // reads Off until its value rounds to 10, so 9.4 is Off and 9.5 is 10 Hz. The low-pass turns
    // Off from 20000.5 upwards.
    const Case cases[] = {
        { decibelToText, -0.004f, "0.00 dB" },   { decibelToText, -12.5f, "-12.50 dB" },
        { decibelToText, 30.0f, "30.00 dB" },    { millisecondsToText, 2.5f, "2.50 ms" },
        { millisecondsToText, 0.0f, "0.00 ms" }, { percentToText, 99.5f, "100%" },
        { percentToText, 2.5f, "2%" },           { percentToText, 100.5f, "100%" },
        { percentToText, -3.0f, "0%" },          { highPassToText, 0.0f, "Off" },
        { highPassToText, 9.4f, "Off" },         { highPassToText, 9.5f, "10 Hz" },
        { highPassToText, 1200.0f, "1200 Hz" },  { highPassToText, 20000.0f, "20000 Hz" },
        { lowPassToText, 20000.4f, "20000 Hz" }, { lowPassToText, 20000.5f, "Off" },
        { lowPassToText, 20001.0f, "Off" },      { lowPassToText, 10.0f, "10 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.convert (c.value, 0), juce::String (c.expected)) << "value " << c.value;

    // Tested outside the table because it takes a bool, which the function pointer type above does
    // not fit.
    EXPECT_EQ (switchToText (true, 0), "On");
    EXPECT_EQ (switchToText (false, 0), "Off");
}

TEST (ParameterText, TextToValue)
{
    using namespace ParamText;
    struct Case
    {
        float (*convert) (const juce::String&);
        const char* text;
        float expected;
    };
    // Text that cannot be read counts as zero and then meets the limits of its unit, so "junk" is
    // 0 dB-style zero for most but 10 for the low-pass, whose lowest value is 10. Decibels are not
    // clamped here (45 stays 45), while percent is (150 becomes 100). Exponents are refused, and
    // "2 s" stays 2 because seconds are not converted. With kilohertz the factor comes before the
    // limits: "0.005k" is 5 Hz, which is below 10 and so Off, and "25k" goes past 20000 to the Off
    // value 20001.
    const Case cases[] = {
        { decibelFromText, "+6 dB", 6.0f },       { decibelFromText, "6dB", 6.0f },
        { decibelFromText, "-12.5 dB", -12.5f },  { decibelFromText, "1e3", 0.0f },
        { decibelFromText, ".5", 0.5f },          { decibelFromText, "5.", 5.0f },
        { decibelFromText, "-", 0.0f },           { decibelFromText, "5 dB%", 0.0f },
        { decibelFromText, "", 0.0f },            { decibelFromText, "1.2.3", 0.0f },
        { decibelFromText, "6-", 0.0f },          { decibelFromText, "45", 45.0f },
        { millisecondsFromText, "2.5 sec", 2.5f }, { millisecondsFromText, "3ms", 3.0f },
        { millisecondsFromText, "2 s", 2.0f },    { percentFromText, "150", 100.0f },
        { percentFromText, " 50 % ", 50.0f },     { percentFromText, "-5", 0.0f },
        { percentFromText, "1.5x", 1.5f },        { highPassFromText, "off", 0.0f },
        { highPassFromText, "OFF ", 0.0f },       { highPassFromText, "1200", 1200.0f },
        { highPassFromText, "1200 Hz", 1200.0f }, { highPassFromText, "1200hz", 1200.0f },
        { highPassFromText, "9.4", 0.0f },        { highPassFromText, "9.5", 10.0f },
        { highPassFromText, "25000", 20000.0f },  { highPassFromText, "abc", 0.0f },
        { lowPassFromText, "OFF ", 20001.0f },    { lowPassFromText, "1200 Hz", 1200.0f },
        { lowPassFromText, "5", 10.0f },          { lowPassFromText, "20000.6", 20001.0f },
        { lowPassFromText, "20000.4", 20000.0f }, { lowPassFromText, "junk", 10.0f },
        // Kilohertz for the two filters only, in any case, with decimals.
        { lowPassFromText, "10 kHz", 10000.0f },  { lowPassFromText, "10 KHZ", 10000.0f },
        { lowPassFromText, "10khz", 10000.0f },   { highPassFromText, "1.5k", 1500.0f },
        { highPassFromText, "0.25 K", 250.0f },   { highPassFromText, ".5 kHz", 500.0f },
        { lowPassFromText, "25k", 20001.0f },     { highPassFromText, "0.005k", 0.0f },
        { lowPassFromText, "1,5k", 10.0f },       { highPassFromText, "k", 0.0f },
        { highPassFromText, "2 kk", 0.0f },       { decibelFromText, "6k", 0.0f },
        { millisecondsFromText, "1k", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.convert (c.text), c.expected) << "text '" << c.text << "'";

    struct SwitchCase
    {
        const char* text;
        bool expected;
    };
    // The words are matched as text, with case and outer spaces ignored, and not parsed as
    // numbers: "1" is on but "1.0" is off. Anything unknown, such as "yes", counts as off.
    const SwitchCase switches[] = { { "yes", false }, { " TRUE ", true }, { "1", true },
                                    { "1.0", false }, { "on", true },     { "Off", false } };
    for (const auto& c : switches)
        EXPECT_EQ (switchFromText (c.text), c.expected) << "text '" << c.text << "'";
}

TEST_F (ProcessorFixture, LayoutOrderNamesDefaultsAndLabels)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float defaultValue;
        const char* label;
        float start, end;
    };
    // Rows are compared by position, so a parameter that is moved, added or removed needs the same
    // change here. The two filters start at their Off values, 0 for the high-pass and 20001 for
    // the low-pass, one above its highest real cutoff. Choices range from 0 to their last index.
    const Expected expected[] = {
        { "bypassOn", "Bypass", 0.0f, "", 0.0f, 1.0f },
        { "inputGain", "Input", 0.0f, "dB", -30.0f, 30.0f },
        { "outputGain", "Output", 0.0f, "dB", -30.0f, 30.0f },
        { "ts9DriveKnob", "Drive", 5.0f, "", 0.0f, 10.0f },
        { "ts9ToneKnob", "Tone", 5.0f, "", 0.0f, 10.0f },
        { "ts9BiteKnob", "Bite", 0.0f, "", 0.0f, 10.0f },
        { "ts9LevelKnob", "Level", 0.0f, "", -24.0f, 24.0f },
        { "limiterButton", "Limiter Mode", 0.0f, "", 0.0f, 2.0f },
        { "channelMode", "Channel Mode (ignored in mono)", 0.0f, "", 0.0f, 1.0f },
        { "hpfHz", "HPF", 0.0f, "Hz", 0.0f, 20000.0f },
        { "lpfHz", "LPF", 20001.0f, "Hz", 10.0f, 20001.0f },
        { "filterButton", "Filters Placement", 0.0f, "", 0.0f, 1.0f },
        { "wetPolarity", "Phase Flip", 0.0f, "", 0.0f, 1.0f },
        { "msDelayForPhase", "Delay (ms)", 0.0f, "ms", 0.0f, 6.0f },
        { "globalMix", "Global Mix", 100.0f, "%", 0.0f, 100.0f },
    };

    const auto& params = processor.getParameters();
    // A wrong count ends the test here, before the loop pairs rows with parameters that do not
    // belong together.
    ASSERT_EQ (params.size(), 15);

    for (int i = 0; i < 15; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        const auto& e = expected[i];
        EXPECT_EQ (p->getParameterID(), e.id) << i;
        EXPECT_EQ (p->getName (100), e.name) << i;
        EXPECT_EQ (p->getLabel(), e.label) << i;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, e.start) << e.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, e.end) << e.id;
        // The default is stored as a proportion from 0 to 1, so it is converted back before the
        // comparison; for lpfHz a proportion of 1 means 20001.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue) << e.id;
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
    }

    // Passing false keeps the search to the top level, so nested groups would not be counted.
    const auto groups = processor.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 3);
    EXPECT_EQ (groups[0]->getID(), "general");
    EXPECT_EQ (groups[1]->getName(), "Pedal");
    EXPECT_EQ (groups[2]->getID(), "advanced");
    EXPECT_EQ (groups[2]->getSeparator(), "/");
}

TEST_F (ProcessorFixture, FilterRangesMapProportionsAndSnap)
{
    struct Case
    {
        const char* id;
        float proportion;
        float value;
    };
    const Case fromProportion[] = {
        { "hpfHz", 0.0f, 0.0f },     { "hpfHz", 0.0199f, 0.0f },   { "hpfHz", 0.02f, 10.0f },
        { "hpfHz", 0.51f, 200.0f },  { "hpfHz", 1.0f, 20000.0f },  { "lpfHz", 0.0f, 10.0f },
        { "lpfHz", 0.49f, 2000.0f }, { "lpfHz", 0.98f, 20000.0f }, { "lpfHz", 0.9801f, 20001.0f },
        { "lpfHz", 1.0f, 20001.0f },
    };
    // Legal values are whole hertz, so a tolerance of half a hertz still tells neighbours apart.
    for (const auto& c : fromProportion)
        EXPECT_NEAR (param (c.id).convertFrom0to1 (c.proportion), c.value, 0.5f) << c.id << " at " << c.proportion;

    // The way back has no rows from inside the Off zone, because the whole zone shares one value:
    // 0.0199 becomes 0, and 0 returns to proportion 0.
    const Case toProportion[] = {
        { "hpfHz", 0.0f, 0.0f },     { "hpfHz", 0.02f, 10.0f },    { "hpfHz", 0.51f, 200.0f },
        { "hpfHz", 1.0f, 20000.0f }, { "lpfHz", 0.0f, 10.0f },     { "lpfHz", 0.49f, 2000.0f },
        { "lpfHz", 0.98f, 20000.0f }, { "lpfHz", 1.0f, 20001.0f },
    };
    for (const auto& c : toProportion)
        EXPECT_NEAR (param (c.id).convertTo0to1 (c.value), c.proportion, 1.0e-4f) << c.id << " at " << c.value;

    struct Snap
    {
        const char* id;
        float in, out;
    };
    // The same input can snap differently: 20000.6 is clamped to 20000 by the high-pass but
    // becomes Off, 20001, for the low-pass.
    const Snap snaps[] = { { "hpfHz", 9.4f, 0.0f },      { "hpfHz", 9.5f, 10.0f },     { "hpfHz", 20000.6f, 20000.0f },
                           { "lpfHz", 20000.6f, 20001.0f }, { "lpfHz", 3.0f, 10.0f },  { "lpfHz", 440.4f, 440.0f } };
    for (const auto& s : snaps)
        EXPECT_FLOAT_EQ (param (s.id).getNormalisableRange().snapToLegalValue (s.in), s.out) << s.id << " " << s.in;

    // Whole hertz all the way up, and the mapping never runs backwards.
    for (auto* id : { "hpfHz", "lpfHz" })
    {
        // Starts below every legal value so that the first comparison holds.
        float last = -1.0f;
        for (int i = 0; i <= 1000; ++i)
        {
            const auto v = param (id).convertFrom0to1 ((float) i / 1000.0f);
            EXPECT_GE (v, last) << id;
            EXPECT_FLOAT_EQ (v, std::round (v)) << id;
            last = v;
        }
    }
}

TEST_F (ProcessorFixture, TextsThroughTheHostInterface)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float value;
        const char* shown;
    };
    // Each row goes from typed text to value and on to shown text, which need not match what was
    // typed: "10 kHz" shows as "10000 Hz", and 2.504 ms settles on 2.5. Choices are typed by their
    // names.
    const Case cases[] = {
        { "hpfHz", "1200 Hz", 1200.0f, "1200 Hz" },   { "hpfHz", "off", 0.0f, "Off" },
        { "lpfHz", "OFF ", 20001.0f, "Off" },         { "lpfHz", "1200 Hz", 1200.0f, "1200 Hz" },
        { "lpfHz", "10 kHz", 10000.0f, "10000 Hz" },  { "hpfHz", "1.5K", 1500.0f, "1500 Hz" },
        { "inputGain", "-12.5 dB", -12.5f, "-12.50 dB" }, { "outputGain", "-30", -30.0f, "-30.00 dB" },
        { "msDelayForPhase", "2.504", 2.5f, "2.50 ms" }, { "globalMix", " 50 % ", 50.0f, "50%" },
        { "globalMix", "150", 100.0f, "100%" },       { "bypassOn", " TRUE ", 1.0f, "On" },
        { "wetPolarity", "1.0", 0.0f, "Off" },        { "limiterButton", "Aggro", 2.0f, "Aggro" },
        { "channelMode", "Dual Mono", 1.0f, "Dual Mono" }, { "filterButton", "Post Pedal", 1.0f, "Post Pedal" },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        const auto normalised = p.getValueForText (c.typed);
        EXPECT_NEAR (p.convertFrom0to1 (normalised), c.value, 1.0e-4f) << c.id << " '" << c.typed << "'";
        // The host's maximum length is ignored: texts are never shortened.
        EXPECT_EQ (p.getText (normalised, 4), juce::String (c.shown)) << c.id;
    }
}

TEST (ParameterText, TextsKeepTheDecimalPointInACommaLocale)
{
    // Every parameter's text at a sweep of values, as a classic-locale process shows them.
    struct Shown
    {
        juce::String id, text;
        float normalised;
    };
    std::vector<Shown> classic;
    {
        // This processor lives only inside the block, so it is gone before the locale changes and
        // the second one is built wholly under the new locale.
        DrovasMirelluxAudioProcessor processor;
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            for (int i = 0; i <= 40; ++i)
            {
                const auto normalised = (float) i / 40.0f;
                classic.push_back ({ ranged->getParameterID(), ranged->getText (normalised, 0), normalised });
            }
            // 0.737 is no multiple of 1/40, so it cannot clash with the sweep and later marks the
            // entry taken with a maximum length of 4.
            classic.push_back ({ ranged->getParameterID(), ranged->getText (0.737f, 4), 0.737f });
        }
    }

    // The classic texts must be collected above this point, or both sides of the comparison would
    // come from the same locale.
    MIRELLUX_ENTER_COMMA_LOCALE (locale);

    using namespace ParamText;
    EXPECT_EQ (decibelToText (-12.5f, 0), "-12.50 dB");
    EXPECT_EQ (decibelToText (-0.004f, 0), "0.00 dB");
    EXPECT_EQ (millisecondsToText (2.5f, 0), "2.50 ms");
    // A reader that follows the locale would stop at the point and return -12.
    EXPECT_FLOAT_EQ (decibelFromText ("-12.50 dB"), -12.5f);

    // Through the host interface, a processor made under that locale: the same texts as
    // in a classic-locale process, and each reads back as a value that shows it again.
    DrovasMirelluxAudioProcessor processor;
    for (const auto& c : classic)
    {
        auto* p = processor.apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // Comparing floats exactly works because the stored number comes from the same literal and
        // is never recalculated.
        const auto maximumLength = c.normalised == 0.737f ? 4 : 0;
        const auto text = p->getText (c.normalised, maximumLength);
        EXPECT_EQ (text, c.text) << c.id << " at " << c.normalised;
        // Only texts asked for without a length limit are read back. Texts are compared, not
        // values, since a display rounded to two decimals may return a slightly different value
        // that must still show the same.
        if (maximumLength == 0)
        {
            EXPECT_EQ (p->getText (p->getValueForText (text), 0), text) << c.id;
        }
    }

    struct Case
    {
        const char* id;
        float value;
        const char* shown;
    };
    // The two knobs show seven decimals, and the float nearest to 7.37 lies just below it, hence
    // "7.3699999".
    for (const auto& c : { Case { "inputGain", -12.5f, "-12.50 dB" }, Case { "outputGain", 7.25f, "7.25 dB" },
                           Case { "msDelayForPhase", 2.5f, "2.50 ms" }, Case { "hpfHz", 1500.0f, "1500 Hz" },
                           Case { "globalMix", 42.0f, "42%" }, Case { "ts9DriveKnob", 7.37f, "7.3699999" },
                           Case { "ts9LevelKnob", -12.5f, "-12.5000000" } })
    {
        auto* p = processor.apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        const auto text = p->getText (p->convertTo0to1 (c.value), 0);
        EXPECT_EQ (text, juce::String (c.shown)) << c.id;
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (text)), c.value, 1.0e-4f) << c.id;
        // The expected side uses the range's own clamping, so the check also suits parameters that
        // cannot be negative. On ts9LevelKnob, a reader that stopped at the point would give -1
        // instead of -1.5.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText ("-1.5")), p->convertFrom0to1 (p->convertTo0to1 (-1.5f)),
                     1.0e-4f)
            << c.id;
    }
}
