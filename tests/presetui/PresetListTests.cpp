// Preset keys, the scanned list and its order, the display text and the save name rules.
#include "presetui/LocaleSensitiveNames.h"
#include "presetui/PresetList.h"
#include "presetui/PresetMenu.h"
#include "state/PresetManager.h"
#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    class TempPresetRoot : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("presetroot");
            ASSERT_TRUE (root.createDirectory().wasOk());
        }

        void TearDown() override { root.deleteRecursively(); }

        void touch (const juce::String& relativePath)
        {
            auto f = root.getChildFile (relativePath);
            ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (f.replaceWithText ("<x/>"));
        }

        juce::StringArray keys() const
        {
            juce::StringArray result;
            for (const auto& e : scanPresetEntries (root))
                result.add (e.key);
            return result;
        }

        juce::File root;
    };
} // namespace

TEST (PresetKeys, SplitAndReadOnlyRules)
{
    struct Case
    {
        const char* key;
        bool splits;
        const char* folder;
        const char* name;
        bool readOnly;
    };

    const Case cases[] = {
        { "Factory/Default", true, "Factory", "Default", true },
        { "Factory/Sub/Crunch", true, "Factory", "Crunch", true },
        { "User/My Preset", true, "User", "My Preset", false },
        { "user/x", true, "user", "x", false },
        { "Users/x", true, "Users", "x", true },
        { "Other/x", true, "Other", "x", true },
        { "Loose", false, "", "", false },
        { "/Lead", false, "", "", true },
        { "User/", false, "", "", false },
        { "a/b/", false, "a", "", true },
    };

    for (const auto& c : cases)
    {
        juce::String folder, name;
        EXPECT_EQ (splitPresetKey (c.key, folder, name), c.splits) << c.key;
        EXPECT_EQ (folder, juce::String (c.folder)) << c.key;
        EXPECT_EQ (name, juce::String (c.name)) << c.key;
        EXPECT_EQ (isReadOnlyPresetKey (c.key), c.readOnly) << c.key;
    }

    // Backslashes count as separators for the read-only rule only, and white space around
    // a key is ignored.
    EXPECT_FALSE (isReadOnlyPresetKey ("User\\x"));
    EXPECT_TRUE (isReadOnlyPresetKey ("Factory\\x"));
    EXPECT_FALSE (isReadOnlyPresetKey ("  User/x  "));
    EXPECT_TRUE (isReadOnlyPresetKey ("  Factory/x"));
}

TEST (PresetKeys, DisplayText)
{
    EXPECT_EQ (presetDisplayText ("User/My Preset", true), " My Preset * ");
    EXPECT_EQ (presetDisplayText ("Factory/Crunch", false), " Crunch ");
    EXPECT_EQ (presetDisplayText ("", false), " Default ");
    EXPECT_EQ (presetDisplayText ("   ", true), " Default * ");
    EXPECT_EQ (presetDisplayText ("User/", false), " User/ ");
    EXPECT_EQ (presetDisplayText ("  Loose  ", false), " Loose ");
}

namespace
{
    // Every character half the font height wide; counts the width measurements made.
    struct CountingTypeface : juce::Typeface
    {
        CountingTypeface() : juce::Typeface ("Counting", "Regular") {}

        float getAscent() const override { return 0.8f; }
        float getDescent() const override { return 0.2f; }
        float getHeightToPointsFactor() const override { return 1.0f; }

        float getStringWidth (const juce::String& text) override
        {
            ++measurements;
            return 0.5f * (float) text.length();
        }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
        {
            float x = 0.0f;
            for (auto c : text)
            {
                glyphs.add ((int) c);
                xOffsets.add (x);
                x += 0.5f;
            }
            xOffsets.add (x);
        }

        bool getOutlineForGlyph (int, juce::Path&) override { return false; }

        int measurements = 0;
    };
} // namespace

