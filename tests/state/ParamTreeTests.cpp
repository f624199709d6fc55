/*
 * Checks the rules for parameter trees and their numbers: what text counts as a number, which
 * preset XML is accepted, how an incomplete tree is repaired, how old filter values are migrated
 * and when two values count as equal. Most tests write a small XML text with root() and param(),
 * parse it into a tree, run one function on it and read the children back. The processor supplies
 * parameter ids, ranges and defaults and is shared by the suite; the tests change their own trees
 * and never its parameters.
 */
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "state/DirtyCompare.h"
#include "state/ExternalXml.h"
#include "state/ParamTree.h"

namespace
{
    const juce::String treeType ("MIRELLUXParamsV3_RESET");

    class ParamTreeTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { processor = std::make_unique<DrovasMirelluxAudioProcessor>(); }
        // Destroys the processor when the suite ends, instead of leaving it to static destruction
        // after main, when other globals it may use could already be gone.
        static void TearDownTestSuite() { processor.reset(); }

        static juce::AudioProcessorValueTreeState& params() { return processor->apvts; }

        // A parse error is recorded as a failure and null is returned, so callers have to check
        // before they use the element.
        static std::unique_ptr<juce::XmlElement> xml (const juce::String& text)
        {
            auto element = juce::XmlDocument::parse (text);
            EXPECT_NE (element, nullptr) << text;
            return element;
        }

        // Properties read from XML are strings, so the functions under test get their values as
        // text, just as from a real file. Text that does not parse gives an invalid tree.
        static juce::ValueTree tree (const juce::String& text)
        {
            auto element = xml (text);
            return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
        }

        static juce::StringArray childIds (const juce::ValueTree& t)
        {
            juce::StringArray ids;
            for (auto child : t)
                ids.add (child["id"].toString());
            return ids;
        }

        // Returns the value of the first direct child with this id. NaN stands for "not found": it
        // equals nothing, so a comparison with a missing parameter fails and cannot pass by
        // chance.
        static double valueOf (const juce::ValueTree& t, const juce::String& id)
        {
            for (auto child : t)
                if (child["id"].toString() == id)
                    return (double) child["value"];
            return std::numeric_limits<double>::quiet_NaN();
        }

        static std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
    };

    std::unique_ptr<DrovasMirelluxAudioProcessor> ParamTreeTest::processor;

    // Attributes are pasted straight after the tag name and must begin with a space. Nothing is
    // escaped here or in param(), so callers must pass text that is already valid XML.
    juce::String root (const juce::String& children, const juce::String& attributes = {})
    {
        return "<" + treeType + attributes + ">" + children + "</" + treeType + ">";
    }

    juce::String param (const juce::String& id, const juce::String& value)
    {
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }
} // namespace

TEST (StrictNumber, AcceptsPlainDecimalsOnly)
{
    // Spaces around the number, a missing digit on one side of the dot and leading zeros, even in
    // the exponent, are all allowed. A value too small for a double, such as 1e-400, is accepted
    // as 0.
    const std::pair<const char*, double> accepted[] = {
        { " 5 ", 5.0 },       { "5.", 5.0 },         { ".5", 0.5 },           { "-0", 0.0 },
        { "+1.5e+2", 150.0 }, { "-2E-3", -0.002 },   { "0.699999988", 0.699999988 },
        { "1e-400", 0.0 },    { "000123.4500", 123.45 }, { "1e0000000000000000000003", 1000.0 },
        { "123456789012345678901234567890", 1.2345678901234568e29 }, { "1.7976931348623157e308", 1.7976931348623157e308 },
    };

    for (auto& [text, expected] : accepted)
    {
        double value = -1.0;
        ASSERT_TRUE (parseStrictNumber (text, value)) << text;
        EXPECT_DOUBLE_EQ (value, expected) << text;
    }

    // Checked separately through the sign bit, because -0.0 == 0.0 holds and the comparison above
    // would not notice a lost sign.
    double negativeZero = 1.0;
    ASSERT_TRUE (parseStrictNumber ("-0.0", negativeZero));
    EXPECT_TRUE (std::signbit (negativeZero));

    // Too large is refused although too small is accepted: 1e999 would become infinity, which no
    // parameter range can hold. Units, hexadecimal, a decimal comma, the names of special values
    // and digits outside ASCII are refused as well.
    const char* rejected[] = { "5 dB", "0x10", "1,5", "inf", "-Infinity", "nan", "1e", "e5", "--1", "+-1", "1e+",
                               "1e999", "1e99999999999999999999", "-1e400", ".", "", "+", " - ", "1 2", "1.2.3",
                               "١٢" };

    for (auto* text : rejected)
    {
        // The 42 must survive: on failure the output is left untouched, so a caller can keep a
        // default in it.
        double value = 42.0;
        // The explicit UTF-8 pointer is needed for the last entry, since juce::String expects
        // plain ASCII from an ordinary char pointer.
        EXPECT_FALSE (parseStrictNumber (juce::CharPointer_UTF8 (text), value)) << text;
        EXPECT_EQ (value, 42.0) << text;
    }
}

