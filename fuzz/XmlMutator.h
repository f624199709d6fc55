#pragma once

// Structure-aware mutation for the fuzz targets of the XML readers.
//
// Byte mutations rarely turn a document into a well-formed one with an odd attribute (a
// "base64:" name whose value starts with a negative size, a value of "nan", thousands of
// character references in one value), and they only break a slot snapshot that sits
// base64-encoded inside a host state. These helpers parse an input through the plug-in's
// own outside-XML readers (never JUCE's parser directly: the seeds hold inputs that would
// hang it), edit the parsed document - element and attribute names and values drawn from
// our documents' names, the parser's tokens and odd numbers - and write it out again; a
// host state's slot snapshot is decoded, edited and encoded back into its slot. An input
// that does not parse, and a share of the others, goes to libFuzzer's own mutator: once a
// custom mutator is defined, that call is the only way its dictionary and byte
// mutations are applied. Every choice comes from the seed libFuzzer passes, and nothing
// written is longer than the maximum size it asks for.

#include "state/ExternalXml.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace xmlfuzz
{
    class Rng
    {
    public:
        explicit Rng (unsigned int seed) : engine (seed) {}

        size_t below (size_t n) { return n <= 1 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (engine); }
        bool oneIn (size_t n) { return below (n) == 0; }

        // Mostly small, now and then up to the limit: 1..limit, log-uniform.
        size_t count (size_t limit)
        {
            size_t bits = 0;

            while (bits < 40 && ((size_t) 1 << bits) < limit)
                ++bits;

            return 1 + below (juce::jmin (limit, (size_t) 1 << below (bits + 1)));
        }

        template <typename T, size_t N>
        const T& pick (const T (&items)[N])
        {
            return items[below (N)];
        }

    private:
        std::mt19937 engine;
    };

    // The element and attribute names of our documents, the parser's prefix for binary
    // attributes, and a few other valid names.
    inline const char* const names[] = {
        "MIRELLUXParamsV3_RESET", "MIRELLUXStateV3_RESET", "PARAM", "STATE_A", "STATE_B",
        "id", "value", "filterOffSentinelsVersion", "isStateA", "presetName",
        "globalBypassOn", "uiShortcutsEnabled", "pluginVersion", "slotPresetA", "slotPresetB",
        "slotDirtyA", "slotDirtyB", "slotHasBaselineA", "slotHasBaselineB", "slotBaselineA01",
        "slotBaselineB01", "bypassOn", "channelMode", "filterButton", "globalMix", "hpfHz",
        "inputGain", "limiterButton", "lpfHz", "msDelayForPhase", "outputGain", "ts9BiteKnob",
        "ts9DriveKnob", "ts9LevelKnob", "ts9ToneKnob", "wetPolarity", "base64:", "base64:x",
        "base64:value", "x", "_", "a:b", "a.b-c"
    };

    // Attribute and text values: our parameter IDs, keys and flags, non-finite and
    // extreme numbers, and characters the writer turns into references.
    inline const char* const valueTokens[] = {
        "nan", "NaN", "-nan", "+nan", "inf", "-inf", "+inf", "Infinity", "-Infinity", "1e308",
        "-1e308", "1e309", "1e-320", "0x10", "0", "1", "-1", "0.0", "1.0", "5.0", "10.0",
        "20001.0", "100.0", "true", "false", "Factory/Default", "User/Fuzzed", "Factory/../User",
        "1.5.4", "bypassOn", "channelMode", "filterButton", "globalMix", "hpfHz", "inputGain",
        "limiterButton", "lpfHz", "msDelayForPhase", "outputGain", "ts9BiteKnob", "ts9DriveKnob",
        "ts9LevelKnob", "ts9ToneKnob", "wetPolarity", "", " ", "\t", "&", "<", ">", "\"", "'",
        "]]>", "<!--", "-->", "<?", "?>", "<![CDATA[", "<!DOCTYPE", "\xc3\xa9", "\xf4\x8f\xbf\xbf", "\x01",
        ",", "0,0,0,0,0,0,0,0,0,0,0,0,0,0"
    };

    // Characters the writer turns into one reference each.
    inline const char* const referencedCharacters[] = { "<", ">", "&", "\"", "\xc3\xa9", "\x01", "\n" };

    inline juce::String randomNumber (Rng& rng)
    {
        static const char* const extremes[] = {
            "2147483647", "2147483648", "4294967295", "4294967296", "9223372036854775807",
            "18446744073709551615", "18446744073709551616", "1073741824", "1048576", "1048577",
            "4194304", "99999999999999999999999999", "0", "00", "1"
        };

        juce::String s;

        switch (rng.below (6))
        {
            case 0: s = juce::String ((int) rng.below (14) - 3); break;
            case 1: s = rng.pick (extremes); break;
            case 2: s = juce::String ((juce::int64) (juce::int32) (juce::uint32) rng.below (0x100000000ull)); break;
            case 3: s = juce::String ((int) rng.below (40000) - 20000) + "." + juce::String ((int) rng.below (1000)); break;
            case 4: s = juce::String ((int) rng.below (10)) + (rng.oneIn (2) ? "e" : "E") + juce::String ((int) rng.below (800) - 400); break;
            default:
                for (auto n = rng.count (40); n > 0; --n)
                    s << (char) ('0' + rng.below (10));
                break;
        }

        if (rng.oneIn (3) && ! s.startsWithChar ('-'))
            s = "-" + s;

        // A trailing '.' makes the number a base64 size prefix, the rest its data.
        if (rng.oneIn (3))
        {
            s << ".";

            if (rng.oneIn (2))
            {
                static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

                for (auto n = rng.count (64) - 1; n > 0; --n)
                    s << alphabet[rng.below (sizeof (alphabet) - 1)];
            }
        }

        if (rng.oneIn (10))
            s = juce::String (rng.oneIn (2) ? " " : "\t\n") + s;

        return s;
    }

    // A value for an attribute or a text element; budget bounds its size in bytes.
    inline juce::String randomValue (Rng& rng, const juce::String& current, size_t budget)
    {
        switch (rng.below (6))
        {
            case 0: return juce::CharPointer_UTF8 (rng.pick (valueTokens));
            case 1:
            case 2: return randomNumber (rng);
            case 3:
            {
                // Runs of references, past what any document of ours holds.
                const juce::String unit (juce::CharPointer_UTF8 (rng.pick (referencedCharacters)));
                return juce::String::repeatedString (unit, (int) rng.count (juce::jmax ((size_t) 1, juce::jmin ((size_t) 24000, budget / 8))));
            }
            case 4: return current + juce::String (juce::CharPointer_UTF8 (rng.pick (valueTokens)));
            default: return juce::String (juce::CharPointer_UTF8 (rng.pick (valueTokens))) + randomNumber (rng);
        }
    }

    inline juce::String randomName (Rng& rng)
    {
        juce::String name (rng.pick (names));

        if (rng.oneIn (3))
            name = "base64:" + name;

        // Some of our readers compare names without regard to case.
        if (rng.oneIn (10))
            name = rng.oneIn (2) ? name.toLowerCase() : name.toUpperCase();

        return juce::XmlElement::isValidXmlName (name) ? name : juce::String ("x");
    }

    inline void collectElements (juce::XmlElement& element, juce::Array<juce::XmlElement*>& out)
    {
        out.add (&element);

        for (auto* child : element.getChildIterator())
            if (! child->isTextElement())
                collectElements (*child, out);
    }

    inline juce::XmlElement* pickChildElement (juce::XmlElement& element, Rng& rng)
    {
        const auto n = element.getNumChildElements();
        return n > 0 ? element.getChildElement ((int) rng.below ((size_t) n)) : nullptr;
    }

    /** One to a few edits of a parsed document; budget bounds the size a value may add. */
    inline void mutateDocument (juce::XmlElement& root, Rng& rng, size_t budget)
    {
        for (auto edits = rng.oneIn (3) ? 1 + rng.below (3) : 1; edits > 0; --edits)
        {
            juce::Array<juce::XmlElement*> elements;
            collectElements (root, elements);

            // The root carries the attributes every reader looks at: favour it.
            auto& e = rng.oneIn (3) ? root : *elements[(int) rng.below ((size_t) elements.size())];
            const auto numAttributes = e.getNumAttributes();
            const auto attribute = numAttributes > 0 ? (int) rng.below ((size_t) numAttributes) : -1;

            switch (rng.below (8))
            {
                case 0: // a new value for an attribute
                    if (attribute >= 0)
                    {
                        e.setAttribute (e.getAttributeName (attribute), randomValue (rng, e.getAttributeValue (attribute), budget));
                        break;
                    }
                    [[fallthrough]];
                case 1: // a new attribute
                    e.setAttribute (randomName (rng), randomValue (rng, {}, budget));
                    break;
                case 2: // an attribute renamed, keeping its value
                    if (attribute >= 0)
                    {
                        const auto value = e.getAttributeValue (attribute);
                        e.removeAttribute (e.getAttributeName (attribute));
                        e.setAttribute (randomName (rng), value);
                    }
                    break;
                case 3: // an attribute removed
                    if (attribute >= 0)
                        e.removeAttribute (e.getAttributeName (attribute));
                    break;
                case 4: // the element renamed
                    e.setTagName (randomName (rng));
                    break;
                case 5: // a child added: a copy of one, or a new parameter
                    if (auto* child = pickChildElement (e, rng); child != nullptr && ! rng.oneIn (3))
                    {
                        e.addChildElement (new juce::XmlElement (*child));
                    }
                    else
                    {
                        auto* param = e.createNewChildElement ("PARAM");
                        param->setAttribute ("id", juce::CharPointer_UTF8 (rng.pick (valueTokens)));
                        param->setAttribute ("value", randomNumber (rng));
                    }
                    break;
                case 6: // a child removed
                    if (auto* child = pickChildElement (e, rng))
                        e.removeChildElement (child, true);
                    break;
                default: // new text
                    e.deleteAllTextElements();
                    e.addTextElement (randomValue (rng, e.getAllSubText(), budget));
                    break;
            }
        }
    }

    inline size_t handOver (uint8_t* data, size_t size, size_t maxSize)
    {
        return LLVMFuzzerMutate (data, size, maxSize);
    }

    inline size_t writeOut (const void* bytes, size_t numBytes, uint8_t* data, size_t size, size_t maxSize)
    {
        if (numBytes == 0 || numBytes > maxSize)
            return handOver (data, size, maxSize);

        std::memcpy (data, bytes, numBytes);
        return numBytes;
    }

    // JUCE's writer turns characters its parser also reads raw (non-ASCII, '>', control
    // characters) into references; a document that holds them raw is read, and written
    // again with a reference each. This writes them back raw: '&gt;' and every numeric
    // reference to a character other than NUL or a surrogate.
    inline juce::String withRawCharacters (const juce::String& text)
    {
        const auto* s = text.toRawUTF8();
        const auto n = text.getNumBytesAsUTF8();
        juce::MemoryOutputStream out (n);

        for (size_t i = 0; i < n;)
        {
            if (s[i] == '&' && i + 3 < n && std::strncmp (s + i, "&gt;", 4) == 0)
            {
                out.writeByte ('>');
                i += 4;
                continue;
            }

            if (s[i] == '&' && i + 2 < n && s[i + 1] == '#' && s[i + 2] >= '0' && s[i + 2] <= '9')
            {
                uint32_t c = 0;
                auto j = i + 2;

                for (; j < n && j < i + 10 && s[j] >= '0' && s[j] <= '9'; ++j)
                    c = c * 10 + (uint32_t) (s[j] - '0');

                if (j < n && s[j] == ';' && c != 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff))
                {
                    out << juce::String::charToString ((juce::juce_wchar) c);
                    i = j + 1;
                    continue;
                }
            }

            out.writeByte (s[i++]);
        }

        return out.toUTF8();
    }

    // JUCE's decoder reads an overlong sequence as the ASCII character it encodes ("C0 BC"
    // is '<'), so markup can hide in bytes that are not markup. This writes a few of the
    // markup characters of a text in an overlong form of two, three or four bytes, kept as
    // they are (juce::String keeps the bytes it is made from).
    inline juce::String withOverlongMarkup (const juce::String& text, Rng& rng)
    {
        const std::string bytes (text.toRawUTF8());
        std::vector<size_t> markup;

        for (size_t i = 0; i < bytes.size(); ++i)
            if (std::strchr ("<>?&/!=\"'", bytes[i]) != nullptr)
                markup.push_back (i);

        if (markup.empty())
            return text;

        std::vector<bool> chosen (bytes.size(), false);

        for (auto n = rng.count (8); n > 0; --n)
            chosen[markup[rng.below (markup.size())]] = true;

        std::string out;
        out.reserve (bytes.size() + 32);

        for (size_t i = 0; i < bytes.size(); ++i)
        {
            const auto c = (unsigned char) bytes[i];

            if (! chosen[i])
            {
                out += bytes[i];
                continue;
            }

            switch (rng.below (3))
            {
                case 0: out += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) }; break;
                case 1: out += { (char) 0xe0, (char) (0x80 | (c >> 6)), (char) (0x80 | (c & 0x3f)) }; break;
                default: out += { (char) 0xf0, (char) 0x80, (char) (0x80 | (c >> 6)), (char) (0x80 | (c & 0x3f)) }; break;
            }
        }

        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }

    // The bytes of a text as it stands: getNumBytesAsUTF8 counts the characters' shortest forms.
    inline size_t rawSize (const juce::String& text) { return std::strlen (text.toRawUTF8()); }

    // JUCE's single-line format is never used: its writer indents, and so writes its null
    // line ending, inside an element that follows a text node, which an edited document
    // may hold. A space as line ending keeps a document on one line all the same.
    inline juce::String writeDocument (const juce::XmlElement& document, Rng& rng)
    {
        juce::XmlElement::TextFormat format;

        switch (rng.below (4))
        {
            case 0: format.newLineChars = " "; format.lineWrapLength = 1 << 30; break;
            case 1: format = format.withoutHeader(); break;
            default: break;
        }

        auto text = document.toString (format);

        if (rng.oneIn (3))
            text = withRawCharacters (text);

        return rng.oneIn (8) ? withOverlongMarkup (text, rng) : text;
    }

    // AudioProcessor::copyXmlToBinary's wrapper around a text: magic, text length, text, zero.
    inline juce::MemoryBlock wrapXmlText (const void* text, size_t numBytes)
    {
        juce::MemoryBlock block;

        {
            juce::MemoryOutputStream out (block, false);
            out.writeInt (0x21324356);
            out.writeInt ((int) numBytes);
            out.write (text, numBytes);
            out.writeByte (0);
        }

        return block;
    }

    // Byte mutations inside a slot snapshot, on its text when it has the wrapper.
    inline juce::MemoryBlock mutateSnapshotBytes (const juce::MemoryBlock& snapshot)
    {
        const auto* bytes = static_cast<const uint8_t*> (snapshot.getData());
        const auto size = snapshot.getSize();
        const bool wrapped = size > 8 && juce::ByteOrder::littleEndianInt (bytes) == 0x21324356;
        const auto* start = wrapped ? bytes + 8 : bytes;
        auto length = wrapped ? juce::jmin (size - 8, (size_t) juce::ByteOrder::littleEndianInt (bytes + 4)) : size;

        if (wrapped)
            if (const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, length)))
                length = (size_t) (zero - start);

        const auto capacity = juce::jmin (maxSlotSnapshotBytes - 9, juce::jmax (length * 2, length + 256));

        if (length > capacity)
            return {};

        std::vector<uint8_t> buffer (capacity);
        std::memcpy (buffer.data(), start, length);
        const auto mutated = LLVMFuzzerMutate (buffer.data(), length, capacity);

        if (wrapped)
            return wrapXmlText (buffer.data(), mutated);

        return juce::MemoryBlock (buffer.data(), mutated);
    }

    // Edits the snapshot of one slot of a host state in place; false when there is none
    // that decodes.
    inline bool mutateSlotSnapshot (juce::XmlElement& state, Rng& rng, size_t budget)
    {
        auto* slot = pickChildElement (state, rng);

        if (slot == nullptr)
            return false;

        juce::MemoryBlock snapshot;

        if (! decodeBase64Block (slot->getAllSubText().trim(), snapshot))
            return false;

        juce::MemoryBlock edited;

        if (auto document = rng.oneIn (4) ? nullptr : getExternalXmlFromBinary (snapshot.getData(), snapshot.getSize()))
        {
            mutateDocument (*document, rng, budget);
            const auto text = writeDocument (*document, rng);
            edited = wrapXmlText (text.toRawUTF8(), rawSize (text));
        }
        else
        {
            edited = mutateSnapshotBytes (snapshot);
        }

        if (edited.isEmpty())
            return false;

        slot->deleteAllChildElements();
        slot->addTextElement (edited.toBase64Encoding());
        return true;
    }

    /** The custom mutator for a preset file: an XML text. */
    inline size_t mutatePresetFile (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
    {
        Rng rng (seed);

        if (data == nullptr || size == 0 || rng.oneIn (4))
            return handOver (data, size, maxSize);

        // A tree to mutate, from bytes the preset reader would take (UTF-8) or from their
        // Windows-1252 reading otherwise; what is written back is UTF-8 either way.
        juce::MemoryInputStream in (data, size, false);
        auto document = parseExternalXml (in.readEntireStreamAsString());

        if (document == nullptr)
            return handOver (data, size, maxSize);

        mutateDocument (*document, rng, maxSize > size ? maxSize - size : 0);
        const auto text = writeDocument (*document, rng);
        return writeOut (text.toRawUTF8(), rawSize (text), data, size, maxSize);
    }

    /** The custom mutator for a host state: the wrapped state document, mostly one of its
        slot snapshots. */
    inline size_t mutateHostState (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
    {
        Rng rng (seed);

        if (data == nullptr || size == 0 || rng.oneIn (4))
            return handOver (data, size, maxSize);

        auto state = getExternalXmlFromBinary (data, size);

        if (state == nullptr)
            return handOver (data, size, maxSize);

        // Base64 takes four characters for three bytes.
        const auto budget = maxSize > size ? (maxSize - size) / 2 : 0;

        if (rng.oneIn (4) || ! mutateSlotSnapshot (*state, rng, budget))
            mutateDocument (*state, rng, budget);

        const auto text = writeDocument (*state, rng);

        const auto block = wrapXmlText (text.toRawUTF8(), rawSize (text));
        return writeOut (block.getData(), block.getSize(), data, size, maxSize);
    }
} // namespace xmlfuzz
