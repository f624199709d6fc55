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

#include <memory>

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

    juce::String references (int count)
    {
        return "note=\"" + juce::String::repeatedString ("&lt;", count) + "\"";
    }

    // A parameter element with this many attributes in all.
    juce::String parameterWithAttributes (int count)
    {
        juce::String text ("<PARAM id=\"ts9BiteKnob\" value=\"3.0\"");
        for (int i = 2; i < count; ++i)
            text << " a" << i << "=\"x\"";
        return text + "/>";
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
        { "16384 references in one attribute", "", true, references (16384) },
        { "16385 references in one attribute", "", false, references (16385) },
        // The value tree and the parser's name pool take quadratic time in the number of
        // attributes and elements.
        { "64 attributes on an element", parameterWithAttributes (maxAttributesPerElement), true },
        { "65 attributes on an element", parameterWithAttributes (maxAttributesPerElement + 1), false },
        { "120 repeated parameters", juce::String::repeatedString (driveAt7, 120), true },
        { "130 repeated parameters", juce::String::repeatedString (driveAt7, 130), false },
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
        const auto outer = wrapped (insertedAtRootTag (savedText, "MIRELLUXStateV3_RESET", c.rootAttributes, c.content));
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
        slot->addTextElement (wrapped (presetWith (c.content, c.rootAttributes)).toBase64Encoding());
        const auto inner = encode (*doc);
        setReal (p, "ts9DriveKnob", 3.0f);

        holder.hung = ! finishesInTime ([&p, inner] { loadState (p, inner); });
        ASSERT_FALSE (holder.hung) << "setStateInformation never returned";
        // A refused slot is rebuilt from the other one, which holds Drive 5.
        EXPECT_EQ (getReal (p, "ts9DriveKnob"), c.loads ? 7.0f : 5.0f);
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
        ASSERT_TRUE (file.replaceWithText (presetWith (c.content, c.rootAttributes)));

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
            clip.state = wrapped (presetWith (c.content, c.rootAttributes));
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
            ASSERT_TRUE (file.replaceWithText (presetWith (c.content, c.rootAttributes)));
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
