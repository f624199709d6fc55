// The chain's voicing as a whole: low-level sines through the processor at
// 48 kHz, the level at the test frequency compared between two settings, against
// the gain change that the stage's own filter definition gives. A swapped tone
// lane, an inverted tone weight, a Bite stage left out or a user filter in the
// wrong place shows up here even when every unit passes on its own.

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int blockSize = 512;
    constexpr float amplitude = 0.001f; // -60 dBFS: the clipper stays within a few 1e-5 of linear
    constexpr int settleSamples = 24000;
    constexpr int measureSamples = 24000;

    using Setting = std::vector<std::pair<const char*, float>>;

    // The level (linear amplitude) of the frequency f in each output channel, after
    // the filters have settled. The parameters are set before preparation, so no
    // smoother ramps.
    std::array<double, 2> levelAt (double f, const Setting& setting)
    {
        DrovasMirelluxAudioProcessor processor;
        for (const auto& [id, value] : setting)
        {
            auto* param = processor.apvts.getParameter (id);
            EXPECT_NE (param, nullptr) << id;
            if (param != nullptr)
                param->setValueNotifyingHost (param->convertTo0to1 (value));
        }
        processor.setRateAndBufferSizeDetails (fs, blockSize);
        processor.prepareToPlay (fs, blockSize);

        const int total = settleSamples + measureSamples;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::array<std::complex<double>, 2> sum {};

        for (int start = 0; start < total; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = amplitude * static_cast<float> (std::sin (2.0 * M_PI * f * (start + i) / fs));
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }

            processor.processBlock (buffer, midi);

            for (int i = 0; i < blockSize; ++i)
            {
                const int n = start + i;
                if (n < settleSamples)
                    continue;
                const auto phasor = std::polar (1.0, -2.0 * M_PI * f * n / fs);
                for (int ch = 0; ch < 2; ++ch)
                    sum[static_cast<size_t> (ch)] += static_cast<double> (buffer.getSample (ch, i)) * phasor;
            }
        }

        return { 2.0 * std::abs (sum[0]) / measureSamples, 2.0 * std::abs (sum[1]) / measureSamples };
    }

    double toDb (double gain) { return 20.0 * std::log10 (gain); }

    // The fixed stages as the chain defines them (JUCE's coefficient makers, gains as
    // linear factors), evaluated at f.
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    double lowShelfDb (double f, double hz, double db)
    {
        return toDb (Coefficients::makeLowShelf (fs, hz, 0.707, std::pow (10.0, db / 20.0))->getMagnitudeForFrequency (f, fs));
    }

    double highShelfDb (double f, double hz, double db)
    {
        return toDb (Coefficients::makeHighShelf (fs, hz, 0.707, std::pow (10.0, db / 20.0))->getMagnitudeForFrequency (f, fs));
    }

    double biteDb (double f)
    {
        return toDb (Coefficients::makePeakFilter (fs, 2500.0, 0.5, std::pow (10.0, 5.0 / 20.0))->getMagnitudeForFrequency (f, fs));
    }

    // The user filters: second-order state-variable filters with resonance 1/sqrt 2,
    // discretised by the trapezoidal rule with the cutoff prewarped, which is the
    // analogue prototype at the warped frequency tan(pi f / fs) / tan(pi fc / fs).
    double userFilterDb (bool highPass, double f, double cutoff)
    {
        const double w = std::tan (M_PI * f / fs) / std::tan (M_PI * cutoff / fs);
        const double magnitude = (highPass ? w * w : 1.0) / std::hypot (1.0 - w * w, std::sqrt (2.0) * w);
        return toDb (magnitude);
    }

    struct Case
    {
        std::string name;
        double frequency;
        Setting reference, changed;
        double expectedDb; // level with `changed` over level with `reference`
    };

    std::vector<Case> cases()
    {
        std::vector<Case> table;

        // Tone: 10 is the bright pair (-8 dB low shelf at 300 Hz, +8 dB high shelf at
        // 900 Hz), 0 the dark pair (the signs turned), 5 the flat pair.
        for (double f : { 100.0, 5000.0 })
        {
            table.push_back ({ "Tone 10", f, { { "ts9ToneKnob", 5.0f } }, { { "ts9ToneKnob", 10.0f } },
                               lowShelfDb (f, 300.0, -8.0) + highShelfDb (f, 900.0, 8.0) });
            table.push_back ({ "Tone 0", f, { { "ts9ToneKnob", 5.0f } }, { { "ts9ToneKnob", 0.0f } },
                               lowShelfDb (f, 300.0, 8.0) + highShelfDb (f, 900.0, -8.0) });
        }

        // Bite: the +5 dB peak at 2.5 kHz before the clipper and again after it.
        table.push_back ({ "Bite 10", 2500.0, { { "ts9BiteKnob", 0.0f } }, { { "ts9BiteKnob", 10.0f } },
                           2.0 * biteDb (2500.0) });

        // User filters at 1 kHz, against off, at the cutoff, one decade and 2.3
        // octaves into the stop band, before and after the pedal.
        const double octaves = std::pow (2.0, 2.3);
        for (float placement : { 0.0f, 1.0f })
        {
            const std::string where = placement > 0.0f ? " post" : " pre";
            for (double f : { 1000.0, 100.0, 1000.0 / octaves })
                table.push_back ({ "high-pass" + where, f, { { "filterButton", placement }, { "hpfHz", 0.0f } },
                                   { { "filterButton", placement }, { "hpfHz", 1000.0f } },
                                   userFilterDb (true, f, 1000.0) });
            for (double f : { 1000.0, 10000.0, 1000.0 * octaves })
                table.push_back ({ "low-pass" + where, f, { { "filterButton", placement }, { "lpfHz", 20001.0f } },
                                   { { "filterButton", placement }, { "lpfHz", 1000.0f } },
                                   userFilterDb (false, f, 1000.0) });
        }

        // Level and Output scale the wet signal linearly.
        for (float db : { 12.0f, -24.0f })
            table.push_back ({ "Level", 1000.0, { { "ts9LevelKnob", 0.0f } }, { { "ts9LevelKnob", db } }, db });
        for (float db : { 12.0f, -30.0f })
            table.push_back ({ "Output", 1000.0, { { "outputGain", 0.0f } }, { { "outputGain", db } }, db });

        return table;
    }
} // namespace

TEST (ChainResponse, EachStageChangesTheLevelAsItsFilterDefines)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name + " at " + std::to_string (c.frequency) + " Hz");
        const auto reference = levelAt (c.frequency, c.reference);
        const auto changed = levelAt (c.frequency, c.changed);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            ASSERT_GT (reference[ch], 0.0);
            EXPECT_NEAR (toDb (changed[ch] / reference[ch]), c.expectedDb, 0.3) << "channel " << ch;
        }
    }
}
