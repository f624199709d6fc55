#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "StateTestSupport.h"
#include "TestHelpers.h"
#include "state/ExternalXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    // Built through std::string: appending to a juce::String one piece at a time is slow.
    juce::String repeated (const std::string& piece, int times)
    {
        std::string s;
        s.reserve (piece.size() * (size_t) times);

        for (int i = 0; i < times; ++i)
            s += piece;

        return juce::String (s);
    }

    juce::String nested (int depth) { return repeated ("<a>", depth) + repeated ("</a>", depth); }
} // namespace

TEST (ExternalXml, AcceptsThePlainShapesOurDocumentsUse)
{
    const char* accepted[] = {
        "<R/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<R a=\"1\">\r\n  <PARAM id=\"x\" value=\"1.0\"/>\r\n</R>\r\n",
        "<!-- c --><R><!-- inner --><A>text &amp; &lt;more&gt; &#13;&#x41;</A></R>",
        "<R a='single' b=\"&quot;&apos;\"><![CDATA[<not><markup>]]></R>",
        "<R><A/></R> trailing text is ignored like the parser does",
        "<R><STATE_A>12.abcdefghijk</STATE_A><STATE_B>0.</STATE_B></R>",
        "< R ></R>",
    };

    for (auto* text : accepted)
    {
        EXPECT_TRUE (isExternalXmlSafe (text)) << text;
        EXPECT_NE (parseExternalXml (text), nullptr) << text;
    }
}

TEST (ExternalXml, RefusesWhatCouldHideDepthOrExpandWithoutLimit)
{
    const char* refused[] = {
        "",
        "   ",
        "plain text",
        "<!DOCTYPE R [<!ENTITY a \"&a;\">]><R>&a;</R>", // self-referencing entity
        "<!doctype R SYSTEM \"/dev/zero\"><R/>",
        "<R>&unknown;</R>",
        "<R>&<a><a><a>;</R>", // an unknown entity is reparsed as markup by the parser
        "<R a=\"<b>\"/>",
        "<R a=b/>",
        "<R a=\"1\"b=\"2\"/>",
        "<R a=\"1\"",
        "<R><A></R>",
        "<R>&#0;</R>",
        "<R>&#x110000;</R>",
        "<R>&#12345678;</R>",
        "<R>&#;</R>",
        "<R><!-- unterminated </R>",
        "<R><!ELEMENT x></R>",
        "<R><![CDATA[ unterminated</R>",
        "</a></a></a><R/>", // a closing tag cannot open the document
        "<![CDATA[x]]><R/>",
        "<R><?pi data?><A/></R>",
        "<R><?x?>text</R>", // the parser would loop forever on this one
        "<R\xc2\x85/>",     // U+0085 is no name character: the parser's tag name ends before it
        "<R a\xc2\x85=\"1\"/>",
    };

    for (auto* text : refused)
        EXPECT_FALSE (isExternalXmlSafe (text)) << text;
}

TEST (ExternalXml, CommentsAndInstructionsEndWhereTheParserEndsThem)
{
    // The parser looks for the end of a comment after its "<!--" and for the end of an
    // instruction after its "<?": "<!-->", "<!--->" and "<?>" only open them. Every text
    // the check lets through must come back from the parser.
    struct Case
    {
        const char* text;
        bool safe;
    };

    const Case cases[] = {
        { "<R><!--><![CDATA[--><?x?>1]]></R>", false }, // the parser would loop for ever
        { "<R><!---><![CDATA[--><?x?>1]]></R>", false },
        { "<R><!----><![CDATA[--><?x?>1]]></R>", true },
        { "<R><!-- c --><?x?>1</R>", false },
        { "<R><?x?><!-- c -->1</R>", false },
        { "<R>1<!-- c --><?x?></R>", false },
        { "<R><!--> <?x?> --></R>", true },
        { "<R><!--><A/>--><B/></R>", true },
        { "<R><!--><A b=\"-->\"/></R>", true }, // the rest of the tag is text to the parser
        { "<R><![CDATA[<!--]]>--></R>", true },
        { "<R><![CDATA[--><?x?>1]]></R>", true },
        { "<R><!-- <?x?> -->text</R>", true },
        { "<R><!--x---></R>", true },
        { "<R><!--></R>", false }, // unterminated for the parser
        // Before the document element.
        { "<!--><R><![CDATA[--><A><?x?>1</A>]]></R>", false },
        { "<?><R><![CDATA[?><A><?x?>1</A>]]></R>", false },
        { "<!--><R/>-->", false },
        { "<!----><R/>", true },
        { "<?>?><R/>", true },
        { "<?x?><!-- c --><?y?><R/>", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isExternalXmlSafe (c.text), c.safe) << c.text;

        if (c.safe)
        {
            const juce::String text (c.text);
            auto parsed = std::make_shared<bool>();
            ASSERT_TRUE (testing_support::finishesInTime ([text, parsed] { *parsed = parseExternalXml (text) != nullptr; }))
                << c.text;
            EXPECT_TRUE (*parsed) << c.text;
        }
    }
}

