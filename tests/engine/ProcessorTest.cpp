/*
 * Checks what the processor tells a host apart from its sound: the bus layouts it accepts, the
 * answers and defaults of a new instance, and its lifetime across threads. The first two tests ask
 * a single processor on the test's own thread. The last one creates and destroys processors on a
 * second thread while the test's thread pumps messages, and the two meet only through an atomic
 * flag.
 */
#include "engine/PluginProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using juce::AudioChannelSet;

TEST (Processor, BusLayoutRule)
{
    DrovasMirelluxAudioProcessor processor;

    struct Case
    {
        const char* name;
        juce::Array<AudioChannelSet> ins, outs;
        bool accepted;
    };
    // Input and output must be the same set, and that set must be mono or stereo. Equality alone
    // is not enough, as the disabled and three-channel rows show, and neither is the channel
    // count: two discrete channels are not stereo.
    const Case cases[] = {
        { "mono to mono", { AudioChannelSet::mono() }, { AudioChannelSet::mono() }, true },
        { "stereo to stereo", { AudioChannelSet::stereo() }, { AudioChannelSet::stereo() }, true },
        { "mono to stereo", { AudioChannelSet::mono() }, { AudioChannelSet::stereo() }, false },
        { "stereo to mono", { AudioChannelSet::stereo() }, { AudioChannelSet::mono() }, false },
        { "no input bus", {}, { AudioChannelSet::stereo() }, false },
        { "no output bus", { AudioChannelSet::stereo() }, {}, false },
        { "disabled output", { AudioChannelSet::disabled() }, { AudioChannelSet::disabled() }, false },
        { "three channels", { AudioChannelSet::createLCR() }, { AudioChannelSet::createLCR() }, false },
        { "same count, other set", { AudioChannelSet::discreteChannels (2) }, { AudioChannelSet::stereo() }, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.ins;
        layout.outputBuses = c.outs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (Processor, FreshInstanceAnswersAndDefaults)
{
    DrovasMirelluxAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "MIRELLUX");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // There is one program, so selecting index 3 must leave the current one at 0, and renaming
    // must leave its name empty.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.getProgramName (7).isEmpty());

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    EXPECT_EQ (processor.apvts.state.getType().toString(), "MIRELLUXParamsV3_RESET");
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("filterOffSentinelsVersion"), 1);
    EXPECT_TRUE (processor.isStateA);
    EXPECT_EQ (processor.slotPresetA, "Factory/Default");
    EXPECT_EQ (processor.slotPresetB, "Factory/Default");
    EXPECT_FALSE (processor.slotHasBaselineA);
    EXPECT_FALSE (processor.slotHasBaselineB);
    // Only the lowest bit is checked; the other flags may have any value.
    EXPECT_EQ (processor.uiShortcutsFlags.load() & 1, 1);

    // Compared by index, so the order counts. Of the layout's parameters only bypassOn is absent.
    const juce::StringArray tracked { "inputGain", "outputGain", "ts9DriveKnob", "ts9LevelKnob", "ts9ToneKnob",
                                      "ts9BiteKnob", "limiterButton", "filterButton", "hpfHz", "lpfHz",
                                      "wetPolarity", "msDelayForPhase", "globalMix", "channelMode" };
    for (int i = 0; i < tracked.size(); ++i)
    {
        EXPECT_EQ (processor.trackedParamIds[(size_t) i], tracked[i]);
        ASSERT_NE (processor.trackedParams[(size_t) i], nullptr);
        EXPECT_EQ (processor.trackedParams[(size_t) i]->getParameterID(), tracked[i]);
    }

    // The lookup by id yields null for an unknown id, so this catches a misspelt one. The values
    // behind these pointers are real units, not proportions: the low-pass reads 20001, not 1.
    for (auto* raw : { processor.rawInputGain, processor.rawDrive, processor.rawTone, processor.rawLevel,
                       processor.rawOutputGain, processor.rawBypass, processor.rawBite, processor.rawLimiter,
                       processor.rawChannelMode, processor.rawFilterPlacement, processor.rawHpf, processor.rawLpf,
                       processor.rawWetPolarity, processor.rawDelayMs, processor.rawGlobalMix })
        EXPECT_NE (raw, nullptr);
    EXPECT_FLOAT_EQ (processor.rawLpf->load(), 20001.0f);
    EXPECT_FLOAT_EQ (processor.rawGlobalMix->load(), 100.0f);
}

TEST (Processor, DestroyedOffTheMessageThreadWhileTimersRun)
{
    // A host may create and destroy instances on its own threads while the message
    // thread keeps running timers; a callback must never reach a half-destroyed one.
    std::atomic<bool> done { false };
    std::thread host ([&done]
    {
        for (int i = 0; i < 40; ++i)
        {
            auto processor = std::make_unique<DrovasMirelluxAudioProcessor>();
            processor->rtAsync.request();
            // Waits 0, 7, 14 or 21 ms in turn, so that destruction falls at different moments
            // relative to the request and the timers.
            std::this_thread::sleep_for (std::chrono::milliseconds (i % 4 * 7));
            processor.reset();
        }
        // Set after the last instance is gone, so messages keep being pumped through every
        // destruction.
        done = true;
    });

    // An EXPECT lets the test reach the join even after a timeout; leaving with the thread still
    // joinable would end the whole program.
    EXPECT_TRUE (testing_support::pumpUntil ([&done] { return done.load(); }, 60000));
    host.join();
}
