// The locale-free text rules of preset names and keys: in every locale they give what
// JUCE's own functions give in the "C" locale, which the Standalone runs in.
#include "state/AsciiText.h"
#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Builds text from code points, so the tests do not depend on how the source file is encoded.
    juce::String chars (std::initializer_list<juce::juce_wchar> codePoints)
    {
        juce::String s;
        for (auto c : codePoints)
            s += juce::String::charToString (c);
        return s;
    }

    // Characters whose class or case differs between "C" and a UTF-8 locale, next to the
    // ASCII ones the rules are about.
    const juce::String alphabet = juce::String ("aAbBsSiIkKzZ09 \t\n\x0b\x0c\r_-./")
                                  + chars ({ 0x3000, 0x2003, 0x00a0, 0x0085, 0x017f, 0x0131, 0x0130, 0x212a, 0x00e4,
                                             0x00c4, 0x00e9, 0x00c9, 0x0660, 0x00b2, 0x1f3b8 });

    std::vector<juce::String> corpus()
    {
        // Chosen cases first: empty and blank texts, names differing in case, numbers with and
        // without a leading zero, double spaces, and non-ASCII characters where trimming or case
        // folding could go wrong.
        std::vector<juce::String> texts { "", " ", "User/x", "user/X", "Take 2", "Take 10", "Take 02", "a  b", "a b",
                                           chars ({ 'U', 0x017f, 'e', 'r', '/', 'x' }),
                                           "Guitar" + chars ({ 0x3000 }), chars ({ 0x3000 }) + "Guitar",
                                           chars ({ 0x00c4 }) + "b", chars ({ 0x00e4 }) + "b" };
        // The fixed seed gives the same texts on each call and each run, so a failure can be
        // repeated.
        juce::Random random (20261217);

        for (int i = 0; i < 400; ++i)
        {
            juce::String s;
            // Appends 0 to 6 characters; a draw of 3 runs the body three times, and a draw of 0
            // adds another empty text.
            for (int n = random.nextInt (7); --n >= 0;)
                s += juce::String::charToString (alphabet[random.nextInt (alphabet.length())]);
            texts.push_back (s);
        }

        return texts;
    }

    // A comparison promises just the sign of its result, so 7 and 1 must count as equal answers.
    int sign (int v) { return (v > 0) - (v < 0); }

    // What JUCE's functions give for the corpus, to be taken in the "C" locale.
    struct Readings
    {
        // One entry per text, in corpus order.
        std::vector<juce::String> trimmed, trimmedEnd;
        std::vector<int> order;     // compareNatural of every pair, as -1, 0 or 1
        // One entry per ordered pair, laid out like order.
        std::vector<bool> equal, starts, ends;
    };

    // Runs the given functions over the texts in a fixed sequence. JUCE's functions and those of
    // AsciiText both go through here, so equal positions in two Readings belong to the same
    // question.
    template <typename Trim, typename TrimEnd, typename Compare, typename Equals, typename Starts, typename Ends>
    Readings read (const std::vector<juce::String>& texts, Trim trim, TrimEnd trimEnd, Compare compare, Equals equals,
                   Starts starts, Ends ends)
    {
        Readings r;
        for (const auto& a : texts)
        {
            r.trimmed.push_back (trim (a));
            r.trimmedEnd.push_back (trimEnd (a));

            // Covers both (a, b) and (b, a), and each text against itself, so an asymmetric
            // comparison is noticed too.
            for (const auto& b : texts)
            {
                r.order.push_back (sign (compare (a, b)));
                r.equal.push_back (equals (a, b));
                // The first three characters of b serve as the prefix, and the last three as the
                // suffix below: "Take 10" gives "Tak" and " 10". For a shorter b the start index
                // is negative, and substring then returns the whole text.
                r.starts.push_back (starts (a, b.substring (0, 3)));
                r.ends.push_back (ends (a, b.substring (b.length() - 3)));
            }
        }
        return r;
    }
} // namespace

