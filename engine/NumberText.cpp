/*
 * Converts doubles to text and back through std::to_chars and std::from_chars, which take no
 * notice of a locale. Writing picks a notation by magnitude, and reduceLength then trims the
 * zeros. Reading scans the characters into a Decimal, from which valueOf builds a short plain text
 * for the standard library to convert. parse and readLeading share that path: parse insists on the
 * whole text and a finite value, while readLeading takes what stands at the start.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace
{
    std::string toChars (double value, std::chars_format format, int precision)
    {
        // Room for every double in fixed notation: 309 integer digits, sign, point, decimals.
        char buffer[512];
        const auto r = std::to_chars (buffer, buffer + sizeof (buffer), value, format, precision);
        jassert (r.ec == std::errc());
        // On failure the buffer's content is unspecified, so the result is an empty text.
        return { buffer, r.ec == std::errc() ? r.ptr : buffer };
    }

    // Drops trailing zeros of the fraction (keeping one) and of the exponent the way JUCE's
    // own double-to-text of value trees does: "1.234500000000000e+07" -> "1.2345e7",
    // "100.0000000000000" -> "100.0". A faithful copy, so that the texts stay the same.
    std::string reduceLength (const std::string& input)
    {
        const char* const start = input.data();
        const char* const end = start + input.size();
        // Two ranges to cut out: trimStart to trimEnd in the mantissa, exponentTrimStart to
        // exponentTrimEnd in the exponent. Equal ends mean that there is nothing to cut.
        auto trimStart = end;
        auto trimEnd = trimStart;
        auto exponentTrimStart = end;
        auto exponentTrimEnd = exponentTrimStart;

        char currentChar = '\0';

        for (auto c = end - 1; c > start; --c)
        {
            currentChar = *c;

            // Only a zero that touches the run already trimmed extends it, so "1.050" loses its
            // last zero and keeps the one after the point.
            if (currentChar == '0' && c + 1 == trimStart)
            {
                --trimStart;
            }
            else if (currentChar == '.')
            {
                // The run has reached the point, so one zero is given back.
                if (trimStart == c + 1 && trimStart != end && *trimStart == '0')
                    ++trimStart;

                break;
            }
            else if (currentChar == 'e' || currentChar == 'E')
            {
                auto cNext = c + 1;

                if (cNext != end)
                {
                    // A minus stays and just the zeros after it go, while a plus is cut along with
                    // them: "e-07" becomes "e-7".
                    if (*cNext == '-')
                        ++cNext;

                    exponentTrimStart = cNext;

                    if (cNext != end && *cNext == '+')
                        ++cNext;

                    exponentTrimEnd = cNext;
                }

                while (cNext != end && *cNext++ == '0')
                    exponentTrimEnd = cNext;

                // An exponent of nothing but zeros goes together with its mark:
                // "0.000000000000000e+00" ends as "0.0".
                if (exponentTrimEnd == end)
                    exponentTrimStart = c;

                // Zeros at the end of the exponent, as in "e+10", have already moved trimStart.
                // Setting it back to the mark keeps them and starts a new run for the mantissa.
                trimStart = c;
                trimEnd = trimStart;
            }
        }

        // Without a point the trailing zeros belong to a whole number, so "100" comes back
        // unchanged.
        if ((trimStart != trimEnd && currentChar == '.') || exponentTrimStart != exponentTrimEnd)
        {
            const auto piece = [] (const char* from, const char* to) { return std::string (from, to); };

            if (trimStart == trimEnd)
                return piece (start, exponentTrimStart) + piece (exponentTrimEnd, end);

            if (exponentTrimStart == exponentTrimEnd)
                return piece (start, trimStart) + piece (trimEnd, end);

            if (trimEnd == exponentTrimStart)
                return piece (start, trimStart) + piece (exponentTrimEnd, end);

            return piece (start, trimStart) + piece (trimEnd, exponentTrimStart) + piece (exponentTrimEnd, end);
        }

        return input;
    }

    juce::String fromAscii (const std::string& text) { return juce::String (text.data(), text.size()); }

    //==============================================================================
    using Ptr = juce::String::CharPointerType;

    // ASCII digits only, which keeps the cast to char and the subtraction of '0' in the scanner
    // valid.
    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // A decimal number as 0.<digits> x 10^exponent, with at most 18 significant digits
    // kept: as many as JUCE's reader uses, so every text reads as the same double as before.
    struct Decimal
    {
        static constexpr int maxDigits = 18;

        bool negative = false;
        // Characters '0' to '9', not their numeric values, and without a terminator; numDigits
        // tells how many count.
        char digits[maxDigits] {};
        int numDigits = 0;
        // For 12.5 the digits are "125" and the exponent is 2.
        juce::int64 exponent = 0;
    };

    // Reads digits with at most one point, then an exponent when one with digits follows
    // (otherwise p stays at the exponent mark). False, with p unmoved, when the mantissa
    // has no digit.
    bool scanMantissaAndExponent (Ptr& p, Decimal& d)
    {
        const auto begin = p;
        juce::int64 integerDigits = 0, leadingZeros = 0;
        bool anyDigit = false, significant = false, pastPoint = false;

        for (;; ++p)
        {
            const auto c = *p;

            if (isDigit (c))
            {
                anyDigit = true;

                if (! pastPoint)
                    ++integerDigits;

                // Zeros before the first significant digit are counted on both sides of the point,
                // because each one lowers the exponent.
                if (! significant && c == '0')
                    ++leadingZeros;
                else
                {
                    significant = true;

                    // Digits past the limit are cut off, not rounded, but those before the point
                    // still count in integerDigits, so the magnitude holds.
                    if (d.numDigits < Decimal::maxDigits)
                        d.digits[d.numDigits++] = (char) c;
                }
            }
            else if (c == '.' && ! pastPoint)
            {
                pastPoint = true;
            }
            else
            {
                break;
            }
        }

        if (! anyDigit)
        {
            p = begin;
            return false;
        }

        // Saturates: beyond a few hundred the value is 0 or out of range anyway.
        juce::int64 exponent = 0;

        if (*p == 'e' || *p == 'E')
        {
            // q tries out the exponent while p waits at the mark. In "5em" no digit follows, so
            // parse rejects the text and readLeading returns 5.
            auto q = p + 1;
            bool negativeExponent = false;

            if (*q == '+' || *q == '-')
                negativeExponent = (q.getAndAdvance() == '-');

            if (isDigit (*q))
            {
                while (isDigit (*q))
                    exponent = juce::jmin ((juce::int64) 1000000, exponent * 10 + (q.getAndAdvance() - '0'));

                if (negativeExponent)
                    exponent = -exponent;

                p = q;
            }
        }

        // For "0.05" there is 1 integer digit and 2 leading zeros, so the exponent is -1 and the
        // value 0.5 x 10^-1.
        d.exponent = exponent + integerDigits - leadingZeros;
        return true;
    }

    // The value of a scanned number, with JUCE's limits: below 1e-309 it is zero, from
    // 1e309 on infinite.
    double valueOf (const Decimal& d, bool keepSignOfZero)
    {
        const auto sign = d.negative ? -1.0 : 1.0;

        // parse keeps the sign, so "-0" reads as -0.0; readLeading drops it.
        if (d.numDigits == 0)
            return keepSignOfZero ? sign * 0.0 : 0.0;

        if (d.exponent < std::numeric_limits<double>::min_exponent10 - 1)
            return sign * 0.0;

        if (d.exponent > std::numeric_limits<double>::max_exponent10 + 1)
            return sign * std::numeric_limits<double>::infinity();

        char text[Decimal::maxDigits + 16];
        std::memcpy (text, d.digits, (size_t) d.numDigits);
        auto* end = text + d.numDigits;
        *end++ = 'e';
        // The digits are written as a whole number, so the power drops by their count: "125" with
        // exponent 2 becomes "125e-1".
        end = std::to_chars (end, text + sizeof (text), (int) d.exponent - d.numDigits).ptr;

        double value = 0.0;
        const auto r = std::from_chars (text, end, value);

        // Out of range can only be an overflow here: the exponent check keeps results
        // above the smallest denormal.
        if (r.ec == std::errc::result_out_of_range)
            value = std::numeric_limits<double>::infinity();

        return sign * value;
    }
} // namespace

namespace NumberText
{
    juce::String fixed (double value, int decimals)
    {
        jassert (decimals > 0);
        // The limit of 100 decimals keeps the longest text at 411 characters, within the buffer of
        // toChars.
        return fromAscii (toChars (value, std::chars_format::fixed, juce::jlimit (1, 100, decimals)));
    }

    juce::String ofDouble (double value)
    {
        // This has to come first: NaN fails the magnitude comparisons below and would reach the
        // conversion to int, which is undefined for it.
        if (! std::isfinite (value))
            return fromAscii (toChars (value, std::chars_format::general, 6)); // "inf", "-nan"...

        const auto absValue = std::abs (value);

        // Zero takes this branch too and comes out as "0.0". What passes on is below a million, so
        // it fits the int conversion that follows.
        if (absValue >= 1.0e6 || absValue <= 1.0e-5)
            return fromAscii (reduceLength (toChars (value, std::chars_format::scientific, 15)));

        if ((double) (int) value == value)
            return fromAscii (toChars (value, std::chars_format::fixed, 1));

        // Each step gives 16 significant digits: 217.166 has 3 before the point and gets 13
        // decimals, while 0.05 starts at the second decimal and gets 17.
        const auto decimals = [absValue]
        {
            if (absValue < 1.0)
            {
                if (absValue >= 1.0e-3)
                {
                    if (absValue >= 1.0e-1) return 16;
                    if (absValue >= 1.0e-2) return 17;
                    return 18;
                }

                if (absValue >= 1.0e-4) return 19;
                return 20;
            }

            if (absValue < 1.0e3)
            {
                if (absValue < 1.0e1) return 15;
                if (absValue < 1.0e2) return 14;
                return 13;
            }

            if (absValue < 1.0e4) return 12;
            if (absValue < 1.0e5) return 11;
            return 10;
        }();

        return fromAscii (reduceLength (toChars (value, std::chars_format::fixed, decimals)));
    }

    juce::String ofVar (const juce::var& value)
    {
        return value.isDouble() ? ofDouble ((double) value) : value.toString();
    }

    std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& tree)
    {
        if (! tree.isValid())
            return {};

        auto xml = std::make_unique<juce::XmlElement> (tree.getType());

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            const auto& value = tree.getProperty (name);

            // The "base64:" prefix is how juce::ValueTree::fromXml recognises binary data and
            // decodes it again.
            if (auto* block = value.getBinaryData())
                xml->setAttribute ("base64:" + name.toString(), block->toBase64Encoding());
            else
                xml->setAttribute (name, ofVar (value));
        }

        // addChildElement takes ownership of the raw pointer, hence the release.
        for (const auto& child : tree)
            xml->addChildElement (createXml (child).release());

        return xml;
    }

    bool parse (const juce::String& text, double& result)
    {
        auto p = text.getCharPointer();
        Decimal d;

        if (*p == '+' || *p == '-')
            d.negative = (p.getAndAdvance() == '-');

        // Anything left after the number makes the text invalid, so "12 dB" fails here.
        if (! scanMantissaAndExponent (p, d) || ! p.isEmpty())
            return false;

        const auto value = valueOf (d, true);

        // A number too large for a double, such as "1e400", is refused, and result keeps its old
        // value as on every failure.
        if (! std::isfinite (value))
            return false;

        result = value;
        return true;
    }

    double readLeading (const juce::String& text)
    {
        auto p = text.getCharPointer();

        // Codes 9 to 13 are the tab, the line breaks and the other ASCII control spaces.
        while (*p == ' ' || (*p >= 9 && *p <= 13))
            ++p;

        Decimal d;

        if (*p == '+' || *p == '-')
            d.negative = (p.getAndAdvance() == '-');

        const auto lower = [] (juce::juce_wchar c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };

        // Each && stops at the first mismatch, so a text that ends early is not read past its
        // terminator. Only the first three letters are compared, and a sign before "nan" has no
        // effect.
        if (lower (p[0]) == 'n')
            return lower (p[1]) == 'a' && lower (p[2]) == 'n' ? std::numeric_limits<double>::quiet_NaN() : 0.0;

        if (lower (p[0]) == 'i')
            return lower (p[1]) == 'n' && lower (p[2]) == 'f'
                       ? (d.negative ? -1.0 : 1.0) * std::numeric_limits<double>::infinity()
                       : 0.0;

        if (! scanMantissaAndExponent (p, d))
            return 0.0;

        return valueOf (d, false);
    }

    double toDouble (const juce::var& value)
    {
        return value.isString() ? readLeading (value.toString()) : (double) value;
    }
} // namespace NumberText