TEST (ExternalXml, NamesOfOtherThanAsciiCharactersAreRefusedInEveryLocale)
{
    // The parser asks the C library, under the current locale, whether a character above
    // U+009F belongs to a name: one document must not read in one host and not in another.
    for (const auto& textLocale : testing_support::textLocales)
    {
        MIRELLUX_ENTER_TEXT_LOCALE (locale, textLocale);
        const auto localeName = textLocale.describe();

        for (auto* text : { "<R\xc3\xa9/>", "<R a\xc3\xa9=\"1\"/>", "<\xc3\xa9 a=\"1\"/>", "<R><P\xc3\xa9/></R>",
                            "<R\xc2\xa0/>", "<R\xe2\x80\x83" "a=\"1\"/>", "<R\xc2\x85/>", "<R\xe3\x80\x80/>" })
            EXPECT_FALSE (isExternalXmlSafe (juce::CharPointer_UTF8 (text))) << localeName << ": " << text;

        // Values and text are not names.
        EXPECT_TRUE (isExternalXmlSafe (juce::CharPointer_UTF8 ("<R a=\"\xc3\xa9\xe3\x80\x80\">\xc3\xa9</R>")))
            << localeName;
    }
}

TEST (ExternalXml, AttributesThatValueTreesDecodeAsBinaryAreRefused)
{
    // ValueTree::fromXml decodes an attribute whose name starts with "base64:" (exactly)
    // into a buffer sized from its text before any check.
    struct Case
    {
        const char* text;
        bool safe;
    };

    const Case cases[] = {
        { "<R base64:x=\"-1.\"/>", false },
        { "<R><PARAM id=\"p\" value=\"1\" base64:y=\"400000000.\"/></R>", false },
        { "<R a=\"1\"\r\n   base64:=\"4.AAAAAA\"/>", false },
        { "<R Base64:x=\"-1.\" BASE64:y=\"-1.\"/>", true },
        { "<R base64=\"-1.\" xbase64:x=\"-1.\" a=\"base64:x\"/>", true },
        { "<base64:x a=\"1\"><base64:y b=\"2\"/></base64:x>", true }, // tags are no attributes
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isExternalXmlSafe (c.text), c.safe) << c.text;

        if (! c.safe)
            continue;

        // Whatever passes holds nothing the tree takes as binary data.
        const auto xml = parseExternalXml (c.text);
        ASSERT_NE (xml, nullptr) << c.text;
        const auto tree = juce::ValueTree::fromXml (*xml);

        for (const auto& node : { tree, tree.getChild (0) })
            for (int i = 0; i < node.getNumProperties(); ++i)
                EXPECT_FALSE (node[node.getPropertyName (i)].isBinaryData()) << c.text;
    }
}

