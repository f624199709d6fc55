#include "ExternalXml.h"

#include "state/AtomicFileWrite.h"

#include <cstring>

namespace
{
    // A forward-only scan over the UTF-8 bytes of the text. Structure characters are all
    // ASCII, and the text is in shortest form (isShortestFormUtf8): every byte below 0x80
    // is the character the parser reads there, and no multi-byte sequence reads as one.
    class XmlShapeScanner
    {
    public:
        XmlShapeScanner (const char* textToScan, size_t numBytes, int maxDepthAllowed)
            : s (textToScan), end (textToScan + numBytes), maxDepth (maxDepthAllowed)
        {
        }

        bool scan()
        {
            if (! skipProlog())
                return false;

            if (! at ('<'))
                return false;

            int depth = 0;

            // Element content, walked iteratively: depth counts open elements.
            for (;;)
            {
                if (at ('<'))
                {
                    if (startsWith ("</"))
                    {
                        if (depth == 0 || ! skipPast (">"))
                            return false;

                        if (--depth == 0)
                            return true;

                        continue;
                    }

                    if (startsWith ("<!--"))
                    {
                        if (! skipComment())
                            return false;
                        continue;
                    }

                    // Each section is a node of its own, even an empty one: counted with the
                    // elements.
                    if (startsWith ("<![CDATA["))
                    {
                        s += 9;

                        if (depth == 0 || ++elements > maxElementsPerDocument || ! skipPast ("]]>"))
                            return false;
                        continue;
                    }

                    // JUCE's parser loops forever on a processing instruction followed by
                    // text inside an element (it skips the instruction as white space, then
                    // steps back to read text and stops at its '<'); our documents have none
                    // there.
                    if (startsWith ("<?"))
                        return false;

                    if (startsWith ("<!"))
                        return false;

                    bool selfClosed = false;

                    if (! scanStartTag (selfClosed))
                        return false;

                    if (selfClosed)
                    {
                        if (depth == 0)
                            return true;
                        continue;
                    }

                    if (++depth > maxDepth)
                        return false;

                    continue;
                }

                if (s >= end)
                    return false; // unclosed element

                if (*s == '&')
                {
                    juce::juce_wchar referenced = 0;

                    if (! scanReference (referenced))
                        return false;
                    continue;
                }

                ++s;
            }
        }

    private:
        const char* s;
        const char* const end;
        const int maxDepth;
        juce::uint64 referenceCopyBytes = 0; // summed over the document's attribute values
        int elements = 0;

        bool at (char c) const noexcept { return s < end && *s == c; }

        bool startsWith (const char* token) const noexcept { return startsWith (s, token); }

        bool startsWith (const char* from, const char* token) const noexcept
        {
            const auto len = std::strlen (token);
            return (size_t) (end - from) >= len && std::memcmp (from, token, len) == 0;
        }

