// Damaged XML where JUCE's parser and our shape check could disagree on where a comment
// ends, or that the parser or the value tree would read at a cost out of all proportion,
// fed through each reader that takes outside XML: the host state, a preset file on disk
// and a slot state pasted from the state clipboard in the window.
#include "CommaLocale.h"
#include "StateTestSupport.h"
#include "TestHelpers.h"

#include "editor/EditorTestSupport.h"
#include "presetui/PresetActions.h"
#include "presetui/StateClipboard.h"
#include "state/AppFolders.h"
#include "state/PresetTestSupport.h"

#include <functional>
#include <memory>
#include <string>

using namespace StateTestSupport;
using testing_support::finishesInTime;

namespace
{
    // A processor that may still be in use by a hung reader is never destroyed.
    struct ProcessorHolder
    {
        ~ProcessorHolder()
        {
            if (hung)
                (void) p.release();
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> p = std::make_unique<DrovasMirelluxAudioProcessor>();
        bool hung = false;
    };

    juce::String withAttributes (const juce::String& attributes)
    {
        return attributes.isEmpty() ? juce::String() : " " + attributes;
    }

    // The root tag of a document (with children) given more attributes, and content after it.
    juce::String insertedAtRootTag (const juce::String& document, const juce::String& root,
                                    const juce::String& attributes, const juce::String& content)
    {
        const auto start = document.indexOf ("<" + root);
        const auto endOfTag = document.indexOfChar (start, '>');
        return document.substring (0, endOfTag) + withAttributes (attributes) + ">" + content
               + document.substring (endOfTag + 1);
    }

    const juce::String driveAt7 = "<PARAM id=\"ts9DriveKnob\" value=\"7.0\"/>";

    // A preset that sets Drive to 7, with the attributes on its root and the content put in
    // front of its parameter.
    juce::String presetWith (const juce::String& content, const juce::String& rootAttributes = {})
    {
        return "<MIRELLUXParamsV3_RESET filterOffSentinelsVersion=\"1\"" + withAttributes (rootAttributes) + ">"
               + content + driveAt7 + "</MIRELLUXParamsV3_RESET>";
    }

    // A host state whose slot A, the live one, holds the given text in place of its
    // snapshot, restored over Drive 3: slot A reads, or is rebuilt from B (Drive 5).
    void restoreWithLiveSlotText (DrovasMirelluxAudioProcessor& p, const juce::String& slotText)
    {
        setReal (p, "ts9DriveKnob", 5.0f);
        fillInactiveSlot (p);
        auto doc = stateXml (saveState (p));
        doc->setAttribute ("isStateA", "1");
        auto* slot = doc->getChildByName ("STATE_A");
        ASSERT_NE (slot, nullptr);
        slot->deleteAllChildElements();
        slot->addTextElement (slotText);
        setReal (p, "ts9DriveKnob", 3.0f);
        loadState (p, encode (*doc));
    }


    // A parameter element with this many attributes in all.
    juce::String parameterWithAttributes (int count)
    {
        juce::String text ("<PARAM id=\"ts9BiteKnob\" value=\"3.0\"");
        for (int i = 2; i < count; ++i)
            text << " a" << i << "=\"x\"";
        return text + "/>";
    }

    // Bytes as they stand: juce::String keeps what it is made from with a length.
    juce::String raw (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); }

    std::string repeated (const std::string& text, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    }

    // JUCE's decoder reads an overlong sequence as the ASCII character it encodes, where
    // the shape check sees a byte above 0x7F.
    const std::string overlongLess ("\xc0\xbc"), overlongGreater ("\xc0\xbe"), overlongQuestion ("\xc0\xbf"),
        overlongAmpersand ("\xc0\xa6"), overlongSlash ("\xc0\xaf");

    // The text followed by a space for each continuation byte in it, as a hostile document
    // pads itself: a scan that ended where the characters' shortest forms end would still
    // reach the root's end tag.
    juce::String padded (const juce::String& text)
    {
        int continuationBytes = 0;
        for (const auto* b = text.toRawUTF8(); *b != 0; ++b)
            if ((*b & 0xc0) == 0x80)
                ++continuationBytes;
        return text + juce::String::repeatedString (" ", continuationBytes);
    }

    // A Bite parameter whose unknown attribute holds the text (the readers drop the attribute).
    juce::String biteWithNote (const std::string& note)
    {
        return raw ("<PARAM id=\"ts9BiteKnob\" value=\"3.0\" note=\"" + note + "\"/>");
    }

