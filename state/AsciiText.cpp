/*
 * Walks texts through character pointers, one character at a time, up to the terminating null. The
 * trimming functions narrow a start and an end pointer and cut the result from between them. The
 * tests for equality, prefix and suffix share compareCharsIgnoringCase and differ in where they
 * start and how many characters they allow. compareNatural has its own loop, which hands runs of
 * digits to one of two helpers and otherwise decides on the first pair that differs.
 */
#include "state/AsciiText.h"

#include <limits>

namespace
{
    using Pointer = juce::String::CharPointerType;

    constexpr bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    constexpr bool isLetterOrDigit (juce::juce_wchar c) noexcept
    {
        return isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    constexpr juce::juce_wchar toUpper (juce::juce_wchar c) noexcept
    {
        return c >= 'a' && c <= 'z' ? (juce::juce_wchar) (c - 'a' + 'A') : c;
    }

    using Predicate = bool (*) (juce::juce_wchar) noexcept;

    // The loop has no end check of its own: it stops at the terminating null because isTrimmed
    // rejects 0, which a predicate passed to trimWhere must do too.
    Pointer endOfWhitespace (Pointer p, Predicate isTrimmed = AsciiText::isWhitespace) noexcept
    {
        while (isTrimmed (*p))
            ++p;

        return p;
    }

    Pointer trimmedEnd (Pointer start, Pointer end, Predicate isTrimmed = AsciiText::isWhitespace) noexcept
    {
        while (end > start)
        {
            auto previous = end;

            // Steps back on a copy, so end moves only past a character that is trimmed; a text of
            // nothing but white space gives end == start, an empty range.
            if (! isTrimmed (*--previous))
                break;

            end = previous;
        }

        return end;
    }

    // Two runs of digits that start without a zero: the longer run is the larger number,
    // and between runs of one length the first differing digit decides.
    int compareDigitsByValue (Pointer s1, Pointer s2) noexcept
    {
        // bias keeps the first difference while the lengths are still unknown: 9 against 10 sets
        // it to 1, but the first run then ends and -1 is returned; 12 against 13 end together and
        // return the -1 in bias.
        for (int bias = 0;;)
        {
            const auto c1 = s1.getAndAdvance();
            const auto c2 = s2.getAndAdvance();
            const bool digit1 = isDigit (c1), digit2 = isDigit (c2);

            if (! (digit1 || digit2)) return bias;
            if (! digit1)             return -1;
            if (! digit2)             return 1;

            if (c1 != c2 && bias == 0)
                bias = c1 < c2 ? -1 : 1;
        }
    }

    // Runs of digits of which one starts with a zero: digit by digit, like fractions.
    int compareDigitsFromLeft (Pointer s1, Pointer s2) noexcept
    {
        for (;;)
        {
            const auto c1 = s1.getAndAdvance();
            const auto c2 = s2.getAndAdvance();
            const bool digit1 = isDigit (c1), digit2 = isDigit (c2);

            if (! (digit1 || digit2)) return 0;
            if (! digit1)             return -1;
            if (! digit2)             return 1;
            if (c1 < c2)              return -1;
            if (c1 > c2)              return 1;
        }
    }

    int compareCharsIgnoringCase (Pointer s1, Pointer s2, int maxChars) noexcept
    {
        while (--maxChars >= 0)
        {
            const auto c1 = toUpper (s1.getAndAdvance());
            const auto c2 = toUpper (s2.getAndAdvance());

            if (c1 != c2)
                return c1 < c2 ? -1 : 1;

            // Both texts ended together, and going on would read past their terminators. When only
            // one ends, its 0 has already differed above.
            if (c1 == 0)
                break;
        }

        return 0;
    }
} // namespace

namespace AsciiText
{
    juce::String trim (const juce::String& text)
    {
        return trimWhere (text, isWhitespace);
    }

    juce::String trimWhere (const juce::String& text, Predicate isTrimmed)
    {
        const auto start = endOfWhitespace (text.getCharPointer(), isTrimmed);
        const auto end = trimmedEnd (start, start.findTerminatingNull(), isTrimmed);

        if (start == text.getCharPointer() && *end == 0)
            return text;

        return juce::String (start, end);
    }

