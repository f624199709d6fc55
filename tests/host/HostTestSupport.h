/*
 * Finds, loads and drives the plug-in's built VST3 and LV2 bundles through JUCE's hosting classes.
 * A format object turns a bundle into a description and the description into an instance with the
 * asked channel layout; that instance can then be fed a sine whose last output block is measured.
 * A failed load is recorded with GoogleTest and comes back as nullptr, so callers check the
 * pointer before use. Saved state can also be handed to a new VST3 instance.
 */
#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

// Loading the built bundles the way a host does.
namespace hosttest
{
    enum class Format
    {
        vst3,
        lv2
    };

    inline std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format f)
    {
        if (f == Format::vst3)
            return std::make_unique<juce::VST3PluginFormat>();
        return std::make_unique<juce::LV2PluginFormat>();
    }

    // Finds the plug-in's description through the given format; LV2 bundles are made
    // known to that format's world by searching their folder.
    inline std::optional<juce::PluginDescription> describe (juce::AudioPluginFormat& format, Format f)
    {
        juce::StringArray ids;

        if (f == Format::vst3)
            ids.add (juce::File (MIRELLUX_VST3_PATH).getFullPathName());
        else
            ids = format.searchPathsForPlugins (juce::FileSearchPath (juce::File (MIRELLUX_LV2_FOLDER).getFullPathName()),
                                                false);

        for (const auto& id : ids)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, id);
            // The match is returned as a copy, since found deletes its descriptions when it goes
            // out of scope.
            for (auto* d : found)
                if (d->name == "MIRELLUX")
                    return *d;
        }
        return std::nullopt;
    }

    inline std::optional<juce::PluginDescription> describe (Format f)
    {
        auto format = makeFormat (f);
        return describe (*format, f);
    }

    // Creates an instance with the given channel count on input and output, not yet prepared.
    inline std::unique_ptr<juce::AudioPluginInstance> load (Format f, int channels = 2, double rate = 48000.0,
                                                            int block = 512)
    {
        // One format object does both the search and the creation: describe() makes an LV2 bundle
        // known to the object it is given, so the instance has to come from that same one.
        auto format = makeFormat (f);
        auto desc = describe (*format, f);
        if (! desc)
        {
            // ADD_FAILURE marks the test as failed but still lets this function return a value;
            // GoogleTest's fatal macros need a void function.
            ADD_FAILURE() << "bundle not found";
            return nullptr;
        }

        juce::String error;
        auto plugin = format->createInstanceFromDescription (*desc, rate, block, error);
        if (plugin == nullptr)
        {
            ADD_FAILURE() << error;
            return nullptr;
        }

        // Every count other than 1 selects stereo. A later playSine() call must be given the
        // channel count chosen here.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! plugin->setBusesLayout (layout))
        {
            ADD_FAILURE() << "layout refused: " << channels;
            return nullptr;
        }

        return plugin;
    }

    struct BlockStats
    {
        float rms = 0.0f;
        float peak = 0.0f;
        bool allFinite = true;
    };

    // Plays a sine through the plug-in for a number of blocks; measures the last block.
    inline BlockStats playSine (juce::AudioPluginInstance& plugin, int channels, double rate, int block,
                                float frequency, float amplitude, int blocks)
    {
        plugin.setRateAndBufferSizeDetails (rate, block);
        plugin.prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        BlockStats stats;
        double phase = 0.0;

        // At least one block is needed, or the measurement below would read samples nobody wrote.
        // The phase carries over from block to block, so the sine has no jumps at block edges.
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto s = amplitude * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * frequency / rate;
                for (int ch = 0; ch < channels; ++ch)
                    buffer.setSample (ch, i, s);
            }

            // The output replaces the input in the same buffer, so after the loop it holds the
            // last processed block.
            plugin.processBlock (buffer, midi);
        }

        double sum = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto s = buffer.getSample (ch, i);
                stats.allFinite = stats.allFinite && std::isfinite (s);
                // A NaN sample leaves the peak as it was, because comparisons with NaN are false;
                // allFinite is what records it.
                stats.peak = std::max (stats.peak, std::abs (s));
                sum += (double) s * s;
            }
        }
        // The mean covers the samples of all channels, 2 * 512 = 1024 for a stereo block of 512.
        // An unaltered sine of amplitude 0.25 would give about 0.177.
        stats.rms = (float) std::sqrt (sum / (channels * block));
        plugin.releaseResources();
        return stats;
    }

    // A fresh instance of the VST3, as a host reopening a project makes it, given the state.
    inline std::unique_ptr<juce::AudioPluginInstance> reopen (const juce::MemoryBlock& saved)
    {
        auto plugin = load (Format::vst3);
        if (plugin != nullptr)
            plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        return plugin;
    }
} // namespace hosttest
