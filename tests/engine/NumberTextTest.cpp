// The plug-in's own number texts: byte for byte what JUCE writes under the classic
// locale, whatever the process's locale, and read back as JUCE reads them.
#include "engine/NumberText.h"
#include "engine/PluginProcessor.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

    // Unlike ==, this tells -0.0 from 0.0, so a reader that loses the sign of zero is caught.
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

    // Values where the texts have something to get wrong: halves, binary fractions that
    // round either way, widened floats, negative zero, the switch points of JUCE's
    // double-to-text (1e-5, 1e6, whole numbers) and the ends of the double range.
    std::vector<double> tableOfValues()
    {
        std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 0.5, -12.5, 2.5, 0.125, 0.375, 2.675, 1.005, -0.004,
                                     (double) 0.7f, (double) 7.37f, (double) 0.1f, 0.1, 0.2 + 0.1, 1.0 / 3.0,
                                     217.1660919189453, 20001.0, 20000.0, 1500.0, -30.0, 100.0, 364.0, 5.0,
                                     999999.0, 999999.9999, 1.0e6, -1.0e6, 1.0e7, 12345678901.0, 1.0e-5,
                                     1.00001e-5, 9.9999e-6, 0.000012345678901234567, 1234567.8901234567,
                                     123456.78901234567, 0.12345678901234567, 0.0012345678901234567,
                                     1.0e-300, 5.0e-324, 2.2250738585072014e-308,
                                     std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                     3.0e19, -8.5e18, 2147483647.0, -2147483648.0, 0.9999999995, 0.99999999949 };
        return values;
    }

    // Random doubles: every bit pattern of sign and mantissa, exponents in the given
    // decimal range.
    std::vector<double> sweepOfValues (int minExponent10, int maxExponent10, int count)
    {
        // The seed is fixed, so each call starts the same random sequence again and a failing
        // value comes back on the next run.
        std::mt19937_64 random (0x6d69726cu);
        std::uniform_real_distribution<double> mantissa (1.0, 10.0);
        std::uniform_int_distribution<int> exponent (minExponent10, maxExponent10);
        std::vector<double> values;

        for (int i = 0; i < count; ++i)
        {
            // The mantissa stays below 10, so an exponent of 307 still gives a finite double,
            // while exponents near -320 give subnormals with few significant bits.
            auto v = mantissa (random) * std::pow (10.0, exponent (random));
            if ((random() & 1) != 0)
                v = -v;
            // The size limit keeps the cast inside float's range. Values too small for a float
            // become a zero that keeps its sign.
            if ((random() & 3) == 0 && std::abs (v) < 1.0e38)
                v = (double) (float) v;                 // the parameters' own values
            // With v = (double) 7.37f, about 7.36999989, this gives round (7369.99989) / 1000 =
            // 7.37. Magnitudes under 0.0005 become zero, and those above about 1.8e305 overflow to
            // infinity in the product.
            if ((random() & 7) == 0)
                v = std::round (v * 1000.0) / 1000.0;   // short decimals
            values.push_back (v);
        }

        return values;
    }

    // The two lists carry no values, only positions: fixed has six texts per value, one for each
    // entry of decimalsToTry. Index 8 is therefore the second value (8 / 6 = 1) with 7 decimals (8
    // % 6 = 2).
    struct Texts
    {
        std::vector<juce::String> fixed, ofDouble;
    };

    // JUCE's fixed texts use up to 48 characters: the sweep stays below 1e21 with at most
    // 20 decimals.
    const int decimalsToTry[] = { 1, 2, 7, 9, 15, 20 };

    // The reference side. It has to be called while the classic locale is still in force, as its
    // result stands for the classic texts in later comparisons too.
    Texts juceTexts (const std::vector<double>& fixedValues, const std::vector<double>& varValues)
    {
        Texts t;
        for (auto v : fixedValues)
            for (auto n : decimalsToTry)
                t.fixed.push_back (juce::String (v, n));
        for (auto v : varValues)
            t.ofDouble.push_back (juce::var (v).toString());
        return t;
    }

    // The loops must run in the same order as in juceTexts, because expectSameTexts pairs the
    // texts by index alone.
    Texts ourTexts (const std::vector<double>& fixedValues, const std::vector<double>& varValues)
    {
        Texts t;
        for (auto v : fixedValues)
            for (auto n : decimalsToTry)
                t.fixed.push_back (NumberText::fixed (v, n));
        for (auto v : varValues)
            t.ofDouble.push_back (NumberText::ofDouble (v));
        return t;
    }

    // A size mismatch ends only this helper, not the calling test, and keeps the loops below from
    // indexing past the shorter list.
    void expectSameTexts (const Texts& got, const Texts& expected, const char* when)
    {
        ASSERT_EQ (got.fixed.size(), expected.fixed.size());
        ASSERT_EQ (got.ofDouble.size(), expected.ofDouble.size());
        // At most 20 reports: a broken formatter would otherwise print thousands.
        int failures = 0;
        for (size_t i = 0; i < got.fixed.size() && failures < 20; ++i)
        {
            if (got.fixed[i] != expected.fixed[i])
            {
                ADD_FAILURE() << when << ": fixed '" << got.fixed[i] << "', JUCE '" << expected.fixed[i] << "'";
                ++failures;
            }
        }
        // The failure count carries on from the first loop: after 20 wrong fixed texts, no
        // ofDouble text is looked at.
        for (size_t i = 0; i < got.ofDouble.size() && failures < 20; ++i)
        {
            if (got.ofDouble[i] != expected.ofDouble[i])
            {
                ADD_FAILURE() << when << ": ofDouble '" << got.ofDouble[i] << "', JUCE '" << expected.ofDouble[i] << "'";
                ++failures;
            }
        }
    }
} // namespace