    // 300 more parameters of 60 attributes each, in markup the shape check cannot see.
    juce::String smuggledParameters()
    {
        std::string parameter = overlongLess + "PARAM id=\"ts9ToneKnob\" value=\"3.0\"";
        for (int i = 2; i < 60; ++i)
            parameter += " a" + std::to_string (i) + "=\"x\"";
        return raw (repeated (parameter + "/" + overlongGreater, 300));
    }

    juce::String references (const juce::String& reference, int count)
    {
        return "note=\"" + juce::String::repeatedString (reference, count) + "\"";
    }

    struct Case
    {
        juce::String name;
        juce::String content; // element content of the preset and of the host state
        bool loads;
        juce::String rootAttributes = {}; // more attributes on the root of both
    };

    // "<!-->" opens a comment for the parser that ends at the next "-->", not at its own
    // '>'. A processing instruction followed by text inside an element makes the parser
    // loop for ever.
    const Case cases[] = {
        { "reduced: comment ends inside CDATA, then an instruction and text",
          "<!--><![CDATA[--><?x?>1]]>", false },
        { "three dashes", "<!---><![CDATA[--><?x?>1]]>", false },
        { "instruction then text after a plain comment", "<!-- note --><?x?>1", false },
        { "instruction, comment, then text", "<?x?><!-- note -->1", false },
        { "instruction before an element (refused as before)",
          "<?x?><PARAM id=\"ts9ToneKnob\" value=\"3.0\"/>", false },
        { "comment that loads", "<!-- hand note -->", true },
        { "two comments and line ends", "\r\n  <!-- a -->\r\n  <!-- b -->\r\n  ", true },
        { "empty comment", "<!---->", true },
        { "comment holding a parameter", "<!-- <PARAM id=\"ts9ToneKnob\" value=\"3.0\"/> -->", true },
        { "<!--> running to a later end", "<!--> <PARAM id=\"ts9ToneKnob\" value=\"3.0\"/> -->", true },
        { "instruction inside a comment opened by <!-->", "<!--> <?x?> -->", true },
        { "CDATA-like text inside a comment", "<!-- <![CDATA[ -->", true },
        // A value tree decodes an attribute named base64:... as binary data, its buffer
        // sized from the text: "-1." asks for SIZE_MAX bytes.
        { "binary attribute on the root", "", false, "base64:x=\"-1.\"" },
        { "binary attribute on a parameter",
          "<PARAM id=\"ts9ToneKnob\" value=\"3.0\" base64:y=\"400000000.\"/>", false },
        { "the prefix in capitals is a plain attribute", "", true, "BASE64:x=\"-1.\"" },
        // The parser reads references in an attribute in quadratic time.
        { "16384 references in one attribute", "", true, references ("&lt;", 16384) },
        { "16385 references in one attribute", "", false, references ("&lt;", 16385) },
        // The value tree and the parser's name pool take quadratic time in the number of
        // attributes and elements.
        { "64 attributes on an element", parameterWithAttributes (maxAttributesPerElement), true },
        { "65 attributes on an element", parameterWithAttributes (maxAttributesPerElement + 1), false },
        { "120 repeated parameters", juce::String::repeatedString (driveAt7, 120), true },
        { "130 repeated parameters", juce::String::repeatedString (driveAt7, 130), false },
        // Each CDATA section is a text node, even an empty one (a parameter tree refuses any
        // text node, the host state's root does not).
        { "130 empty CDATA sections", juce::String::repeatedString ("<![CDATA[]]>", 130), false },
        // A reference to U+10FFFF grows the value the parser copies by four bytes.
        { "11000 references to U+10FFFF in one attribute", "", true, references ("&#1114111;", 11000) },
        { "16384 references to U+10FFFF in one attribute", "", false, references ("&#1114111;", 16384) },
        // Markup in overlong bytes: an instruction before text inside the root (the parser
        // loops for ever on it), in two, three and four bytes.
        { "instruction opened by an overlong '<'", raw (overlongLess + "?x?>1"), false },
        { "instruction opened by a three-byte '<'", raw ("\xe0\x80\xbc?x?>1"), false },
        { "instruction opened by a four-byte '<'", raw ("\xf0\x80\x80\xbc?x?>1"), false },
        { "parameters in overlong markup", smuggledParameters(), false },
        { "tag closed by an overlong '/>'", raw ("<PARAM id=\"ts9BiteKnob\" value=\"3.0\"" + overlongSlash + overlongGreater), false },
        { "overlong '&' in a value", biteWithNote (overlongAmpersand + "lt;"), false },
        { "overlong '/' in a value", biteWithNote ("a" + overlongSlash + "b"), false },
        { "overlong '<' in a value", biteWithNote (overlongLess), false },
        { "overlong '>' in a value", biteWithNote (overlongGreater), false },
        { "overlong '?' in a value", biteWithNote (overlongQuestion), false },
        { "overlong '&' in text", raw (overlongAmpersand + "amp;"), false },
        { "overlong e-acute in a value", biteWithNote ("\xe0\x83\xa9"), false },
        // The same characters in their shortest forms.
        { "the shortest forms in a value", biteWithNote ("/?&lt;&gt;&amp;\xc3\xa9\xf4\x8f\xbf\xbf"), true },
        { "the shortest forms in a comment", raw ("<!-- < > ? & / \xc3\xa9 -->"), true },
    };
} // namespace