TEST (ExternalXml, CharacterReferencesAreLimitedInEachAttributeValue)
{
    const auto attributes = [] (int first, int second = 0)
    {
        return "<R a=\"" + repeated ("&lt;", first) + "\" b='" + repeated ("&#65;", second) + "'/>";
    };

    EXPECT_TRUE (isExternalXmlSafe (attributes (16384)));
    EXPECT_FALSE (isExternalXmlSafe (attributes (16385)));
    EXPECT_TRUE (isExternalXmlSafe (attributes (16384, 16384))); // counted per value
    EXPECT_FALSE (isExternalXmlSafe (attributes (1, 16385)));
    EXPECT_FALSE (isExternalXmlSafe ("<R a=\"" + repeated ("&amp;&#x41;x", 8193) + "\"/>"));

    const auto atLimit = parseExternalXml (attributes (16384));
    ASSERT_NE (atLimit, nullptr);
    EXPECT_EQ (atLimit->getStringAttribute ("a"), juce::String::repeatedString ("<", 16384));

    // Each reference copies the whole value read so far: a few of them spread through long
    // values cost as much as a flood in a short one, whether in one value or in many.
    const auto spread = [] (int count, int gap)
    {
        return repeated (std::string ((size_t) gap, 'x') + "&lt;", count);
    };

    EXPECT_FALSE (isExternalXmlSafe ("<R a=\"" + spread (16384, 250) + "\"/>"));
    EXPECT_TRUE (isExternalXmlSafe ("<R a=\"" + spread (1024, 250) + "\"/>"));
    EXPECT_FALSE (isExternalXmlSafe ("<R a=\"" + spread (1024, 250) + "\" b=\"" + spread (1024, 250) + "\" c=\""
                                     + spread (1024, 250) + "\" d=\"" + spread (1024, 250) + "\"/>"));
    EXPECT_TRUE (isExternalXmlSafe ("<R a=\"" + spread (8192, 2) + "\" b=\"" + spread (8192, 2) + "\"/>"));

    // A reference appends its character's bytes: U+10FFFF four of them, 'é' two.
    const auto referencesTo = [] (const std::string& reference, int count)
    {
        return "<R a=\"" + repeated (reference, count) + "\"/>";
    };

    EXPECT_TRUE (isExternalXmlSafe (referencesTo ("&#1114111;", 11585)));
    EXPECT_FALSE (isExternalXmlSafe (referencesTo ("&#1114111;", 11586)));
    EXPECT_FALSE (isExternalXmlSafe (referencesTo ("&#x10FFFF;", 16384)));
    EXPECT_TRUE (isExternalXmlSafe (referencesTo ("&#233;", 16384)));
    EXPECT_FALSE (isExternalXmlSafe ("<R a=\"" + repeated ("&#233;", 16384) + "\" b=\"" + repeated ("&lt;", 16384) + "\"/>"));

    // Element text has no such limit: the parser reads references there in linear time.
    EXPECT_TRUE (isExternalXmlSafe ("<R>" + repeated ("&lt;", 200000) + "</R>"));

    // What the writer makes of the longest key we keep, in its worst characters.
    juce::XmlElement element ("R");
    element.setAttribute ("k", juce::String::repeatedString ("&", 4096));
    element.setAttribute ("n", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 2048));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (element, block);
    const auto back = getExternalXmlFromBinary (block.getData(), block.getSize());
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&element, false));
}

TEST (ExternalXml, DepthLimitIsExactAndCountsOnlyOpenElements)
{
    EXPECT_TRUE (isExternalXmlSafe (nested (maxExternalXmlDepth)));
    EXPECT_FALSE (isExternalXmlSafe (nested (maxExternalXmlDepth + 1)));

    // Siblings and self-closed children do not add depth.
    const auto wide = "<R>" + repeated ("<PARAM id=\"p\" value=\"1\"/><B>t</B>", 50) + "</R>";
    EXPECT_TRUE (isExternalXmlSafe (wide));

    EXPECT_TRUE (isExternalXmlSafe (nested (3), 3));
    EXPECT_FALSE (isExternalXmlSafe (nested (3), 2));
}

TEST (ExternalXml, AttributesOnAnElementAndElementsInADocumentAreBounded)
{
    // The value tree looks each attribute up among those before it and the parser pools
    // every distinct name in one sorted list: both grow with the square of the number.
    const auto attributes = [] (int count)
    {
        juce::String text;
        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"" << i << "\"";
        return text;
    };

    EXPECT_TRUE (isExternalXmlSafe ("<R" + attributes (maxAttributesPerElement) + "/>"));
    EXPECT_FALSE (isExternalXmlSafe ("<R" + attributes (maxAttributesPerElement + 1) + "/>"));
    EXPECT_TRUE (isExternalXmlSafe ("<R><C" + attributes (maxAttributesPerElement) + "/></R>"));
    EXPECT_FALSE (isExternalXmlSafe ("<R><C" + attributes (maxAttributesPerElement + 1) + "></C></R>"));
    EXPECT_TRUE (isExternalXmlSafe ("<R" + attributes (maxAttributesPerElement) + "><C" + attributes (maxAttributesPerElement) + "/></R>"));

    // Elements are counted through the whole document, open, closed or self-closed, at any
    // depth; comments, text and references are none.
    const auto document = [] (int elements)
    {
        juce::String text ("<R><!-- <X/> -->");
        for (int i = 1; i < elements; ++i)
            text << ((i & 1) != 0 ? "<P id=\"p\" value=\"1\"/>" : "<G>&lt;t&gt;</G>");
        return text + "</R>";
    };

    EXPECT_TRUE (isExternalXmlSafe (document (maxElementsPerDocument)));
    EXPECT_FALSE (isExternalXmlSafe (document (maxElementsPerDocument + 1)));

    // A CDATA section is a node, even an empty one: counted with the elements.
    const auto sections = [] (int count) { return "<R>" + repeated ("<![CDATA[]]>", count) + "</R>"; };
    EXPECT_TRUE (isExternalXmlSafe (sections (maxElementsPerDocument - 1)));
    EXPECT_FALSE (isExternalXmlSafe (sections (maxElementsPerDocument)));
    EXPECT_FALSE (isExternalXmlSafe ("<R>" + repeated ("<![CDATA[]]>", 350000) + "</R>"));
    EXPECT_TRUE (isExternalXmlSafe (nested (maxExternalXmlDepth) + document (maxElementsPerDocument))) << "after the end";
}