TEST (NumberText, WritesJucesClassicLocaleTextsWhateverTheLocale)
{
    // Two lists, because the fixed texts need values below 1e21 while ofDouble takes the whole
    // range of a double.
    auto fixedValues = tableOfValues();
    auto varValues = tableOfValues();
    for (auto v : sweepOfValues (-30, 20, 20000))
        fixedValues.push_back (v);
    for (auto v : sweepOfValues (-320, 307, 40000))
        varValues.push_back (v);
    // A dense sweep around 1e-5 and 1e6, where the text changes between plain and exponent form.
    // The wide sweep puts few values there.
    for (auto v : sweepOfValues (-7, 7, 40000))
        varValues.push_back (v);
    // This drops the table's largest and lowest doubles, and a sweep value should its product
    // round up to 1e21.
    fixedValues.erase (std::remove_if (fixedValues.begin(), fixedValues.end(),
                                       [] (double v) { return std::abs (v) >= 1.0e21; }),
                       fixedValues.end());
    varValues.push_back (inf);
    varValues.push_back (-inf);

    // Taken before the locale changes and used for both comparisons, so the second one still
    // measures against classic texts.
    const auto expected = juceTexts (fixedValues, varValues);
    expectSameTexts (ourTexts (fixedValues, varValues), expected, "classic locale");

    // Spot checks that the comparison compares what it should.
    EXPECT_EQ (NumberText::fixed (-0.0, 2), "-0.00");
    EXPECT_EQ (NumberText::fixed ((double) 0.7f, 9), "0.699999988");
    EXPECT_EQ (NumberText::ofDouble (217.1660919189453), "217.1660919189453");
    EXPECT_EQ (NumberText::ofDouble (20001.0), "20001.0");
    EXPECT_EQ (NumberText::ofDouble (1.0e7), "1.0e7");
    // The 17 digits given are rounded to 16 significant ones: 1.2345678901234567 becomes
    // 1.234567890123457.
    EXPECT_EQ (NumberText::ofDouble (-0.0000012345678901234567), "-1.234567890123457e-6");
    EXPECT_EQ (NumberText::ofDouble (inf), "inf");
    EXPECT_EQ (NumberText::ofDouble (std::numeric_limits<double>::quiet_NaN()), "nan");
    // The sign of a NaN shows in the text. NaNs are in neither list, so these two lines alone
    // cover them.
    EXPECT_EQ (NumberText::fixed (-std::numeric_limits<double>::quiet_NaN(), 2), "-nan");

    MIRELLUX_ENTER_COMMA_LOCALE (locale);
    expectSameTexts (ourTexts (fixedValues, varValues), expected, "comma locale");
}

