// processBlock at 48 kHz in 512-frame blocks. Reports ns per channel-sample
// and the real-time factor (audio time processed per second of CPU time).
//
//   build/bench/MirelluxBench            (a Release build)

#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The id must name a parameter of the tree, because the lookup gives null for an unknown one
    // and the result is dereferenced at once.
    void setRaw (DrovasMirelluxAudioProcessor& p, const char* id, float value)
    {
        // What host automation leaves for the audio thread: the raw value.
        p.apvts.getRawParameterValue (id)->store (value);
    }

    void everythingOn (DrovasMirelluxAudioProcessor& p)
    {
        setRaw (p, "ts9DriveKnob", 10.0f);
        setRaw (p, "ts9BiteKnob", 10.0f);
        setRaw (p, "hpfHz", 120.0f);
        setRaw (p, "lpfHz", 7000.0f);
        setRaw (p, "limiterButton", 2.0f);
        setRaw (p, "msDelayForPhase", 6.0f);
        setRaw (p, "globalMix", 50.0f);
    }

    // Flips the listed parameters between two settings on alternate blocks, so each call gives the
    // processor new targets: inputGain is -3 on even blocks and +3 on odd ones, globalMix 40 and
    // then 100.
    void moveEverything (DrovasMirelluxAudioProcessor& p, int block)
    {
        const float k = static_cast<float> (block % 2);
        setRaw (p, "inputGain", -3.0f + 6.0f * k);
        setRaw (p, "outputGain", 2.0f - 4.0f * k);
        setRaw (p, "ts9DriveKnob", 2.0f + 7.0f * k);
        setRaw (p, "ts9ToneKnob", 1.0f + 8.0f * k);
        setRaw (p, "ts9BiteKnob", 9.0f * k);
        setRaw (p, "ts9LevelKnob", -6.0f + 12.0f * k);
        setRaw (p, "limiterButton", 1.0f + k);
        setRaw (p, "channelMode", k);
        setRaw (p, "hpfHz", 100.0f + 400.0f * k);
        setRaw (p, "lpfHz", 3000.0f + 5000.0f * k);
        setRaw (p, "filterButton", k);
        setRaw (p, "wetPolarity", k);
        setRaw (p, "msDelayForPhase", 1.0f + 4.0f * k);
        setRaw (p, "globalMix", 40.0f + 60.0f * k);
    }

    enum class Case
    {
        stereoDefaults,
        stereoMoving,
        monoDefaults,
        stereoEverythingOn,
        monoDualMono
    };

    void processBlockBench (benchmark::State& state, Case which)
    {
        const int channels = (which == Case::monoDefaults || which == Case::monoDualMono) ? 1 : 2;

        DrovasMirelluxAudioProcessor processor;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        // Settings are stored before prepareToPlay, so preparation already runs with them and the
        // first timed block does not start with a jump from the defaults.
        if (which == Case::stereoEverythingOn)
            everythingOn (processor);
        if (which == Case::monoDualMono)
            setRaw (processor, "channelMode", 1.0f); // a mono track whose settings came from a Dual Mono one
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // A guitar-like input: a few partials and some noise, cycled.
        constexpr int noiseBlocks = 64;
        // 64 blocks of 512 frames make 32768 samples, about 0.68 s of input. The fixed seed gives
        // each run the same noise.
        juce::AudioBuffer<float> source (channels, blockSize * noiseBlocks);
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.05f, 0.05f);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (ch, i,
                                  0.4f * std::sin (2.0f * 3.14159265f * 196.0f * static_cast<float> (i) / 48000.0f)
                                      + dist (rng));

        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        int block = 0;
        double seconds = 0.0;

        for (auto _ : state)
        {
            // processBlock works in place, so the input is copied in afresh each time; otherwise
            // the next block would process the last one's output.
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, source, ch, (block % noiseBlocks) * blockSize, blockSize);
            if (which == Case::stereoMoving)
                moveEverything (processor, block);

            // Only processBlock lies between the two clock readings. The copy and the parameter
            // moves above stay out of both counters, though the library's own timing of the loop
            // includes them.
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++block;
        }

        // For example, 100 stereo blocks are 102400 channel-samples and 1.067 s of audio; if they
        // took 0.01024 s, the counters read 100 ns and a factor of about 104. The factor leaves
        // channels out, since they play at the same time.
        const double channelSamples = static_cast<double> (block) * blockSize * channels;
        state.counters["ns_per_channel_sample"] = seconds * 1.0e9 / channelSamples;
        state.counters["realtime_factor"] = (static_cast<double> (block) * blockSize / sampleRate) / seconds;
    }
} // namespace

// The library may call the function several times with growing iteration counts until a run lasts
// long enough; each call builds and prepares a new processor.
BENCHMARK_CAPTURE (processBlockBench, 1_stereo_defaults, Case::stereoDefaults)->MinTime (1.0);
BENCHMARK_CAPTURE (processBlockBench, 2_stereo_every_parameter_moving, Case::stereoMoving)->MinTime (1.0);
BENCHMARK_CAPTURE (processBlockBench, 3_mono_defaults, Case::monoDefaults)->MinTime (1.0);
BENCHMARK_CAPTURE (processBlockBench, 4_stereo_everything_on, Case::stereoEverythingOn)->MinTime (1.0);
BENCHMARK_CAPTURE (processBlockBench, 5_mono_dual_mono, Case::monoDualMono)->MinTime (1.0);

int main (int argc, char** argv)
{
    // The processor's timers and preset store expect a message manager; keep
    // the benchmark's files away from the real home.
    char folder[] = "/tmp/mirellux-bench-home-XXXXXX";
    // mkdtemp replaces the six X characters in place, so folder then holds the real path. HOME has
    // to change before JUCE starts and the first processor is built.
    if (::mkdtemp (folder) != nullptr)
        ::setenv ("HOME", folder, 1);

    // Lives until main returns, so the message manager outlasts the processors the benchmarks
    // create.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::File (juce::String (folder)).deleteRecursively();
    return 0;
}