TEST (PresetKeys, DisplayShorteningNeedsFewMeasurementsForAnyLength)
{
    // At 10 px height a character is 5 px wide: 200 px hold 40 characters.
    constexpr float width = 200.0f;
    constexpr int fittingChars = 40;

    struct Case
    {
        juce::String name;
        bool modified;
    };

    const auto letters = [] (int n) { return juce::String::repeatedString ("abcdefghij", n / 10 + 1).substring (0, n); };
    const Case cases[] = {
        { letters (10), false },   { letters (36), false }, { letters (36), true },
        { letters (1000), false }, { letters (4000), true }, { letters (20000), false },
        // The cut may fall on spaces, which go before the ellipsis.
        { juce::String::repeatedString ("ab    ", 300), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name.length()) + (c.modified ? " modified" : ""));
        juce::Typeface::Ptr face (new CountingTypeface());
        auto& counter = dynamic_cast<CountingTypeface&> (*face);
        const auto font = juce::Font (face).withHeight (10.0f);

        // The longest shortened text that fits, found by trying every length that can
        // (no kept part longer than 200 characters trims down to 40 here).
        const auto full = presetDisplayText ("User/" + c.name, c.modified);
        const juce::String ending = juce::String ("...") + (c.modified ? " * " : " ");
        auto expected = " " + ending;
        for (int kept = 1; kept < juce::jmin (c.name.length(), 200); ++kept)
        {
            const auto text = " " + c.name.substring (0, kept).trimEnd() + ending;
            if (text.length() <= fittingChars)
                expected = text;
        }
        if (full.length() <= fittingChars)
            expected = full;

        EXPECT_EQ (fitPresetDisplayText ("User/" + c.name, c.modified, font, width), expected);

        // One measurement of the whole text, then a search that halves what is left.
        const auto allowed = 2 + (int) std::ceil (std::log2 ((double) c.name.length()));
        EXPECT_LE (counter.measurements, allowed);
    }
}

TEST_F (TempPresetRoot, EmptyTreeHoldsOnlyTheDefaultEntry)
{
    const auto entries = scanPresetEntries (root);
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].key, "Factory/Default");
    EXPECT_EQ (entries[0].name, "Default");
    EXPECT_TRUE (entries[0].isReadOnly);

    // A root that is missing altogether gives the same list.
    const auto missing = scanPresetEntries (root.getChildFile ("nope"));
    ASSERT_EQ (missing.size(), 1u);
    EXPECT_EQ (missing[0].key, "Factory/Default");
}

TEST_F (TempPresetRoot, NaturalOrderAndAppendedDefault)
{
    for (auto* p : { "User/Take 10.vyr", "User/Take 9.vyr", "factory/b.vyr", "Factory/a.vyr", "Loose.vyr",
                     "Factory/Sub/Deep.vyr", "User/notes.txt", "User/.hidden.vyr" })
        touch (p);

    const auto entries = scanPresetEntries (root);
    juce::StringArray k;
    for (const auto& e : entries)
        k.add (e.key);

    EXPECT_EQ (k.joinIntoString ("|"),
               "Factory/a|factory/b|Factory/Sub/Deep|Loose|User/.hidden|User/Take 9|User/Take 10|Factory/Default");

    const auto find = [&] (const juce::String& key)
    {
        for (const auto& e : entries)
            if (e.key == key)
                return e;
        return PresetEntry {};
    };

    EXPECT_EQ (find ("Loose").name, "Loose");
    EXPECT_FALSE (find ("Loose").isReadOnly);
    EXPECT_EQ (find ("Factory/Sub/Deep").name, "Deep");
    EXPECT_TRUE (find ("Factory/Sub/Deep").isReadOnly);
    EXPECT_FALSE (find ("User/Take 9").isReadOnly);
}

TEST_F (TempPresetRoot, DefaultInOtherCaseCountsAsPresent)
{
    touch ("factory/default.vyr");
    touch ("User/Zed.vyr");

    EXPECT_EQ (keys().joinIntoString ("|"), "factory/default|User/Zed");
}

