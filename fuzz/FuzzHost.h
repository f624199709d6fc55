#pragma once

// What every fuzz target runs against: a live processor whose preset folders sit in a
// temporary HOME of its own, kept for the whole run and removed at its end.

#include "engine/PluginProcessor.h"

#include <cstdlib>
#include <memory>

struct FuzzHost
{
    FuzzHost()
    {
        // The processor writes its preset folders under HOME: keep them out of the real one.
        home = juce::File::createTempFile ("mirellux-fuzz-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<DrovasMirelluxAudioProcessor>();
    }

    ~FuzzHost()
    {
        processor.reset();
        home.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
};