TEST (NumberText, CreateXmlWritesWhatTheFrameworkWritesUnderTheClassicLocale)
{
    DrovasMirelluxAudioProcessor processor;
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (0.737f);

    // Copied after the parameters are set, so the tree holds their new values. Being a copy, it
    // can take the extra properties without changing the processor's state.
    auto tree = processor.apvts.copyState();
    tree.setProperty ("anInt", 42, nullptr);
    // A comma inside a string property is the user's text and must come through unchanged, even
    // where the number formatting deals with commas.
    tree.setProperty ("aString", "7,37 left as it is", nullptr);
    tree.setProperty ("aBool", true, nullptr);
    tree.setProperty ("blob", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr);
    // Doubles two levels down show that children are converted recursively, one in exponent form
    // (1.0e-7) and one in plain form (-20001.5).
    juce::ValueTree nested ("NESTED");
    nested.setProperty ("value", 1.0e-7, nullptr);
    nested.appendChild (juce::ValueTree ("DEEPER").setProperty ("value", -20001.5, nullptr), nullptr);
    tree.appendChild (nested, nullptr);

    const auto expected = tree.createXml()->toString();
    EXPECT_EQ (NumberText::createXml (tree)->toString(), expected);
    // An invalid tree gives a null pointer rather than an empty element, so callers must check
    // before using the result.
    EXPECT_EQ (NumberText::createXml (juce::ValueTree()), nullptr);

    MIRELLUX_ENTER_COMMA_LOCALE (locale);
    EXPECT_EQ (NumberText::createXml (tree)->toString(), expected);
}