TEST (ExternalXml, OnlyTextInShortestFormUtf8IsRead)
{
    // JUCE's decoder reads an overlong sequence as the character it encodes and a stray or
    // cut one as something else again; the bytes the shape check scans must be what the
    // parser reads.
    struct Bytes
    {
        const char* what;
        std::string text;
        bool shortest;
    };

    const Bytes table[] = {
        { "ASCII and controls", "a b\x01\x1f\x7f", true },
        { "e-acute", "caf\xc3\xa9", true },
        { "the last two-byte character", "\xdf\xbf", true },
        { "the first three-byte character", "\xe0\xa0\x80", true },
        { "a lone surrogate, as JUCE writes one", "\xed\xa0\x80", true },
        { "U+10FFFF", "\xf4\x8f\xbf\xbf", true },
        { "overlong '<'", "\xc0\xbc", false },
        { "overlong '>'", "\xc0\xbe", false },
        { "overlong '?'", "\xc0\xbf", false },
        { "overlong '&'", "\xc0\xa6", false },
        { "overlong '/'", "\xc0\xaf", false },
        { "overlong U+007F", "\xc1\xbf", false },
        { "three-byte '<'", "\xe0\x80\xbc", false },
        { "three-byte e-acute", "\xe0\x83\xa9", false },
        { "four-byte '<'", "\xf0\x80\x80\xbc", false },
        { "four-byte U+FFFF", "\xf0\x8f\xbf\xbf", false },
        { "a lone continuation byte", "a\x80", false },
        { "a cut sequence at the end", "a\xc3", false },
        { "a cut sequence before ASCII", "\xe2\x82<", false },
        { "Latin-1", "R\xf6hre", false },
        { "a lead byte beyond four", "\xfe\x80", false },
    };

    for (const auto& b : table)
    {
        SCOPED_TRACE (b.what);
        const auto text = juce::String::fromUTF8 (b.text.data(), (int) b.text.size());
        EXPECT_EQ (isShortestFormUtf8 (text), b.shortest);

        // In a value, in element text and in a comment of a document the check accepts otherwise.
        for (const auto& place : { "<R a=\"" + b.text + "\"/>", "<R>" + b.text + "</R>", "<R><!--" + b.text + "--></R>" })
        {
            const auto padded = place + std::string (8, ' ');
            const auto document = juce::String::fromUTF8 (padded.data(), (int) padded.size());
            EXPECT_EQ (isExternalXmlSafe (document), b.shortest) << place;
        }
    }

    // What JUCE's writer makes of every character passes.
    for (juce::juce_wchar c : { 0x01, 0x7f, 0x80, 0x7ff, 0x800, 0xd800, 0xdfff, 0xfffd, 0xffff, 0x10000, 0x10ffff })
        EXPECT_TRUE (isShortestFormUtf8 (juce::String::charToString (c))) << (int) c;
}

TEST (ExternalXml, DeeplyNestedBlobIsRefusedWithoutReachingTheParser)
{
    // A few hundred kilobytes of nesting overflow the stack of JUCE's recursive parser.
    const auto deep = nested (100000);
    EXPECT_FALSE (isExternalXmlSafe (deep));
    EXPECT_EQ (parseExternalXml (deep), nullptr);

    const auto block = StateTestSupport::wrapped (deep);
    EXPECT_EQ (getExternalXmlFromBinary (block.getData(), block.getSize()), nullptr);

    // Unclosed nesting too (the parser would recurse before finding the missing ends).
    EXPECT_FALSE (isExternalXmlSafe (repeated ("<a x=\"1\">", 100000)));
}