TEST_F (ParamTreeTest, PresetXmlCheck)
{
    // The root's name is compared without regard to case, but PARAM and the ids must match
    // exactly. Additional attributes are tolerated. Duplicates are compared as numbers: "1.0" and
    // "1" agree and pass, while "1.0" and "2.0" contradict each other and fail.
    const std::pair<juce::String, bool> cases[] = {
        { root ({}), true },
        { "<mirelluxparamsv3_reset/>", true },
        { "<OtherRoot/>", false },
        { root (param ("ts9DriveKnob", "5")), true },
        { root ("<PARAM id=\"ts9DriveKnob\" value=\"5\" extra=\"x\"/>"), true },
        // Any tag other than PARAM exactly is another child element.
        { root ("<param id=\"ts9DriveKnob\" value=\"5\"/>"), false },
        { root (param ("ts9DriveKnob", "5") + "<Param id=\"ts9ToneKnob\" value=\"5\"/>"), false },
        { root ("<PARAM id=\"ts9DriveKnob\" value=\"5\"><X/></PARAM>"), false },
        { root (param ("ts9DriveKnob", "5") + "<OTHER/>"), false },
        { root ("some text"), false },
        { root ("<PARAM value=\"5\"/>"), false },
        { root ("<PARAM id=\"ts9DriveKnob\"/>"), false },
        { root (param ("", "5")), false },
        { root (param ("unknownKnob", "5")), false },
        { root (param ("TS9DRIVEKNOB", "5")), false },
        { root (param ("ts9DriveKnob", "5 dB")), false },
        { root (param ("ts9DriveKnob", "inf")), false },
        { root (param ("ts9DriveKnob", "1.0") + param ("ts9DriveKnob", "1")), true },
        { root (param ("ts9DriveKnob", "1.0") + param ("ts9DriveKnob", "2.0")), false },
    };

    for (auto& [text, expected] : cases)
    {
        auto element = xml (text);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (isValidPresetXml (*element, params()), expected) << text;
    }
}

TEST_F (ParamTreeTest, RepairOfAnEmptyTreeAppendsEveryParameterAtItsDefault)
{
    auto t = tree (root ({}));
    // The empty list names no parameter to leave out, so bypassOn is included and all fifteen are
    // appended in a fixed order.
    ASSERT_TRUE (sanitiseParamTree (t, params(), {}));

    const juce::StringArray expected { "bypassOn", "inputGain", "outputGain", "ts9DriveKnob", "ts9ToneKnob",
                                       "ts9BiteKnob", "ts9LevelKnob", "limiterButton", "channelMode", "hpfHz",
                                       "lpfHz", "filterButton", "wetPolarity", "msDelayForPhase", "globalMix" };
    EXPECT_EQ (childIds (t), expected);
    EXPECT_EQ (valueOf (t, "ts9DriveKnob"), 5.0);
    EXPECT_EQ (valueOf (t, "lpfHz"), 20001.0);
    EXPECT_EQ (valueOf (t, "globalMix"), 100.0);
    EXPECT_EQ (valueOf (t, "hpfHz"), 0.0);
}