TEST_F (TempPresetRoot, ExtensionCutIsCaseSensitiveAndLinkCyclesEnd)
{
    touch ("User/a.vyr.vyr");
    touch ("User/b.VYR"); // not a preset on a case-sensitive file system

    // A link back to the root must not make the walk endless.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("User/loop"), false));

    // A name that itself ends in the extension keeps it in its key, which then names it.
    const auto k = keys();
    EXPECT_TRUE (k.contains ("User/a.vyr.vyr"));
    EXPECT_FALSE (k.contains ("User/a.vyr"));
    EXPECT_FALSE (k.contains ("User/b.VYR"));
    EXPECT_TRUE (k.contains ("Factory/Default"));
}

TEST_F (TempPresetRoot, EveryKeyNamesTheFileItWasMadeFromOrTheFileIsLeftOut)
{
    struct Case
    {
        juce::String path; // of the file, relative to the root
        juce::String key;  // empty: no key can name the file
    };

    const auto nfc = juce::String (juce::CharPointer_UTF8 ("Cr\xc3\xa8me"));
    const auto nfd = juce::String (juce::CharPointer_UTF8 ("Cre\xcc\x80me"));

    const Case cases[] = {
        { "Factory/Bass Grind.vyr", "Factory/Bass Grind" },
        { "factory/default.vyr", "factory/default" },
        { "Users/x.vyr", "Users/x" },
        { "User/Sub/Deep.vyr", "User/Sub/Deep" },
        { "Loose.vyr", "Loose" },
        { "User/x.vyr", "User/x" },
        { "User/x.vyr.vyr", "User/x.vyr.vyr" },
        { "User/y.VYR.vyr", "User/y.VYR.vyr" },
        { "z.vyr.vyr", "z.vyr.vyr" },
        { "x.vyr.vyr", "" },        // the bare key names User/x.vyr.vyr
        { "User/Lead.vyr", "User/Lead" },
        { "User/lead.vyr", "User/lead" },
        { "User/Lead .vyr", "" },   // keys are trimmed
        { "User/ Pad.vyr", "User/ Pad" },
        { " Pad.vyr", "" },
        { "User/Foo.vyr", "User/Foo" },
        { "user/Foo.vyr", "" },     // the User folder of a key ignores case
        { "USER/Bar.vyr", "" },
        { "User/a\\b.vyr", "" },    // a backslash in a key is a separator
        { "Lead.vyr", "" },         // the bare key "Lead" names User/Lead.vyr
        { "Solo.vyr", "Solo" },
        { "User/" + nfc + ".vyr", "User/" + nfc },
        { "User/" + nfd + ".vyr", "User/" + nfd },
    };

    for (const auto& c : cases)
        touch (c.path);

    juce::StringArray expectedKeys;

    for (const auto& c : cases)
    {
        const auto file = root.getChildFile (c.path);
        EXPECT_EQ (presetKeyForFile (root, file), c.key) << c.path;

        if (c.key.isEmpty())
            continue;

        expectedKeys.add (c.key);
        EXPECT_EQ (presetFileForKeyBelow (root, c.key), file) << c.path;
        // The key a load stores names the same file again.
        EXPECT_EQ (presetFileForKeyBelow (root, resolvePresetKeyBelow (root, c.key)), file) << c.path;
        EXPECT_TRUE (PresetKeyMatch (root, c.key).matches (resolvePresetKeyBelow (root, c.key))) << c.path;
    }

    // The list is exactly the files a key can name ('factory/default' counts as the default).
    auto listed = keys();
    listed.sort (false);
    expectedKeys.sort (false);
    EXPECT_EQ (listed.joinIntoString (" | "), expectedKeys.joinIntoString (" | "));
}

