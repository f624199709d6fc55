/*
 * Hands the locale tests a fixed table of preset paths, built afresh on each call. Many rows work
 * as neighbours: one holds a character that a locale may trim, fold or order differently, and
 * another holds the file or sort position it would then be confused with.
 */
#pragma once

// Preset files whose names a UTF-8 locale's C library reads differently from the "C"
// locale's: white space beyond ASCII, letters that fold onto ASCII ones, letters that
// count as letters only there. Paths relative to the preset root.
#include <juce_core/juce_core.h>

#include <vector>

namespace locale_names
{
    // Decodes the bytes explicitly as UTF-8, because juce::String's plain char constructor is
    // meant for ASCII text.
    inline juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    struct NameCase
    {
        // Ends in ".vyr"; the locale test cuts the last four characters to get the key, so
        // "User/x.vyr" gives "User/x".
        juce::String path;
        const char* why;
    };

    // Keep partners together: if U+3000 were trimmed, the second row's key would name the first
    // row's file, and only that file's presence exposes the mix-up.
    inline std::vector<NameCase> cases()
    {
        // Some literals are split because a hex escape takes in every hex digit that follows:
        // "\xbf" "er" joined would read the 'e' as part of the escape.
        return {
            { "User/Guitar.vyr", "the name the next one trims to in a UTF-8 locale" },
            { utf8 ("User/Guitar\xe3\x80\x80.vyr"), "a trailing ideographic space (U+3000)" },
            { utf8 ("\xe3\x80\x80Solo.vyr"), "a leading ideographic space on a bare key" },
            { "Solo.vyr", "the file that bare key trims to" },
            { utf8 ("U\xc5\xbf" "er/x.vyr"), "U+017F, which folds onto 'S' in a UTF-8 locale" },
            { "User/x.vyr", "the file the U+017F key folds onto" },
            { utf8 ("User/\xc4\xb1" "b.vyr"), "U+0131, which folds onto 'I'" },
            { "User/Ia.vyr", "sorts after U+0131 b only in \"C\"" },
            { utf8 ("User/\xc4\xb0" "b.vyr"), "U+0130, which lower-cases to 'i'" },
            { "User/Ha.vyr", "sorts after U+0130 b only in \"C\"" },
            { utf8 ("User/\xe2\x84\xaa" "b.vyr"), "the Kelvin sign U+212A, which lower-cases to 'k'" },
            { "User/Ea.vyr", "sorts after the Kelvin sign only in \"C\"" },
            { utf8 ("User/\xc3\x84" "b.vyr"), "upper-case A with diaeresis" },
            { utf8 ("User/\xc3\xa4" "a.vyr"), "lower-case a with diaeresis" },
            { utf8 ("User/\xc3\xa9" "1.vyr"), "e acute, a letter only in a UTF-8 locale" },
            { "User/F1.vyr", "sorts after e acute only in \"C\"" },
            { utf8 ("Factory/\xc3\x84" "b.vyr"), "a factory leaf name" },
            { utf8 ("\xc3\xa4" "b.vyr"), "a loose file its leaf shadows only where case folds beyond ASCII" },
            { "Factory/Ix.vyr", "a factory leaf name" },
            { utf8 ("\xc4\xb1" "x.vyr"), "a loose file that leaf shadows only where U+0131 folds onto 'I'" },
        };
    }
} // namespace locale_names