TEST (DamagedXmlReaders, HostStateReturnsAndLoadsOnlyWhatTheParserReadsSafely)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHolder holder;
        auto& p = *holder.p;

        setReal (p, "ts9DriveKnob", 7.0f);
        const auto savedText = stateXml (saveState (p))->toString();
        setReal (p, "ts9DriveKnob", 5.0f);

        // The content inside the host state document itself.
        const auto outer = wrapped (padded (insertedAtRootTag (savedText, "MIRELLUXStateV3_RESET", c.rootAttributes, c.content)));
        holder.hung = ! finishesInTime ([&p, outer] { loadState (p, outer); });
        ASSERT_FALSE (holder.hung) << "setStateInformation never returned";
        EXPECT_EQ (getReal (p, "ts9DriveKnob"), c.loads ? 7.0f : 5.0f);

        // And inside the slot snapshot the document carries.
        setReal (p, "ts9DriveKnob", 5.0f);
        fillInactiveSlot (p);
        auto doc = stateXml (saveState (p));
        auto* slot = doc->getChildByName ("STATE_A");
        ASSERT_NE (slot, nullptr);
        slot->deleteAllChildElements();
        slot->addTextElement (wrapped (padded (presetWith (c.content, c.rootAttributes))).toBase64Encoding());
        const auto inner = encode (*doc);
        setReal (p, "ts9DriveKnob", 3.0f);

        holder.hung = ! finishesInTime ([&p, inner] { loadState (p, inner); });
        ASSERT_FALSE (holder.hung) << "setStateInformation never returned";
        // A refused slot is rebuilt from the other one, which holds Drive 5.
        EXPECT_EQ (getReal (p, "ts9DriveKnob"), c.loads ? 7.0f : 5.0f);
    }
}

TEST (DamagedXmlReaders, WholeDocumentsInOverlongMarkupAreRefusedQuicklyByEveryReader)
{
    // Each document, with the root tag it is tried under, as a host state and as a preset file.
    struct DocumentCase
    {
        const char* name;
        std::function<std::string (const std::string& root)> text;
    };

    const DocumentCase documents[] = {
        // The parser loops for ever on it.
        { "an instruction and text inside the root",
          [] (const std::string& root) { return "<" + root + ">" + overlongLess + "?x?>1</" + root + ">"; } },
        // The parser recurses once per level: the stack overflows.
        { "elements nested 30000 deep",
          [] (const std::string& root)
          { return "<" + root + ">" + repeated (overlongLess + "a" + overlongGreater, 30000) + "</" + root + ">"; } },
        // The prolog's instruction ends, for the parser, at an overlong "?>", and a DOCTYPE
        // follows whose entity the root's attribute references 4000 times: 200 MB. The
        // shape check takes the DOCTYPE for the instruction and the root start tag
        // inside it for the root.
        { "a DOCTYPE behind an overlong '?>'",
          [] (const std::string& root)
          {
              return "<?x " + overlongQuestion + overlongGreater + "<!DOCTYPE d [<!ENTITY e \""
                     + std::string (50000, 'A') + "\"><?p?><" + root + " x=\"1\">]><" + root + " n=\""
                     + repeated (overlongAmpersand + "e;", 4000) + "\"/></" + root + ">";
          } },
    };

    ProcessorHolder holder;
    auto& p = *holder.p;
    const auto folder = vyrDSP::paths::presetRoot ("MIRELLUX").getChildFile ("User");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.name);

        for (auto* root : { "MIRELLUXStateV3_RESET", "MIRELLUXParamsV3_RESET" })
        {
            const auto text = padded (raw (d.text (root)));
            auto parsed = std::make_shared<bool> (true);
            holder.hung = ! finishesInTime ([text, parsed] { *parsed = parseExternalXml (text) != nullptr; });
            ASSERT_FALSE (holder.hung) << "the reader never returned";
            EXPECT_FALSE (*parsed) << root;
        }

        setReal (p, "ts9DriveKnob", 5.0f);
        const auto state = wrapped (padded (raw (d.text ("MIRELLUXStateV3_RESET"))));
        holder.hung = ! finishesInTime ([&p, state] { loadState (p, state); });
        ASSERT_FALSE (holder.hung) << "setStateInformation never returned";
        EXPECT_EQ (getReal (p, "ts9DriveKnob"), 5.0f);

        const auto file = folder.getChildFile ("Overlong.vyr");
        preset_test::writeBytes (file, padded (raw (d.text ("MIRELLUXParamsV3_RESET"))));
        auto tree = std::make_shared<juce::ValueTree>();
        holder.hung = ! finishesInTime ([&p, file, tree] { *tree = readPresetTreeForLoad (file, p.apvts); });
        ASSERT_FALSE (holder.hung) << "reading the preset file never returned";
        EXPECT_FALSE (tree->isValid());
    }
}