TEST_F (ParamTreeTest, RepairKeepsOrderDropsUnwantedChildrenAndAppendsMissingOnes)
{
    juce::String children;
    // Twelve parameters, all at 1; ts9LevelKnob, lpfHz and globalMix are left out. Around them the
    // tree gets an unknown id and a second Drive.
    for (auto* id : { "bypassOn", "inputGain", "outputGain", "ts9DriveKnob", "ts9ToneKnob", "ts9BiteKnob",
                      "limiterButton", "channelMode", "hpfHz", "filterButton", "wetPolarity", "msDelayForPhase" })
        children << param (id, "1");

    auto t = tree (root (param ("unknownKnob", "3") + children + param ("ts9DriveKnob", "1"), " presetName=\"x\""));
    // Leaving out bypassOn keeps eleven of the twelve in their order, and the three missing ones
    // follow at the end: fourteen in all. The unknown id is dropped here, whereas isValidPresetXml
    // refuses a tree that contains one.
    ASSERT_TRUE (sanitiseParamTree (t, params(), { "bypassOn" }));

    const juce::StringArray expected { "inputGain", "outputGain", "ts9DriveKnob", "ts9ToneKnob", "ts9BiteKnob",
                                       "limiterButton", "channelMode", "hpfHz", "filterButton", "wetPolarity",
                                       "msDelayForPhase", "ts9LevelKnob", "lpfHz", "globalMix" };
    EXPECT_EQ (childIds (t), expected);
    EXPECT_FALSE (t.hasProperty ("presetName")); // nothing the plug-in does not write travels on
}

TEST_F (ParamTreeTest, RepairKeepsOnlyThePropertiesThePluginWrites)
{
    // Unknown attributes pass the check but never reach the live tree: the writer would
    // escape them at a size the readers refuse, or carry them into every later save.
    const juce::String longText = juce::String::repeatedString (">", 100);
    // Run once without root attributes and once with the filter marker and a note, both holding
    // 100 characters that grow when escaped.
    const juce::String rootAttributes[] = { {}, " filterOffSentinelsVersion=\"" + longText + "\" note=\"" + longText + "\"" };

    for (const auto& attributes : rootAttributes)
    {
        auto t = tree (root ("<PARAM extra=\"" + longText + "\" id=\"ts9DriveKnob\" value=\"7\" more=\"1\"/>", attributes));
        ASSERT_TRUE (sanitiseParamTree (t, params(), {}));

        // The filter marker counts by its presence: kept, as the writer writes it.
        EXPECT_EQ (t.getNumProperties(), attributes.isEmpty() ? 0 : 1) << attributes;
        // The marker's long text is replaced by "1", so its presence survives but not its content.
        // The note is gone.
        EXPECT_EQ (t.getProperty ("filterOffSentinelsVersion").toString(), attributes.isEmpty() ? "" : "1");

        // Holds for the children the repair appended as well as for the one from the text: id and
        // value, nothing else.
        for (auto child : t)
        {
            EXPECT_EQ (child.getNumProperties(), 2) << child["id"].toString();
            EXPECT_TRUE (child.hasProperty ("id") && child.hasProperty ("value"));
        }

        EXPECT_EQ (valueOf (t, "ts9DriveKnob"), 7.0);
    }
}

TEST_F (ParamTreeTest, RepairClampsAndSnapsIntoEachRange)
{
    // The filters snap to whole hertz, then anything below the high-pass's 10 Hz becomes 0: 9.4
    // gives 9 and so 0, while 9.5 gives 10. For the low-pass, 20000.6 becomes 20001, its off
    // position, and 3 is raised to 10. Switches round to a step before or after clamping, so 1.4
    // gives 1 and 7 gives 2.
    const std::tuple<const char*, const char*, double> cases[] = {
        { "hpfHz", "5000000", 20000.0 },     { "hpfHz", "9.4", 0.0 },     { "hpfHz", "9.5", 10.0 },
        { "lpfHz", "20000.6", 20001.0 },     { "lpfHz", "3", 10.0 },      { "globalMix", "-3", 0.0 },
        { "limiterButton", "1.4", 1.0 },     { "limiterButton", "7", 2.0 }, { "channelMode", "0.6", 1.0 },
        { "msDelayForPhase", "2.346", 2.35 }, { "inputGain", "-1e300", -30.0 }, { "bypassOn", "0.7", 1.0 },
    };

    for (auto& [id, text, expected] : cases)
    {
        auto t = tree (root (param (id, text)));
        ASSERT_TRUE (sanitiseParamTree (t, params(), {})) << id << " " << text;
        // The tolerance leaves room for float rounding: 2.35, for example, has no exact float.
        EXPECT_NEAR (valueOf (t, id), expected, 1e-5) << id << " " << text;
    }
}