        bool startsWithIgnoreCase (const char* token) const noexcept
        {
            const auto len = std::strlen (token);

            if ((size_t) (end - s) < len)
                return false;

            for (size_t i = 0; i < len; ++i)
                if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) s[i])
                    != juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) token[i]))
                    return false;

            return true;
        }

        // Comments and instructions end where the parser ends them: it looks for "-->" only
        // after the opening "<!--" and for "?>" only after "<?", so "<!-->", "<!--->" and
        // "<?>" open them and run to a later end. Ending them earlier would let the
        // parser see markup here that the scan took for comment.
        bool skipComment() noexcept
        {
            s += 4;
            return skipPast ("-->");
        }

        bool skipInstruction() noexcept
        {
            s += 2;
            return skipPast ("?>");
        }

        bool skipPast (const char* token) noexcept
        {
            const auto len = std::strlen (token);

            for (auto* p = s; (size_t) (end - p) >= len; ++p)
            {
                if (std::memcmp (p, token, len) == 0)
                {
                    s = p + len;
                    return true;
                }
            }

            return false;
        }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        // JUCE's parser's ASCII identifier characters: letters, digits and "_-:.". Above
        // U+009F the parser asks the C library under the current locale, so one document
        // would read differently in two hosts; our names are all ASCII, and a name with
        // any other character is refused whatever the locale.
        static bool isIdentifierChar (juce::juce_wchar c) noexcept
        {
            return c < 0x80
                   && (juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':'
                       || c == '.');
        }

        void skipSpace() noexcept
        {
            while (s < end && isSpace (*s))
                ++s;
        }

        bool skipProlog()
        {
            for (;;)
            {
                skipSpace();

                if (startsWith ("<?"))
                {
                    if (! skipInstruction())
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipComment())
                        return false;
                }
                else
                {
                    // A DOCTYPE (entity definitions, external references) is never part of
                    // our documents.
                    return ! startsWithIgnoreCase ("<!");
                }
            }
        }

        // A name ends at the first character that is not an ASCII identifier character;
        // what may follow a name (white space, '=', '>', "/>") is all ASCII, so a name
        // holding any other character is refused by the caller.
        bool scanName() noexcept
        {
            const auto* start = s;

            while (s < end && isIdentifierChar ((juce::juce_wchar) (unsigned char) *s))
                ++s;

            return s != start;
        }

        bool scanStartTag (bool& selfClosed)
        {
            ++s; // '<'
            skipSpace();

            if (! scanName() || ++elements > maxElementsPerDocument)
                return false;

            int attributes = 0;

            for (;;)
            {
                const bool hadSpace = s < end && isSpace (*s);
                skipSpace();

                if (startsWith ("/>"))
                {
                    s += 2;
                    selfClosed = true;
                    return true;
                }

                if (at ('>'))
                {
                    ++s;
                    selfClosed = false;
                    return true;
                }

                const auto* name = s;

                if (! hadSpace || ! scanName() || ++attributes > maxAttributesPerElement)
                    return false;

                // ValueTree::fromXml decodes such an attribute as binary data, with a
                // buffer sized from its text before any check ("-1." asks for SIZE_MAX
                // bytes). None of our documents has one.
                if (startsWith (name, "base64:"))
                    return false;

                skipSpace();

                if (! at ('='))
                    return false;

                ++s;
                skipSpace();

                if (! (at ('"') || at ('\'')))
                    return false;

                const char quote = *s++;
                int references = 0;
                juce::uint64 valueBytes = 0; // of the value as the parser builds it

                for (;;)
                {
                    if (s >= end || *s == '<')
                        return false;

                    if (*s == quote)
                    {
                        ++s;
                        break;
                    }

                    // The parser appends each reference in an attribute value on its own,
                    // and the text before it, growing the value to its exact size and
                    // copying what it holds each time (in element text it does not): a
                    // flood of references in one value, or references spread through long
                    // values, take seconds.
                    if (*s == '&')
                    {
                        referenceCopyBytes += valueBytes;
                        juce::juce_wchar referenced = 0;

                        if (++references > maxAttributeReferences || referenceCopyBytes > maxReferenceCopyBytes
                            || ! scanReference (referenced))
                            return false;

                        // What the reference appends: up to four bytes ("&#1114111;").
                        valueBytes += juce::CharPointer_UTF8::getBytesRequiredFor (referenced);
                        continue;
                    }

                    ++s;
                    ++valueBytes;
                }
            }
        }

        // Only the five predefined entities and numeric character references; the parser
        // would read anything else as a named entity, which can hide markup. Gives the
        // character referenced.
        bool scanReference (juce::juce_wchar& referenced)
        {
            ++s; // '&'

            for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWithIgnoreCase (name))
                {
                    s += std::strlen (name);
                    referenced = '&'; // each of them one ASCII character
                    return true;
                }
            }

            if (! at ('#'))
                return false;

            ++s;
            const bool hex = at ('x') || at ('X');

            if (hex)
                ++s;

            juce::int64 code = 0;
            int digits = 0;

            while (s < end && *s != ';')
            {
                const int v = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *s)
                                  : ((*s >= '0' && *s <= '9') ? *s - '0' : -1);

                if (v < 0 || ++digits > 7)
                    return false;

                code = code * (hex ? 16 : 10) + v;
                ++s;
            }

            if (! at (';') || digits == 0 || code < 1 || code > 0x10ffff)
                return false;

            ++s;
            referenced = (juce::juce_wchar) code;
            return true;
        }
    };

    // The bytes of a text up to its first zero, checked as UTF-8 within those bounds.
    bool isBoundedUtf8 (const char* data, size_t numBytes)
    {
        return numBytes <= (size_t) std::numeric_limits<int>::max()
               && juce::CharPointer_UTF8::isValidString (data, (int) numBytes);
    }
} // namespace

