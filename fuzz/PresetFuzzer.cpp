// libFuzzer target: arbitrary bytes as a preset file on disk, read the way the preset
// menu loads one. Any crash, hang or sanitizer report is a fault: a damaged or
// hand-edited preset must be refused or read, never take the host down.

#include "engine/PluginProcessor.h"
#include "presetui/PresetActions.h"
#include "state/AppFolders.h"

#include <cstdlib>

namespace
{
    struct FuzzHost
    {
        FuzzHost()
        {
            // The processor writes its preset folders under HOME: keep them out of the real one.
            home = juce::File::createTempFile ("mirellux-fuzz-home");
            home.createDirectory();
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

            processor = std::make_unique<DrovasMirelluxAudioProcessor>();

            const auto userFolder = vyrDSP::paths::presetRoot ("MIRELLUX").getChildFile ("User");
            userFolder.createDirectory();
            presetFile = userFolder.getChildFile ("Fuzzed.vyr");
        }

        ~FuzzHost()
        {
            processor.reset();
            home.deleteRecursively();
        }

        juce::ScopedJuceInitialiser_GUI juce;
        juce::File home;
        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        juce::File presetFile;
    };

    FuzzHost* host = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static FuzzHost instance;
    host = &instance;
    return 0;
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
