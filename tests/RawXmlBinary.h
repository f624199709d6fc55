#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace testing_support
{
    // The binary wrapper of AudioProcessor::copyXmlToBinary (magic, length, UTF-8 text, a
    // zero) around a text as it stands: JUCE's writer would escape what a test of the
    // readers needs raw.
    inline juce::MemoryBlock rawXmlBinary (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) 0x21324356);
        // The bytes as they stand: getNumBytesAsUTF8 counts the characters' shortest forms.
        const auto numBytes = std::strlen (text.toRawUTF8());
        out.writeInt ((int) numBytes);
        out.write (text.toRawUTF8(), numBytes);
        out.writeByte (0);
        return block;
    }
} // namespace testing_support