TEST (DamagedXmlReaders, PresetFileReturnsAndLoadsOnlyWhatTheParserReadsSafely)
{
    ProcessorHolder holder;
    auto& p = *holder.p;
    const auto folder = vyrDSP::paths::presetRoot ("MIRELLUX").getChildFile ("User");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("Damaged " + juce::String (++index) + ".vyr");
        ASSERT_TRUE (file.replaceWithText (padded (presetWith (c.content, c.rootAttributes))));

        auto tree = std::make_shared<juce::ValueTree>();
        holder.hung = ! finishesInTime ([&p, file, tree] { *tree = readPresetTreeForLoad (file, p.apvts); });
        ASSERT_FALSE (holder.hung) << "reading the preset file never returned";

        EXPECT_EQ (tree->isValid(), c.loads);

        if (c.loads)
        {
            EXPECT_EQ (valueIn (*tree, "ts9DriveKnob"), 7.0);
            EXPECT_NE (valueIn (*tree, "ts9ToneKnob"), 3.0) << "a commented-out parameter was read";
        }
    }
}

TEST (DamagedXmlReaders, PastedSlotStateReturnsAndIsTakenOnlyWhenSafe)
{
    // The state clipboard holds the damaged slot state; the user right-clicks B and
    // chooses Paste state. Opening the menu checks the state, the paste sets it. Both run
    // on the message thread, so a hang there ends the run with the guard's message.
    auto p = editor_testing::makeProcessor();
    {
        editor_testing::OpenWindow w (*p);

        int index = 0;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Each case's own key tells whether its paste, not an earlier one, set the slot.
            StateClipboard::Contents clip;
            clip.state = wrapped (padded (presetWith (c.content, c.rootAttributes)));
            clip.presetKey = "User/Pasted " + juce::String (++index);
            StateClipboard::getInstance().write (clip);
            const auto before = slotOf (*p, 1);
            const auto keyBefore = p->copySlotPresetKeys()[1];

            testing_support::HangGuard guard (juce::String ("pasting \"" + juce::String (c.name) + "\"").toStdString());
            auto* menu = w.openStateMenu (1);
            ASSERT_NE (menu, nullptr);
            EXPECT_EQ (menu->pasteStateButton.isEnabled(), c.loads);

            if (menu->pasteStateButton.isEnabled())
            {
                w.choose (menu->pasteStateButton);
            }
            else
            {
                // A refused state: the click on its row changes nothing.
                w.click (menu->pasteStateButton);
                testing_support::pumpMessages (50);
                w.editor->dismissStateContextMenu();
                testing_support::pumpUntil ([&] { return w.editor->stateMenuCallout == nullptr; }, 2000);
            }

            if (c.loads)
            {
                EXPECT_EQ (p->copySlotPresetKeys()[1], clip.presetKey);
                EXPECT_EQ (valueIn (decode (slotOf (*p, 1)), "ts9DriveKnob"), 7.0);
            }
            else
            {
                EXPECT_EQ (p->copySlotPresetKeys()[1], keyBefore);
                EXPECT_TRUE (slotOf (*p, 1) == before) << "a refused state changed the slot";
            }
        }
    }

    testing_support::pumpMessages (300);
    StateClipboard::getInstance().write ({});
}

