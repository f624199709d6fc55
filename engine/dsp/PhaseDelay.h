#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace vyrDSP::dsp
{
    // Two-channel fractional delay with linear interpolation. Same read/write
    // arithmetic as juce::dsp::DelayLine<float, Linear> used with pushSample then
    // popSample, but the storage is sized once in prepare and never touched
    // again from the audio thread.
    class PhaseDelay
    {
    public:
        PhaseDelay() { prepare (0); }

        // Capacity: the largest delay the line must hold, in samples.
        void prepare (int maximumDelaySamples)
        {
            size = std::max (4, maximumDelaySamples + 1);
            buffer.assign (static_cast<size_t> (size) * 2, 0.0f);
            writePos[0] = writePos[1] = 0;
            setDelay (0.0f);
        }

        int getMaximumDelay() const noexcept { return size - 1; }

        void setDelay (float delaySamples) noexcept
        {
            const float upper = static_cast<float> (size - 1);
            const float d = std::clamp (delaySamples, 0.0f, upper);
            delayInt = static_cast<int> (std::floor (d));
            delayFrac = d - static_cast<float> (delayInt);
        }

        float process (int channel, float x) noexcept
        {
            float* line = buffer.data() + channel * size;
            int& w = writePos[channel];
            line[w] = x;

            int i1 = w + delayInt;
            if (i1 >= size)
                i1 -= size;
            int i2 = i1 + 1;
            if (i2 >= size)
                i2 -= size;

            const float v1 = line[i1];
            const float v2 = line[i2];
            w = (w == 0 ? size : w) - 1;
            return v1 + delayFrac * (v2 - v1);
        }

        // process for each sample of a run, in place, with the same arithmetic.
        // The line's recent history and the run are laid out in order in
        // scratch (room for numSamples + getMaximumDelay() + 1 floats), so the
        // interpolation runs over a plain array.
        void process (int channel, float* samples, int numSamples, float* scratch) noexcept
        {
            float* line = buffer.data() + channel * size;
            int& w = writePos[channel];
            const int history = delayInt + 1;
            if (history >= size)
            {
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = process (channel, samples[i]);
                return;
            }

            // The sample pushed j + 1 pushes ago sits at w + 1 + j.
            for (int j = 0, k = w + 1; j < history; ++j, ++k)
                scratch[history - 1 - j] = line[k >= size ? k - size : k];
            std::copy (samples, samples + numSamples, scratch + history);

            // Sample i reads x[i - d] and x[i - d - 1], that is scratch[i + 1] and scratch[i].
            const float frac = delayFrac;
            for (int i = 0; i < numSamples; ++i)
            {
                const float v1 = scratch[i + 1];
                const float v2 = scratch[i];
                samples[i] = v1 + frac * (v2 - v1);
            }

            // Push the run: sample i goes to w - i, wrapping round to the end.
            const float* run = scratch + history;
            for (int i = 0; i < numSamples;)
            {
                const int count = std::min (numSamples - i, w + 1);
                for (int j = 0; j < count; ++j)
                    line[w - j] = run[i + j];
                i += count;
                w -= count;
                if (w < 0)
                    w += size;
            }
        }

        void reset() noexcept
        {
            std::fill (buffer.begin(), buffer.end(), 0.0f);
            writePos[0] = writePos[1] = 0;
        }

        void resetChannel (int channel) noexcept
        {
            if (buffer.empty())
                return;
            std::fill_n (buffer.begin() + channel * size, size, 0.0f);
        }

    private:
        std::vector<float> buffer;
        int size = 4;
        int writePos[2] {};
        int delayInt = 0;
        float delayFrac = 0.0f;
    };
} // namespace vyrDSP::dsp
