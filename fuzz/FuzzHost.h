#pragma once

// What every fuzz target runs against: a live processor whose preset folders sit in a
// temporary HOME of its own, kept for the whole run and removed at its end, and the
// parameters a fresh instance starts with.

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
        freshParameters = processor->apvts.copyState();
    }

    // Sets every parameter back to a fresh instance's value, as a tree replacement. A
    // parameter only moves when its new value differs from the one it has, so each input
    // starts from these: what it gives then never depends on the inputs before it.
    void resetParameters (DrovasMirelluxAudioProcessor& p) const
    {
        const juce::ScopedLock sl (p.slotOperationLock);
        const vyrDSP::rt::ScopedFlag suppress (&p.suppressDirtyTracking);
        const vyrDSP::rt::StateApplySequence::ScopedApply apply (p.stateApply);
        p.apvts.replaceState (freshParameters.createCopy());
    }

    ~FuzzHost()
    {
        processor.reset();
        home.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
    juce::ValueTree freshParameters;
};