TEST_F (TempPresetRoot, KeysMatchWhenTheyNameOneFile)
{
    touch ("User/B.vyr");
    touch ("User/Lead.vyr");
    touch ("Solo.vyr");

    struct Case
    {
        const char* a;
        const char* b;
        bool same;
    };

    const Case cases[] = {
        { "User/B", "user\\B", true },
        { "User/B", " USER/B.vyr ", true },
        { "User/B", "User//B", true },
        { "User/B", "User/b", false },          // names keep their case
        { "Factory/x", "factory/x", false },    // so do folders other than User
        { "Lead", "User/Lead", true },          // a bare name found in the User folder
        { "Solo", "User/Solo", false },         // one that is not there lies in the root
        { "User/x.vyr", "User/x", true },       // one extension is dropped from a key
        { "User/x.vyr.vyr", "User/x", false },
        { "User/", "User/", false },            // no file: nothing matches
        { "", "", false },
        { "../x", "../x", false },
    };

    std::vector<PresetEntry> list { { "Factory/Default" }, { "User/Lead" }, { "User/B" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PresetKeyMatch (root, c.a).matches (c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ (PresetKeyMatch (root, c.b).matches (c.a), c.same) << c.b << " / " << c.a;
    }

    EXPECT_EQ (PresetKeyMatch (root, "user\\B").indexIn (list), 2);
    EXPECT_EQ (PresetKeyMatch (root, "Lead").indexIn (list), 1);
    EXPECT_EQ (PresetKeyMatch (root, "User/lead").indexIn (list), -1);
}

TEST (PresetNameRules, Sanitise)
{
    struct Case
    {
        juce::String typed;
        std::optional<juce::String> expected; // nothing: refused
    };

    const Case cases[] = {
        { "  My:Preset?.VYR ", "My Preset" },
        { "a/b", "a b" },
        { "a\\b|c", "a b c" },
        { "Take 2.", "Take 2" },
        { "Take 2 . .", "Take 2" },
        { "quote\"d<x>*", "quote d x" },
        { juce::String ("tab\there\nline"), "tab here line" },
        { "...", std::nullopt },
        { ".", std::nullopt },
        { "..", std::nullopt },
        { "    ", std::nullopt },
        { "", std::nullopt },
        { ".vyr", std::nullopt },
        { "???", std::nullopt },
        // An extension that cleaning leaves at the end goes too.
        { "x.vyr.vyr", "x" },
        { "x.VYR.Vyr", "x" },
        { "x.vyr?.vyr", "x" },
        { "x.vyr .vyr", "x" },
        { ".vyr.vyr", std::nullopt },
        { "x.vyrx", "x.vyrx" },
        // DEL, the C1 controls and the bidirectional embedding, override and isolate
        // characters are treated like the controls below 0x20.
        { "Dry" + juce::String::charToString (0x7f) + "Room", "Dry Room" },
        { "a" + juce::String::charToString (0x85) + "b" + juce::String::charToString (0x9f), "a b" },
        { "Lead" + juce::String::charToString (0x202e) + "gnp.exe", "Lead gnp.exe" },
        { juce::String::charToString (0x202a) + "x" + juce::String::charToString (0x202c), "x" },
        { "a" + juce::String::charToString (0x2066) + "b" + juce::String::charToString (0x2069), "a b" },
        { juce::String::charToString (0x2067) + juce::String::charToString (0x2068), std::nullopt },
        // Characters around them are kept.
        { "a" + juce::String::charToString (0xa0) + "b" + juce::String::charToString (0x2065), 
          "a" + juce::String::charToString (0xa0) + "b" + juce::String::charToString (0x2065) },
        // Unicode's breaking spaces go from the ends like ASCII spaces, also between the
        // dots that go; no-break spaces stay.
        { "Guitar" + juce::String::charToString (0x3000), "Guitar" },
        { juce::String::charToString (0x2003) + "Take 2." + juce::String::charToString (0x3000), "Take 2" },
        { "x." + juce::String::charToString (0x205f) + ".", "x" },
        { "Pad" + juce::String::charToString (0x2028) + ".VYR", "Pad" },
        { "Pad" + juce::String::charToString (0xa0), "Pad" + juce::String::charToString (0xa0) },
        { juce::String::charToString (0x1680) + juce::String::charToString (0x3000), std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto result = sanitisePresetName (c.typed);

        if (! c.expected.has_value())
            EXPECT_FALSE (result.has_value()) << c.typed;
        else
            EXPECT_EQ (result.value_or ("<refused>"), *c.expected) << c.typed;
    }

    // The 64-character cut, and what it leaves at the end.
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("a", 70)).value_or (""),
               juce::String::repeatedString ("a", 64));
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("b", 62) + "  c").value_or (""),
               juce::String::repeatedString ("b", 62) + " c");
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("b", 63) + " cc").value_or (""),
               juce::String::repeatedString ("b", 63));
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("d", 62) + "..e").value_or (""),
               juce::String::repeatedString ("d", 62));

    // Non-ASCII names are kept as typed; the cut counts characters, not bytes.
    EXPECT_EQ (sanitisePresetName (juce::String (juce::CharPointer_UTF8 ("Cr\xc3\xa8me"))).value_or (""),
               juce::String (juce::CharPointer_UTF8 ("Cr\xc3\xa8me")));
    const auto accented = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 70);
    EXPECT_EQ (sanitisePresetName (accented).value_or ("").length(), 64);

    // Every file name a save writes stays within 255 bytes, the temporary file beside the
    // preset included: long names of multi-byte characters are cut at a character
    // boundary by their UTF-8 length.
    struct Wide
    {
        const char* utf8Char;
        int charBytes;
    };

    for (const auto& w : { Wide { "\xf0\x9f\x8e\xb8", 4 }, Wide { "\xe2\x82\xac", 3 } })
    {
        const auto c = juce::String (juce::CharPointer_UTF8 (w.utf8Char));
        const auto name = sanitisePresetName (juce::String::repeatedString (c, 64)).value_or ("");
        EXPECT_EQ (name, juce::String::repeatedString (c, name.length()));
        EXPECT_EQ (name.length(), juce::jmin (64, maxPresetNameBytes / w.charBytes)) << w.charBytes;

        const auto temporary = temporaryFileForAtomicWrite (juce::File ("/x").getChildFile (name + ".vyr"));
        EXPECT_LE ((int) temporary.getFileName().getNumBytesAsUTF8(), 255) << w.charBytes;
    }
}

