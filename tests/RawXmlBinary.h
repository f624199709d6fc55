#pragma once

#include <juce_core/juce_core.h>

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
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return block;
    }
} // namespace testing_support