TEST (ExternalXml, BinaryWrapperMatchesJuceAndRejectsBrokenOnes)
{
    juce::XmlElement element ("ROOT");
    element.setAttribute ("k", "v \xc3\xa9 & <x>");
    element.createNewChildElement ("CHILD")->addTextElement ("text");

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (element, block);

    auto decoded = getExternalXmlFromBinary (block.getData(), block.getSize());
    ASSERT_NE (decoded, nullptr);
    EXPECT_TRUE (decoded->isEquivalentTo (&element, false));

    auto bytes = static_cast<juce::uint8*> (block.getData());

    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock (juce::MemoryBlock)> mutate;
    };

    const Case broken[] = {
        { "bad magic", [] (juce::MemoryBlock b) { static_cast<char*> (b.getData())[0] ^= 1; return b; } },
        { "negative length",
          [] (juce::MemoryBlock b) { static_cast<juce::uint8*> (b.getData())[7] = 0xff; return b; } },
        { "zero length", [] (juce::MemoryBlock b) { std::memset (static_cast<char*> (b.getData()) + 4, 0, 4); return b; } },
        { "header only", [] (juce::MemoryBlock b) { b.setSize (8); return b; } },
        { "truncated text", [] (juce::MemoryBlock b) { b.setSize (b.getSize() / 2); return b; } },
        { "cut inside a UTF-8 sequence",
          [] (juce::MemoryBlock b)
          {
              const auto text = juce::String (static_cast<const char*> (b.getData()) + 8);
              const auto pos = (size_t) text.toStdString().find ('\xc3');
              b.setSize (8 + pos + 1);
              return b;
          } },
        { "invalid UTF-8", [] (juce::MemoryBlock b) { static_cast<juce::uint8*> (b.getData())[12] = 0xff; return b; } },
    };

    for (auto& c : broken)
    {
        const auto mutated = c.mutate (block);
        EXPECT_EQ (getExternalXmlFromBinary (mutated.getData(), mutated.getSize()), nullptr) << c.name;
    }

    EXPECT_EQ (getExternalXmlFromBinary (nullptr, 100), nullptr);
    EXPECT_EQ (bytes[0], 0x56); // the block itself was never changed
}

TEST (ExternalXml, Base64PrefixIsCheckedBeforeDecoding)
{
    for (size_t size : { (size_t) 1, (size_t) 2, (size_t) 3, (size_t) 4, (size_t) 57, (size_t) 1000 })
    {
        juce::MemoryBlock original (size);
        for (size_t i = 0; i < size; ++i)
            original[i] = (char) (i * 37);

        juce::MemoryBlock decoded;
        ASSERT_TRUE (decodeBase64Block (original.toBase64Encoding(), decoded)) << size;
        EXPECT_EQ (decoded, original);
    }

    juce::MemoryBlock largest;
    largest.setSize (maxSlotSnapshotBytes, true);
    juce::MemoryBlock decoded;
    EXPECT_TRUE (decodeBase64Block (largest.toBase64Encoding(), decoded));
    EXPECT_EQ (decoded.getSize(), maxSlotSnapshotBytes);

    juce::MemoryBlock tooLarge;
    tooLarge.setSize (maxSlotSnapshotBytes + 1, true);

    const juce::String refused[] = {
        "-1.AAAA", // JUCE would size its buffer to SIZE_MAX
        "1500000000." + juce::String::repeatedString ("A", 100), // and here to 1.5 GB
        "99999999999999999999999.AA",
        "0.",
        "",
        ".AAAA",
        "3AAAA",
        "+3.AAAA",
        " 3.AAAA",
        "3.AAA",    // one character short
        "3.AAAAA",  // one too many
        "3.AA AA",
        "3.AA=A",
        "2.A\xc3\xa9",
        tooLarge.toBase64Encoding(),
    };

    for (auto& text : refused)
    {
        juce::MemoryBlock out ("keep", 4);
        EXPECT_FALSE (decodeBase64Block (text, out)) << text.substring (0, 40);
        EXPECT_EQ (out.getSize(), 0u);
    }
}
