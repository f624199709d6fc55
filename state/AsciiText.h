#pragma once

#include <juce_core/juce_core.h>

/*  Text rules for preset names, keys and paths that never look at the process's locale.

    juce::String's trim, its case-insensitive comparisons and compareNatural classify and
    fold characters with the C library (iswspace, towupper, towlower, iswalnum), which
    follow LC_CTYPE: in the "C" locale only ASCII is white space, a letter or a digit, and
    only ASCII letters have a case; in a UTF-8 locale (which hosts built on GTK set up)
    U+3000 is white space and U+017F folds onto 'S'. The same preset folder would then be
    read differently in two hosts. These functions always give what JUCE's gives in the
    "C" locale: white space is space, tab, LF, VT, FF and CR, and only 'a' to 'z' and
    'A' to 'Z' fold onto each other.
*/
namespace AsciiText
{
    /** Space, tab, LF, VT, FF or CR. */
    constexpr bool isWhitespace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    /** The text without ASCII white space at either end. */
    juce::String trim (const juce::String& text);

    /** The text without the characters for which isTrimmed holds at either end. */
    juce::String trimWhere (const juce::String& text, bool (*isTrimmed) (juce::juce_wchar) noexcept);

    /** The text without ASCII white space at its end. */
    juce::String trimEnd (const juce::String& text);

    /** Equal when ASCII letters are folded onto one case; other characters must match. */
    bool equalsIgnoreCase (const juce::String& a, juce::StringRef b);
    bool startsWithIgnoreCase (const juce::String& text, juce::StringRef prefix);
    bool endsWithIgnoreCase (const juce::String& text, juce::StringRef suffix);

    /** The text with 'a' to 'z' turned into 'A' to 'Z' and every other character kept. */
    juce::String toUpperCase (const juce::String& text);

    /** Whether any entry of list equals text by equalsIgnoreCase. */
    bool containsIgnoreCase (const juce::StringArray& list, const juce::String& text);

    /** juce::String::compareNatural (not case-sensitive) as it orders in the "C" locale:
        runs of white space compare as one, runs of digits by value, ASCII letters without
        case, letters and digits after every other character, and the rest by code point.
        Below 0 when a comes first. */
    int compareNatural (const juce::String& a, const juce::String& b) noexcept;
} // namespace AsciiText
