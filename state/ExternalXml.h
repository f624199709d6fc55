#pragma once

#include <juce_core/juce_core.h>

/*  Reading XML and binary blobs that come from outside the running instance (host
    state, slot snapshots, preset files). JUCE's XML parser recurses once per nesting
    level and expands DOCTYPE entities without limit, so every such text goes through
    isExternalXmlSafe before it reaches the parser.
*/

/** Deepest element nesting any of our documents needs (root plus one level of
    children), with room to spare. */
constexpr int maxExternalXmlDepth = 8;

/** Largest SlotSnapshot, in bytes. */
constexpr size_t maxSlotSnapshotBytes = 1048576;

/** Most character references one attribute value may hold. JUCE's parser reads them in
    time that grows with the square of their number; its writer turns every non-ASCII
    character and each of & " < > into one, so the longest preset key we keep (4096
    bytes) needs at most 4096. */
constexpr int maxAttributeReferences = 16384;

/** Most bytes the parser may copy for the character references in one document's
    attribute values: at each reference it copies the value read so far, so the sum of
    those lengths is its work. 2^28 bytes take about a tenth of a second (a long value is
    a fresh mapping of memory at each copy); the longest preset key we keep, in its worst
    characters, needs under 2^24, and two values of 16384 references each in a row fit. */
constexpr juce::uint64 maxReferenceCopyBytes = (juce::uint64) 1 << 28;

/** Most attributes on one element. The value tree sets each one by looking its name up
    among those before it, the writers likewise, and the parser pools every distinct
    name in one sorted list: all of that grows with the square of the number. Our
    documents carry at most 12 (the host state's root). */
constexpr int maxAttributesPerElement = 64;

/** Most elements in one document, CDATA sections counted with them (each is a node, and so
    bounds the text nodes between them), which with maxAttributesPerElement bounds the names the
    parser pools for it (8192: a host state and its two slots read in under a tenth of a
    second with every name distinct). Our documents hold at most 16 (a preset: the root
    and one child for each parameter); a parameter tree repeating its children beyond
    the bound is refused. */
constexpr int maxElementsPerDocument = 128;

/** Checks, without building anything, that a text is XML of a plain shape the parser
    handles safely: no DOCTYPE, only the predefined and numeric character references,
    no markup inside attribute values, no processing instruction inside an element,
    elements nested at most maxDepth deep, names of ASCII characters only, no attribute
    name starting with "base64:" (which ValueTree::fromXml decodes as binary data,
    sizing its buffer from the text), at most maxAttributeReferences character
    references in one attribute value and at most maxReferenceCopyBytes of copying for
    them in the whole document, at most maxAttributesPerElement attributes on an element and
    maxElementsPerDocument elements and CDATA sections, and the text in shortest form
    (isShortestFormUtf8). Comments, instructions and names end exactly
    where the parser ends them. Anything the check does not understand is refused. Stops
    at the end of the first top-level element, as the parser does. */
bool isExternalXmlSafe (const juce::String& text, int maxDepth = maxExternalXmlDepth);

/** Whether a text's bytes are exactly JUCE's UTF-8 encoding of the characters JUCE decodes
    from them. JUCE's decoder reads overlong sequences ("C0 BC" is '<') and cut ones, so
    text that is not in this form reads as other characters than its bytes show: such
    outside text (a document, a file name, a key) is refused. Every character JUCE writes,
    lone surrogates and controls included, passes. */
bool isShortestFormUtf8 (const juce::String& text);

/** Whether every character of a text is within Unicode (at most U+10FFFF). A file name
    can decode beyond it; the writer turns such a character into a reference that no
    reader accepts, so a text holding one never goes into a document. */
bool isWithinUnicode (const juce::String& text);

/** Parses outside XML text after isExternalXmlSafe; null when refused or malformed, and
    when the parser throws. */
std::unique_ptr<juce::XmlElement> parseExternalXml (const juce::String& text,
                                                    int maxDepth = maxExternalXmlDepth);

/** Reads an outside XML file: opens it once, takes it only when what was opened is a regular
    file of at most maxBytes, refuses bytes that are not in shortest-form UTF-8 (a UTF-8
    byte order mark aside) before any decoding, and parses that very text through
    parseExternalXml. Null when any of that fails. JUCE's own file readers turn bytes that
    are not UTF-8 into Windows-1252 text, so a check of their text and a second reading of
    the file see different characters: callers take the returned tree and never read the
    file again. Never opens devices, pipes or folders. */
std::unique_ptr<juce::XmlElement> readExternalXmlFile (const juce::File& file, juce::int64 maxBytes,
                                                       int maxDepth = maxExternalXmlDepth);

/** Like juce::AudioProcessor::getXmlFromBinary (same wrapper: magic, length, UTF-8 text),
    but parses through parseExternalXml. */
std::unique_ptr<juce::XmlElement> getExternalXmlFromBinary (const void* data, size_t sizeInBytes);

/** Decodes juce::MemoryBlock's base64 text form ("<size>.<chars>") only when the size
    prefix is plain decimal digits within 1..maxBytes and the rest is exactly the
    number of alphabet characters that size needs. JUCE's own decoder trusts the prefix
    to size its buffer. On failure the block is left empty. */
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out,
                        size_t maxBytes = maxSlotSnapshotBytes);