    juce::String trimEnd (const juce::String& text)
    {
        const auto start = text.getCharPointer();
        const auto end = trimmedEnd (start, start.findTerminatingNull());
        return *end == 0 ? text : juce::String (start, end);
    }

    bool equalsIgnoreCase (const juce::String& a, juce::StringRef b)
    {
        return compareCharsIgnoringCase (a.getCharPointer(), b.text, std::numeric_limits<int>::max()) == 0;
    }

    bool startsWithIgnoreCase (const juce::String& text, juce::StringRef prefix)
    {
        // The prefix length bounds the comparison, so an empty prefix matches; a text shorter than
        // the prefix fails where its null meets a prefix character.
        return compareCharsIgnoringCase (text.getCharPointer(), prefix.text, (int) prefix.length()) == 0;
    }

    bool endsWithIgnoreCase (const juce::String& text, juce::StringRef suffix)
    {
        const auto textLength = text.length();
        const auto suffixLength = (int) suffix.length();

        // Keeps the offset below from going negative. Lengths and offset count characters, not
        // bytes: "Pad.VYR" against ".vyr" is compared from character 7 - 4 = 3.
        if (suffixLength > textLength)
            return false;

        return compareCharsIgnoringCase (text.getCharPointer() + (textLength - suffixLength), suffix.text, suffixLength) == 0;
    }

    juce::String toUpperCase (const juce::String& text)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            result += juce::String::charToString (toUpper (p.getAndAdvance()));

        return result;
    }

    bool containsIgnoreCase (const juce::StringArray& list, const juce::String& text)
    {
        for (const auto& entry : list)
            if (equalsIgnoreCase (entry, text))
                return true;

        return false;
    }

    // A result of 0 does not mean identical texts: leading white space and ASCII case are ignored,
    // so " Pad" and "PAD" tie.
    int compareNatural (const juce::String& a, const juce::String& b) noexcept
    {
        auto s1 = a.getCharPointer();
        auto s2 = b.getCharPointer();

        for (bool firstLoop = true;; firstLoop = false)
        {
            const bool hasSpace1 = isWhitespace (*s1);
            const bool hasSpace2 = isWhitespace (*s2);

            // After the start, white space in one text against none in the other: the
            // shorter word, or the one that ends, comes first.
            if (! firstLoop && (hasSpace1 != hasSpace2))
            {
                if (s1.isEmpty()) return -1;
                if (s2.isEmpty()) return 1;

                return hasSpace2 ? 1 : -1;
            }

            s1 = endOfWhitespace (s1);
            s2 = endOfWhitespace (s2);

            if (isDigit (*s1) && isDigit (*s2))
            {
                // A zero at the front of either run selects the fraction rule, so 05 comes before
                // 1, while 5 comes after it.
                const auto result = (*s1 == '0' || *s2 == '0') ? compareDigitsFromLeft (s1, s2)
                                                               : compareDigitsByValue (s1, s2);

                if (result != 0)
                    return result;
            }

            // The helpers above took copies of the pointers, so equal runs of digits are still
            // ahead and are consumed here, one character per pass.
            auto c1 = s1.getAndAdvance();
            auto c2 = s2.getAndAdvance();

            if (c1 != c2)
            {
                c1 = toUpper (c1);
                c2 = toUpper (c2);
            }

            if (c1 == c2)
            {
                if (c1 == 0)
                    return 0;

                continue;
            }

            const bool alphaNumeric1 = isLetterOrDigit (c1);
            const bool alphaNumeric2 = isLetterOrDigit (c2);

            // Decided before code points are compared, so '_' (95) sorts before 'A' (65). A text
            // that ends here also comes before a letter or digit, as its 0 is neither.
            if (alphaNumeric2 && ! alphaNumeric1) return -1;
            if (alphaNumeric1 && ! alphaNumeric2) return 1;

            return c1 < c2 ? -1 : 1;
        }
    }
} // namespace AsciiText
