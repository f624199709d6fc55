/*
 * Turns file names into BinaryData identifiers and finds embedded bytes by a linear search over
 * the original file names.
 */
#include "EmbeddedResources.h"

#include "BinaryData.h"

juce::String resourceNameForFile (const juce::String& fileName)
{
    juce::String name;
    name.preallocateBytes (fileName.getNumBytesAsUTF8());

    for (auto p = fileName.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        name += juce::CharacterFunctions::isLetterOrDigit (c) ? c : (juce::juce_wchar)'_';
    }

    // Tested on the finished name: "8 bit.png" has become "8_bit_png" by now and leaves as
    // "_8_bit_png".
    if (name.isNotEmpty() && juce::CharacterFunctions::isDigit (name[0]))
        name = "_" + name;

    return name;
}

const char* findEmbeddedFile (const juce::String& fileName, int& size)
{
    size = 0;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // Both lists share one index, and getNamedResource fills in size.
        if (fileName.equalsIgnoreCase (BinaryData::originalFilenames[i]))
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
    }

    return nullptr;
}