TEST_F (ParamTreeTest, RepairIsAllOrNothing)
{
    // Each text starts with a good Drive value and has its fault in the second child. A repair
    // that wrote while it checked would already have changed the tree when it reached the fault.
    const juce::String texts[] = {
        root (param ("ts9DriveKnob", "3") + param ("hpfHz", "12 Hz")),
        root (param ("ts9DriveKnob", "3") + "<PARAM id=\"hpfHz\"/>"),
    };

    for (auto& text : texts)
    {
        auto t = tree (text);
        // A real copy is needed, as assigning a ValueTree only makes a second reference to the
        // same data and the comparison would then always succeed.
        const auto before = t.createCopy();
        EXPECT_FALSE (sanitiseParamTree (t, params(), {}));
        EXPECT_TRUE (t.isEquivalentTo (before));
    }

    auto wrongType = tree ("<OtherRoot/>");
    EXPECT_FALSE (sanitiseParamTree (wrongType, params(), {}));
    juce::ValueTree invalid;
    EXPECT_FALSE (sanitiseParamTree (invalid, params(), {}));
}

TEST_F (ParamTreeTest, DuplicatesKeepTheFirstChild)
{
    auto duplicates = tree (root (param ("ts9DriveKnob", "1.0") + param ("ts9DriveKnob", "1")));
    ASSERT_TRUE (sanitiseParamTree (duplicates, params(), {}));
    // The search from index 1 finds no second entry, so one Drive remains, in the place of the
    // first.
    EXPECT_EQ (childIds (duplicates).indexOf ("ts9DriveKnob"), 0);
    EXPECT_EQ (childIds (duplicates).indexOf ("ts9DriveKnob", false, 1), -1);
}

TEST_F (ParamTreeTest, StripSetAndRemove)
{
    // Two bypassOn children at the top level with Drive between them, and a third inside a group.
    // Removing while walking forward by index could skip an entry, so more than one is present.
    auto t = tree (root (param ("bypassOn", "1") + param ("ts9DriveKnob", "2") + param ("bypassOn", "0")
                             + "<GROUP>" + param ("bypassOn", "1") + "</GROUP>",
                         " isStateA=\"1\" presetName=\"p\" keep=\"k\""));
    stripSessionProperties (t);
    EXPECT_FALSE (t.hasProperty ("isStateA"));
    EXPECT_FALSE (t.hasProperty ("presetName"));
    EXPECT_TRUE (t.hasProperty ("keep"));
    ASSERT_EQ (t.getNumChildren(), 2);
    EXPECT_EQ (childIds (t)[0], "ts9DriveKnob");
    EXPECT_EQ (t.getChild (1).getChild (0)["id"].toString(), "bypassOn"); // deeper levels stay

    // Drive exists and is overwritten in place; globalMix does not and is appended as a new PARAM,
    // which makes it child 2 after Drive and the group.
    setParamValue (t, "ts9DriveKnob", 7.5);
    setParamValue (t, "globalMix", 40.0);
    EXPECT_EQ (valueOf (t, "ts9DriveKnob"), 7.5);
    EXPECT_EQ (t.getChild (2).getType().toString(), "PARAM");
    EXPECT_EQ (valueOf (t, "globalMix"), 40.0);
}

TEST_F (ParamTreeTest, ResetToDefaultsTouchesOnlyKnownParametersAtAnyDepth)
{
    auto t = tree (root (param ("ts9DriveKnob", "9") + param ("unknownKnob", "3") + "<GROUP>"
                         + param ("globalMix", "10") + "</GROUP>"));
    // Unlike the repair, this neither adds nor removes children: the unknown knob keeps its 3 and
    // the count stays at three, while globalMix inside the group is reset too.
    resetParamValuesToDefaults (t, params());
    EXPECT_EQ (valueOf (t, "ts9DriveKnob"), 5.0);
    EXPECT_EQ (valueOf (t, "unknownKnob"), 3.0);
    EXPECT_EQ ((double) t.getChild (2).getChild (0)["value"], 100.0);
    EXPECT_EQ (t.getNumChildren(), 3);
}