TEST (PresetKeys, OneNormalisationForEveryUser)
{
    struct Case
    {
        const char* key;
        const char* normalised;
        bool readOnly;
        const char* shown;
    };

    const Case cases[] = {
        { "User/x", "User/x", false, " x " },
        { "user/x", "User/x", false, " x " },
        { "User\\x", "User/x", false, " x " },
        { "uSeR\\Sub\\y.vyr", "User/Sub/y", false, " y " },
        { " User//x.VYR ", "User/x", false, " x " },
        { "Users/x", "Users/x", true, " x " },
        { "Factory\\Default", "Factory/Default", true, " Default " },
        { "factory/x", "factory/x", true, " x " },
        { "Loose", "Loose", false, " Loose " },
        { "User/", "User/", false, " User/ " },
        { "/User/x", "/User/x", true, " /User/x " },
        { "User/../Factory/Default", "User/../Factory/Default", false, " Default " },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (normalisePresetKey (c.key), juce::String (c.normalised)) << c.key;
        EXPECT_EQ (isReadOnlyPresetKey (c.key), c.readOnly) << c.key;
        EXPECT_EQ (presetDisplayText (c.key, false), juce::String (c.shown)) << c.key;
    }
}

TEST (PresetMenuOrder, FolderAndEntryOrderings)
{
    juce::StringArray folders { "user", "Bank 10", "Artist", "Bank 2" };
    std::sort (folders.begin(), folders.end(), comparePresetFolderNames);
    EXPECT_EQ (folders.joinIntoString ("|"), "Artist|Bank 2|Bank 10|user");

    std::vector<PresetEntry> factory { { "Factory/Bass Grind", "Bass Grind" },
                                       { "Factory/all at eleven", "all at eleven" },
                                       { "Factory/Default", "Default" } };
    std::sort (factory.begin(), factory.end(),
               [] (const PresetEntry& a, const PresetEntry& b) { return comparePresetFolderEntries (true, a, b); });
    EXPECT_EQ (factory[0].name, "Default");
    EXPECT_EQ (factory[1].name, "all at eleven");
    EXPECT_EQ (factory[2].name, "Bass Grind");

    // Outside the factory folder the default gets no special place.
    std::sort (factory.begin(), factory.end(),
               [] (const PresetEntry& a, const PresetEntry& b) { return comparePresetFolderEntries (false, a, b); });
    EXPECT_EQ (factory[0].name, "all at eleven");

    EXPECT_TRUE (comparePresetEntriesLowerKey ({ "take 9" }, { "Take 10" }));

    const juce::StringArray leaves { "Default", "Crunch" };
    EXPECT_TRUE (isShadowedByLeafName (leaves, "default"));
    EXPECT_TRUE (isShadowedByLeafName (leaves, "x/CRUNCH"));
    EXPECT_FALSE (isShadowedByLeafName (leaves, "Loose"));
    EXPECT_FALSE (isShadowedByLeafName (leaves, "Default/"));
}