bool isShortestFormUtf8 (const juce::String& text)
{
    for (const auto* p = text.toRawUTF8(); *p != 0;)
    {
        if ((unsigned char) *p < 0x80)
        {
            ++p;
            continue;
        }

        // The character as JUCE reads it, written again by JUCE's own writer: the bytes
        // must be exactly those. An overlong "C0 BC" reads as '<' and is written as one
        // byte; a stray or cut sequence reads as something else again.
        char shortest[8] = {};
        juce::CharPointer_UTF8 out (shortest);
        out.write (*juce::CharPointer_UTF8 (p));

        for (const auto* q = shortest; q != out.getAddress(); ++q, ++p)
            if (*p != *q)
                return false; // a mismatch at the latest at the text's end
    }

    return true;
}

bool isExternalXmlSafe (const juce::String& text, int maxDepth)
{
    // The scan walks the bytes, the parser the characters decoded from them (JUCE's decoder
    // takes overlong sequences): the two agree only on text in shortest form.
    if (! isShortestFormUtf8 (text))
        return false;

    const auto* bytes = text.toRawUTF8();
    return XmlShapeScanner (bytes, std::strlen (bytes), maxDepth).scan();
}

bool isWithinUnicode (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if ((juce::uint32) p.getAndAdvance() > 0x10ffff)
            return false;

    return true;
}

std::unique_ptr<juce::XmlElement> parseExternalXml (const juce::String& text, int maxDepth)
{
    if (! isExternalXmlSafe (text, maxDepth))
        return {};

    // Outside text is damaged input whatever the parser meets in it: nothing thrown
    // reaches the host.
    try
    {
        return juce::XmlDocument::parse (text);
    }
    catch (...)
    {
        return {};
    }
}

std::unique_ptr<juce::XmlElement> readExternalXmlFile (const juce::File& file, juce::int64 maxBytes, int maxDepth)
{
    juce::MemoryBlock bytes;

    if (! readRegularFileBytes (file, maxBytes, bytes))
        return {};

    const auto* text = static_cast<const char*> (bytes.getData());
    auto length = bytes.getSize();

    if (length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        length -= 3;
    }

    // The parser stops at a zero byte: the check and the conversion end there too.
    if (const auto* zero = length > 0 ? static_cast<const char*> (std::memchr (text, 0, length)) : nullptr)
        length = (size_t) (zero - text);

    // Checked as bytes and converted with their length, never through JUCE's guess at the
    // encoding, which reads bytes that are not UTF-8 as Windows-1252. parseExternalXml then
    // refuses the overlong forms the UTF-8 check lets through.
    if (length == 0 || ! isBoundedUtf8 (text, length))
        return {};

    return parseExternalXml (juce::String::fromUTF8 (text, (int) length), maxDepth);
}

std::unique_ptr<juce::XmlElement> getExternalXmlFromBinary (const void* data, size_t sizeInBytes)
{
    // The wrapper of AudioProcessor::copyXmlToBinary: magic, text length, UTF-8 text.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    auto length = juce::jmin (sizeInBytes - 8, (size_t) declaredLength);

    // The parser stops at a zero byte anyway; cutting there keeps the UTF-8 check and the
    // conversion within the same bytes.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (zero - text);

    if (length == 0 || ! isBoundedUtf8 (text, length))
        return {};

    return parseExternalXml (juce::String::fromUTF8 (text, (int) length));
}

bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out, size_t maxBytes)
{
    out.reset();

    const auto* p = text.toRawUTF8();
    const auto numBytes = std::strlen (p);

    size_t declared = 0;
    size_t i = 0;

    for (; i < numBytes && p[i] >= '0' && p[i] <= '9'; ++i)
    {
        declared = declared * 10 + (size_t) (p[i] - '0');

        if (declared > maxBytes)
            return false;
    }

    if (i == 0 || i >= numBytes || p[i] != '.' || declared < 1)
        return false;

    ++i;

    // MemoryBlock::toBase64Encoding writes exactly this many characters for the size.
    const auto expectedChars = ((declared * 8) + 5) / 6;

    if (numBytes - i != expectedChars)
        return false;

    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    for (size_t k = i; k < numBytes; ++k)
        if (p[k] == 0 || std::strchr (alphabet, p[k]) == nullptr)
            return false;

    juce::MemoryBlock decoded;

    if (! decoded.fromBase64Encoding (text) || decoded.getSize() != declared)
        return false;

    out = std::move (decoded);
    return true;
}
