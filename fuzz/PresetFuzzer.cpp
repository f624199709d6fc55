// libFuzzer target: arbitrary bytes as a preset file on disk, read the way the preset
// menu loads one. Any crash, hang or sanitizer report is a fault: a damaged or
// hand-edited preset must be refused or read, never take the host down. A preset the
// reader accepts must also travel: it is applied as the load applies it, saved as "Save
// preset" saves it, and the saved file read and applied again; a refusal of that file, or
// any parameter value that differs, aborts.

#include "FuzzHost.h"
#include "XmlMutator.h"
#include "presetui/PresetActions.h"
#include "state/AppFolders.h"

#include <cstdio>
#include <vector>

namespace
{
    // The input goes to one preset file in the User folder; the plug-in saves beside it.
    struct PresetFuzzHost : FuzzHost
    {
        PresetFuzzHost()
        {
            const auto userFolder = vyrDSP::paths::presetRoot ("MIRELLUX").getChildFile ("User");
            userFolder.createDirectory();
            presetFile = userFolder.getChildFile ("Fuzzed.vyr");
            savedFile = userFolder.getChildFile ("Saved.vyr");
        }

        juce::File presetFile, savedFile;
    };

    PresetFuzzHost* host = nullptr;

    // The preset menu's load, without the window.
    void load (DrovasMirelluxAudioProcessor& p, juce::ValueTree tree, const juce::String& key)
    {
        applyLoadedPresetTree (p, *p.presetManager, std::move (tree), key);
    }

    // Every parameter's value in its own units, as the preset writer takes it.
    std::vector<float> liveValues (DrovasMirelluxAudioProcessor& p)
    {
        std::vector<float> values;

        for (auto* param : p.getParameters())
            values.push_back (p.apvts.getRawParameterValue (static_cast<juce::AudioProcessorParameterWithID*> (param)->paramID)->load());

        return values;
    }

    [[noreturn]] void finding (const char* what, const juce::String& detail = {})
    {
        std::fprintf (stderr, "\n*** Round trip: %s %s\n", what, detail.toRawUTF8());
        std::abort();
    }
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
    auto& processor = *host->processor;

    if (! host->presetFile.replaceWithData (data, size))
        std::abort(); // the fuzzer itself could not write its input

    const auto tree = readPresetTreeForLoad (host->presetFile, processor.apvts);

    if (! tree.isValid())
        return 0;

    // Whatever was accepted must be a parameter tree that loads, saves, and reads back
    // to the same values.
    if (tree.getType() != processor.apvts.state.getType())
        finding ("the reader accepts a tree of another type");

    host->resetParameters (processor);
    load (processor, tree, "User/Fuzzed");
    const auto loaded = liveValues (processor);

    const auto result = processor.presetManager->savePreset (host->savedFile);

    if (result.code != 0)
        finding ("saving the loaded preset fails:", result.message);

    const auto again = readPresetTreeForLoad (host->savedFile, processor.apvts);

    if (! again.isValid())
        finding ("the reader refuses the preset the plug-in saved");

    host->resetParameters (processor);
    load (processor, again, "User/Saved");
    const auto reloaded = liveValues (processor);

    for (size_t i = 0; i < loaded.size(); ++i)
        if (! (loaded[i] == reloaded[i]))
            finding ("a parameter value differs after the reload:",
                     static_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[(int) i])->paramID + " "
                         + juce::String (loaded[i], 9) + " / " + juce::String (reloaded[i], 9));

    return 0;
}