TEST (AsciiText, ReadsInEveryLocaleAsJuceReadsInTheCLocale)
{
    const auto texts = corpus();
    Readings expected;

    {
        // The reference is taken once, inside a scope of its own, so that this locale object is
        // gone before the loop enters the others.
        MIRELLUX_ENTER_TEXT_LOCALE (classic, testing_support::textLocales[0]);
        expected = read (
            texts, [] (const juce::String& s) { return s.trim(); }, [] (const juce::String& s) { return s.trimEnd(); },
            [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b); },
            [] (const juce::String& a, const juce::String& b) { return a.equalsIgnoreCase (b); },
            [] (const juce::String& a, const juce::String& b) { return a.startsWithIgnoreCase (b); },
            [] (const juce::String& a, const juce::String& b) { return a.endsWithIgnoreCase (b); });
    }

    // The first entry is the locale of the reference itself, so a plain difference from JUCE shows
    // up there, apart from any effect of the locale.
    for (const auto& locale : testing_support::textLocales)
    {
        SCOPED_TRACE (locale.describe());
        MIRELLUX_ENTER_TEXT_LOCALE (entered, locale);

        const auto got = read (texts, AsciiText::trim, AsciiText::trimEnd, AsciiText::compareNatural,
                               [] (const juce::String& a, const juce::String& b) { return AsciiText::equalsIgnoreCase (a, b); },
                               [] (const juce::String& a, const juce::String& b) { return AsciiText::startsWithIgnoreCase (a, b); },
                               [] (const juce::String& a, const juce::String& b) { return AsciiText::endsWithIgnoreCase (a, b); });

        const auto n = texts.size();
        int mismatches = 0;

        for (size_t i = 0; i < n; ++i)
        {
            EXPECT_EQ (got.trimmed[i], expected.trimmed[i]) << "trim of [" << texts[i] << "]";
            EXPECT_EQ (got.trimmedEnd[i], expected.trimmedEnd[i]) << "trimEnd of [" << texts[i] << "]";
        }

        // With some 170,000 pairs, a broken rule could flood the log. The limit is looked at
        // between rows, so a row that has begun is finished and may report more than ten.
        for (size_t i = 0; i < n && mismatches < 10; ++i)
        {
            const auto& a = texts[i];

            for (size_t j = 0; j < n; ++j)
            {
                // The pairs were stored row by row. With 414 texts, i = 2 and j = 5 give 2 * 414 +
                // 5 = 833.
                const auto k = i * n + j;
                const auto& b = texts[j];

                if (got.order[k] != expected.order[k] || got.equal[k] != expected.equal[k]
                    || got.starts[k] != expected.starts[k] || got.ends[k] != expected.ends[k])
                {
                    ++mismatches;
                    ADD_FAILURE() << "[" << a << "] against [" << b << "]: order " << got.order[k] << " / "
                                  << expected.order[k] << ", equal " << got.equal[k] << " / " << expected.equal[k]
                                  << ", starts " << got.starts[k] << " / " << expected.starts[k] << ", ends "
                                  << got.ends[k] << " / " << expected.ends[k];
                }
            }
        }

        // The list form of the equality.
        const juce::StringArray leaves { "Default", chars ({ 0x00c4 }) + "b" };
        EXPECT_TRUE (AsciiText::containsIgnoreCase (leaves, "DEFAULT"));
        // Case is ignored for ASCII letters alone: a small a with diaeresis does not match the
        // capital one, while b and B do in the next line.
        EXPECT_FALSE (AsciiText::containsIgnoreCase (leaves, chars ({ 0x00e4 }) + "b"));
        EXPECT_TRUE (AsciiText::containsIgnoreCase (leaves, chars ({ 0x00c4 }) + "B"));
    }
}

TEST (AsciiText, UpperCaseIsTheCLocalesInEveryLocale)
{
    // The three added texts stay at the end, because the checks below find them by counting back
    // from there.
    auto texts = corpus();
    texts.push_back (chars ({ 0x00fc }) + "ber");          // u with diaeresis
    texts.push_back (chars ({ 0x017f }) + "trings");       // long s, which a UTF-8 locale folds onto 'S'
    texts.push_back ("U" + chars ({ 0x017f }) + "er");

    std::vector<juce::String> expected;
    {
        MIRELLUX_ENTER_TEXT_LOCALE (classic, testing_support::textLocales[0]);
        for (const auto& t : texts)
            expected.push_back (t.toUpperCase());
    }

    // Checks the reference itself: the non-ASCII first letters must come through unchanged while
    // the ASCII ones are raised. If JUCE folded them in this locale, the comparison below would
    // demand the wrong result.
    EXPECT_EQ (expected[expected.size() - 3], chars ({ 0x00fc }) + "BER");
    EXPECT_EQ (expected[expected.size() - 2], chars ({ 0x017f }) + "TRINGS");

    for (const auto& locale : testing_support::textLocales)
    {
        SCOPED_TRACE (locale.describe());
        MIRELLUX_ENTER_TEXT_LOCALE (entered, locale);

        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ (AsciiText::toUpperCase (texts[i]), expected[i]) << "upper case of [" << texts[i] << "]";
    }
}