TEST_F (TempPresetRoot, TheSameFolderListsAndOrdersAlikeInEveryLocale)
{
    const auto cases = locale_names::cases();

    for (const auto& c : cases)
        touch (c.path);

    // The order the Standalone gives: JUCE's natural comparison in the "C" locale.
    juce::StringArray expectedKeys;
    {
        MIRELLUX_ENTER_TEXT_LOCALE (classic, testing_support::textLocales[0]);

        for (const auto& c : cases)
            expectedKeys.add (c.path.dropLastCharacters (4));

        std::sort (expectedKeys.begin(), expectedKeys.end(),
                   [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b) < 0; });
        expectedKeys.add ("Factory/Default");
    }

    juce::String classicRows;

    for (const auto& locale : testing_support::textLocales)
    {
        SCOPED_TRACE (locale.describe());
        MIRELLUX_ENTER_TEXT_LOCALE (entered, locale);

        const auto entries = scanPresetEntries (root);
        EXPECT_EQ (keys().joinIntoString (" | "), expectedKeys.joinIntoString (" | "));

        // Each entry names its own file, and the key a load stores finds the entry again.
        for (size_t i = 0; i + 1 < entries.size(); ++i)
        {
            const auto& key = entries[i].key;
            const auto file = root.getChildFile (key + ".vyr");
            EXPECT_EQ (presetKeyForFile (root, file), key);
            EXPECT_EQ (presetFileForKeyBelow (root, key), file) << key;
            EXPECT_EQ (presetFileForKeyBelow (root, resolvePresetKeyBelow (root, key)), file) << key;
            EXPECT_EQ (PresetKeyMatch (root, key).indexIn (entries), (int) i) << key;
            EXPECT_EQ (entries[i].isReadOnly, ! key.startsWith ("User/") && key.containsChar ('/')) << key;
        }

        // The menu: the same folders, entries, order, header labels and shadowed loose files.
        juce::StringArray rows;
        for (const auto& r : buildPresetMenuRows (entries, PresetKeyMatch (root, locale_names::utf8 ("User/Guitar\xe3\x80\x80"))))
            rows.add (juce::String (r.kind) + (r.isCurrent ? "*" : "") + ":" + r.label + "=" + r.key);

        if (classicRows.isEmpty())
            classicRows = rows.joinIntoString (" | ");
        else
            EXPECT_EQ (rows.joinIntoString (" | "), classicRows);
    }

    // Folder headers upper-case ASCII letters only, as in "C".
    EXPECT_TRUE (classicRows.contains (locale_names::utf8 ("0:U\xc5\xbf" "ER=U\xc5\xbf" "er |"))) << classicRows;

    // In "C" a loose file is hidden only by a factory leaf of the same ASCII letters.
    EXPECT_TRUE (classicRows.contains (locale_names::utf8 (":\xc3\xa4" "b=\xc3\xa4" "b |"))) << classicRows;
    EXPECT_TRUE (classicRows.contains (locale_names::utf8 (":\xc4\xb1" "x=\xc4\xb1" "x |"))) << classicRows;
    EXPECT_TRUE (classicRows.contains (locale_names::utf8 ("1*:Guitar\xe3\x80\x80=User/Guitar\xe3\x80\x80 |"))) << classicRows;
}