TEST_F (ParamTreeTest, LegacyFilterValuesAreMigratedOnce)
{
    struct Case
    {
        juce::String attributes;
        const char* id;
        const char* value;
        double expected;
        bool nested;
    };

    // The marker counts by its presence, so even "0" stops the migration. Without it, values at
    // the old limits become the off values: 10.00005 is close enough to 10 to give 0, and 10.5 is
    // not. Drive at 10 shows that only the filters are affected.
    const Case cases[] = {
        { {}, "hpfHz", "10.00005", 0.0, false },
        { {}, "hpfHz", "10.5", 10.5, false },
        { " filterOffSentinelsVersion=\"0\"", "hpfHz", "10.00005", 10.00005, false },
        { " filterOffSentinelsVersion=\"1\"", "lpfHz", "20000", 20000.0, false },
        { {}, "lpfHz", "20000", 20001.0, false },
        { {}, "lpfHz", "19999.5", 19999.5, false },
        { {}, "lpfHz", "20000", 20001.0, true },
        { {}, "ts9DriveKnob", "10", 10.0, false },
    };

    for (auto& c : cases)
    {
        const auto child = param (c.id, c.value);
        auto t = tree (root (c.nested ? "<GROUP>" + child + "</GROUP>" : child, c.attributes));
        migrateLegacyFilterBoundaryValues (t);

        const auto node = c.nested ? t.getChild (0).getChild (0) : t.getChild (0);
        EXPECT_NEAR ((double) node["value"], c.expected, 1e-9) << c.id << " " << c.value << c.attributes;
        // The marker is set even where no value changed. A later run then leaves the tree alone,
        // so a deliberate 20000 Hz is not turned into "off" on the next load.
        EXPECT_TRUE (t.hasProperty ("filterOffSentinelsVersion"));
    }
}

TEST_F (ParamTreeTest, ComparisonRuleQuantisesLikeTheDisplay)
{
    // Both filters map their off range to -1, so 0, 5 and 9.4 Hz compare as equal. Exact halves go
    // to the even neighbour: 10.5 gives 10, 50.5 gives 50 and 51.5 gives 52. Drive keeps two
    // decimals, so 5.004 gives 5.0 and 5.006 gives 5.01.
    const std::tuple<const char*, double, double> quantised[] = {
        { "hpfHz", 5.0, -1.0 },       { "hpfHz", 9.4, -1.0 },          { "hpfHz", 9.5, 10.0 },
        { "hpfHz", 10.5, 10.0 },      { "hpfHz", 0.0, -1.0 },          { "lpfHz", 20000.6, -1.0 },
        { "lpfHz", 20000.4, 20000.0 }, { "globalMix", 49.6, 50.0 },    { "globalMix", 50.5, 50.0 },
        { "globalMix", 51.5, 52.0 },  { "ts9DriveKnob", 5.004, 5.0 },  { "ts9DriveKnob", 5.006, 5.01 },
        { "limiterButton", 1.4, 1.0 }, { "inputGain", -0.004, 0.0 },
    };

    for (auto& [id, value, expected] : quantised)
        EXPECT_DOUBLE_EQ (quantiseForCompare (id, value), expected) << id << " " << value;

    // Looks the parameter up without a null check, so it works only with ids the processor knows.
    auto norm = [] (const char* id, float real) { return params().getParameter (id)->convertTo0to1 (real); };

    // convertTo0to1 snaps the filters to whole hertz, so the sub-hertz cases use raw proportions.
    const std::tuple<const char*, float, float, bool> pairs[] = {
        { "ts9DriveKnob", 0.5f, 0.5004f, true },
        { "ts9DriveKnob", 0.5f, 0.5006f, false },
        { "hpfHz", norm ("hpfHz", 0.0f), 0.015f, true }, // both off
        { "hpfHz", norm ("hpfHz", 0.0f), norm ("hpfHz", 10.0f), false },
        { "lpfHz", 0.99f, 1.0f, true },                  // both off
        { "lpfHz", 0.98f, 1.0f, false },
        { "globalMix", 0.496f, 0.504f, true },
        { "notAParameter", 0.5f, 0.5000005f, true },
        { "notAParameter", 0.5f, 0.50001f, false },
    };

    // The arguments are normalised, but the comparison is made on quantised real values. Drive at
    // 0.5 and 0.5004 is 5.0 and 5.004, both shown as 5.0; 0.5006 becomes 5.01 and differs. Global
    // Mix at 49.6 and 50.4 rounds to 50 both times. An unknown id has no range to convert with, so
    // the proportions are compared directly: 5e-7 apart still matches, 1e-5 does not.
    for (auto& [id, a, b, same] : pairs)
        EXPECT_EQ (valueMatchesBaseline (params(), id, a, b), same) << id << " " << a << " " << b;
}
