// libFuzzer target: arbitrary bytes as a preset file on disk, read the way the preset
// menu loads one. Any crash, hang or sanitizer report is a fault: a damaged or
// hand-edited preset must be refused or read, never take the host down.

#include "FuzzHost.h"
#include "XmlMutator.h"
#include "presetui/PresetActions.h"
#include "state/AppFolders.h"

namespace
{
    // The input goes to one preset file in the User folder.
    struct PresetFuzzHost : FuzzHost
    {
        PresetFuzzHost()
        {
            const auto userFolder = vyrDSP::paths::presetRoot ("MIRELLUX").getChildFile ("User");
            userFolder.createDirectory();
            presetFile = userFolder.getChildFile ("Fuzzed.vyr");
        }

        juce::File presetFile;
    };

    PresetFuzzHost* host = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static PresetFuzzHost instance;
    host = &instance;
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return xmlfuzz::mutatePresetFile (data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! host->presetFile.replaceWithData (data, size))
        std::abort(); // the fuzzer itself could not write its input

    const auto tree = readPresetTreeForLoad (host->presetFile, host->processor->apvts);

    // Whatever was accepted must be a parameter tree that writes out again.
    if (tree.isValid() && (tree.getType() != host->processor->apvts.state.getType() || tree.createXml() == nullptr))
        std::abort();

    return 0;
}