TEST (NumberText, ParseReadsWholeDecimalNumbersAsJuceReadsThem)
{
    // The texts we write read as the doubles JUCE's reader gives for them. (Its own
    // reader counts zeros after the point among the 18 digits it keeps and tests its
    // range on the written exponent: those texts are in the table below.)
    std::vector<juce::String> texts;
    // Exponents stop at 300 so that even the rounding step's product with 1000 stays finite. An
    // infinity would be written as "inf", which parse refuses.
    for (auto v : sweepOfValues (-300, 300, 20000))
    {
        // Values from 1e-5 up to 1e-3 are written plainly with leading zeros.
        // 0.0001234567890123457 has 3 zeros and 16 digits after the point, 19 in all, one more
        // than JUCE's reader keeps.
        if (std::abs (v) < 1.0e-5 || std::abs (v) >= 1.0e-3)
            texts.push_back (NumberText::ofDouble (v));
        // Below 1e9 there are at most 9 digits before the point and 9 after it, which fits the 18.
        // Tiny negative values give "-0.000000000", so signed zeros are read too.
        if (std::abs (v) < 1.0e9)
            texts.push_back (NumberText::fixed (v, 9));
    }
    for (auto* t : { "5", "5.", ".5", "+6", "-2", "1e3", "1E+3", "-2.5e-3", "007.50", "1e-308", "1.7976931348623157e308",
                     "123456789012345678901234567890", "1.2345678901234567890123e5", "0.1", "0.30000000000000004" })
        texts.push_back (t);

    for (const auto& t : texts)
    {
        // A starting value none of these texts stands for, so a parse that returns true without
        // storing a result fails the comparison.
        double value = 12345.0;
        ASSERT_TRUE (NumberText::parse (t, value)) << t;
        const auto juceValue = t.getDoubleValue();
        EXPECT_TRUE (sameBits (value, juceValue)) << t << ": " << value << " vs " << juceValue;
    }

    struct Case
    {
        juce::String text;
        double value;
    };
    // Too small a number is accepted and read as zero with its sign kept, whereas too large a one,
    // such as 1e309 below, is refused. The limit lies among the subnormals: 1e-309 survives,
    // 1.5e-310 does not.
    for (const auto& c : { Case { "0.000000000000000000001234", 1.234e-21 }, Case { "0.00001234567890123457", 1.234567890123457e-5 },
                           Case { "1e-309", 1e-309 }, Case { "4.9e-324", 0.0 }, Case { "1.5e-310", 0.0 },
                           Case { "1e-400", 0.0 }, Case { "-0", -0.0 }, Case { "-1e-400", -0.0 }, Case { "-0.0e7", -0.0 },
                           Case { "0." + juce::String::repeatedString ("0", 100000) + "1", 0.0 } })
    {
        double value = 12345.0;
        EXPECT_TRUE (NumberText::parse (c.text, value) && sameBits (value, c.value)) << c.text << ": " << value;
    }

    // Not numbers, or not finite ones; the result is left alone.
    for (auto* t : { "", "+", "-", ".", "-.", "e5", "1e", "1e+", "1E-", "1 ", " 1", "1.2.3", "--1", "+-1", "1,5", "1.500,0",
                     "0x10", "inf", "-inf", "nan", "1e309", "-1.8e308", "5 dB", "1_000", "\xd9\xa1" })
    {
        double untouched = 12345.0;
        // One of the texts is not ASCII, so the string is built explicitly from UTF-8.
        EXPECT_FALSE (NumberText::parse (juce::String::fromUTF8 (t), untouched)) << t;
        EXPECT_EQ (untouched, 12345.0) << t;
    }

    // A megabyte of digits is no problem.
    double value = 0.0;
    EXPECT_TRUE (NumberText::parse ("0." + juce::String::repeatedString ("0", 1 << 20) + "1", value) && value == 0.0);
    // Here the digits make the number too large for a double, so the length is handled but the
    // value refused.
    EXPECT_FALSE (NumberText::parse ("1" + juce::String::repeatedString ("0", 1 << 20), value));
}

// Where parse demands that the whole text be a number, readLeading skips blanks in front, stops at
// the first character that does not fit and has no failure result: "1,5" gives 1 and "abc" gives
// 0.
TEST (NumberText, ReadLeadingReadsLikeTheFrameworkReader)
{
    for (auto* t : { "  7.37abc", "\t-2.5 dB", "+.5x", "5e", "5e+", "5E-2z", "1e3x", "-0", "0", "", "abc", "e5", ".", "-",
                     "1,5", "12.34.56", "-INF", "inf", "Infinity", "iNfx", "NaN", "-nan", "nope", "in", "1e400", "-1e-400",
                     "217.1660919189453", "20001.0", "1.0e7", "  -1.234567890123457e-6 " })
    {
        const auto got = NumberText::readLeading (t);
        const auto expected = juce::String (t).getDoubleValue();
        // NaNs need only be NaNs on both sides, as their bits may differ. Everything else must
        // match bit for bit, including "-0".
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (got)) << t;
        else
            EXPECT_TRUE (sameBits (got, expected)) << "'" << t << "': " << got << " vs " << expected;
    }

    // Text in a var is read by its leading number, while numeric and bool vars convert directly
    // and an empty var counts as 0.
    EXPECT_EQ (NumberText::toDouble (juce::var ("7.37 and more")), 7.37);
    EXPECT_EQ (NumberText::toDouble (juce::var (7.37)), 7.37);
    EXPECT_EQ (NumberText::toDouble (juce::var (3)), 3.0);
    EXPECT_EQ (NumberText::toDouble (juce::var (true)), 1.0);
    EXPECT_EQ (NumberText::toDouble (juce::var()), 0.0);
}