TEST (DamagedXmlReaders, NamesOfOtherThanAsciiCharactersAreRefusedTheSameInEveryLocale)
{
    // A host built on GTK runs in the user's UTF-8 locale, the Standalone in "C"; the
    // parser's idea of a name character above U+009F follows it. A project or a preset
    // must read the same in both.
    struct NameCase
    {
        const char* name;
        juce::String content, rootAttributes;
    };

    const NameCase nameCases[] = {
        { "attribute name", {}, juce::CharPointer_UTF8 ("r\xc3\xa9glage=\"1\"") },
        { "element name", juce::CharPointer_UTF8 ("<Note\xc3\xa9/>"), {} },
    };

    auto p = std::make_unique<DrovasMirelluxAudioProcessor>();
    const auto folder = vyrDSP::paths::presetRoot ("MIRELLUX").getChildFile ("User");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (const auto& textLocale : testing_support::textLocales)
    {
        MIRELLUX_ENTER_TEXT_LOCALE (locale, textLocale);
        const auto localeName = textLocale.describe();

        for (const auto& c : nameCases)
        {
            SCOPED_TRACE (juce::String (localeName) + ", " + c.name);

            // Slot A, the live one, carries the name in its snapshot: it is rebuilt from B.
            restoreWithLiveSlotText (*p, wrapped (presetWith (c.content, c.rootAttributes)).toBase64Encoding());
            EXPECT_EQ (getReal (*p, "ts9DriveKnob"), 5.0f);

            // The document itself carries it: ignored as a whole.
            const auto saved = saveState (*p);
            const auto outer = wrapped (insertedAtRootTag (stateXml (saved)->toString(), "MIRELLUXStateV3_RESET",
                                                           c.rootAttributes, c.content));
            setReal (*p, "ts9DriveKnob", 2.0f);
            loadState (*p, outer);
            EXPECT_EQ (getReal (*p, "ts9DriveKnob"), 2.0f);

            const auto file = folder.getChildFile ("Named.vyr");
            ASSERT_TRUE (file.replaceWithText (padded (presetWith (c.content, c.rootAttributes))));
            EXPECT_FALSE (readPresetTreeForLoad (file, p->apvts).isValid());
        }
    }
}

TEST (DamagedXmlReaders, WhiteSpaceAroundNumbersAndSlotTextIsReadTheSameInEveryLocale)
{
    // In a UTF-8 locale the C library takes U+3000 (the ideographic space) for white space;
    // in "C" it is not. A value or a slot text that reads in one host must read in every
    // other: only ASCII white space is trimmed.
    struct SpaceCase
    {
        const char* name;
        juce::String before, after;
        bool reads;
    };

    const SpaceCase spaceCases[] = {
        { "ASCII white space", " \t\r\n", "\n ", true },
        { "ideographic space before", juce::CharPointer_UTF8 ("\xe3\x80\x80"), {}, false },
        { "ideographic space after", {}, juce::CharPointer_UTF8 ("\xe3\x80\x80"), false },
    };

    auto p = std::make_unique<DrovasMirelluxAudioProcessor>();
    const auto folder = vyrDSP::paths::presetRoot ("MIRELLUX").getChildFile ("User");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (const auto& textLocale : testing_support::textLocales)
    {
        MIRELLUX_ENTER_TEXT_LOCALE (locale, textLocale);
        const auto localeName = textLocale.describe();

        for (const auto& c : spaceCases)
        {
            SCOPED_TRACE (juce::String (localeName) + ", " + c.name);

            // A preset file whose Drive value carries the spaces.
            const auto file = folder.getChildFile ("Spaced.vyr");
            ASSERT_TRUE (file.replaceWithText ("<MIRELLUXParamsV3_RESET filterOffSentinelsVersion=\"1\">"
                                               "<PARAM id=\"ts9DriveKnob\" value=\"" + c.before + "7.0" + c.after
                                               + "\"/></MIRELLUXParamsV3_RESET>"));
            const auto tree = readPresetTreeForLoad (file, p->apvts);
            EXPECT_EQ (tree.isValid(), c.reads);

            // Slot A, the live one, whose snapshot text carries them: read, or rebuilt from B.
            restoreWithLiveSlotText (*p, c.before + wrapped (presetWith ({})).toBase64Encoding() + c.after);
            EXPECT_EQ (getReal (*p, "ts9DriveKnob"), c.reads ? 7.0f : 5.0f);
        }
    }
}
