/*
 * Turns block peaks into held peaks and 0..1 meter positions. updateAfterBlock moves the holds
 * while blocks arrive; once the last block is fallbackDelay old, tick decays the same holds
 * instead. tick judges this from lastBlockTime, which updateAfterBlock does not stamp, so whoever
 * runs the blocks must keep it current.
 */
#include "Metering.h"

#include <algorithm>
#include <cmath>

namespace vyrDSP::dsp
{
    namespace
    {
        constexpr auto relaxed = std::memory_order_relaxed;
    }

    float meterPosition (float linearPeak) noexcept
    {
        const float db = 20.0f * std::log10 (std::max (linearPeak, 1.0e-7f));
        // The negated comparison also catches NaN, which std::max passes through from its first
        // argument.
        if (! (db > -80.0f))
            return 0.0f;

        const float d = std::min (db, 0.0f);
        // Both scales give 0.5 at -24 dB. At -12 dB a is about 0.607 and b is 0.75; u clamps to 1,
        // so the position is 0.75.
        const float a = (d + 80.0f) / 56.0f * 0.5f;
        const float b = (d + 24.0f) / 24.0f * 0.5f + 0.5f;
        const float u = std::clamp ((d + 30.0f) / 12.0f, 0.0f, 1.0f);
        const float s = u * u * (3.0f - 2.0f * u);
        float position = a + (b - a) * s;

        if (! std::isfinite (position))
            return 0.0f;
        position = std::clamp (position, 0.0f, 1.0f);
        return position < 0.0005f ? 0.0f : position;
    }

    void IoMeters::reset (double now) noexcept
    {
        v.inputPeakHold.store (0.0f, relaxed);
        v.outputPeakHold.store (0.0f, relaxed);
        v.inputMeterLevel.store (0.0f, relaxed);
        v.outputMeterLevel.store (0.0f, relaxed);
        v.lastBlockTime.store (now, relaxed);
        v.lastMeterTickTime.store (now, relaxed);
    }

    float IoMeters::follow (float hold, float peak, float coefficient) noexcept
    {
        // A non-finite or negative peak counts as silence, so it cannot stick in the hold.
        const float v = (std::isfinite (peak) && peak > 0.0f) ? peak : 0.0f;
        // Rises at once, falls gradually: hold 0.8, peak 0.2 and coefficient 0.9 give 0.74.
        return hold > v ? coefficient * hold + (1.0f - coefficient) * v : v;
    }

    void IoMeters::updateAfterBlock (float inputPeak, float outputPeakLeft, float outputPeakRight, int numSamples,
                                     double sampleRate, int numChannels) noexcept
    {
        if (sampleRate != cachedRate || numSamples != cachedLength)
        {
            // 480 samples at 48 kHz last 0.01 s, giving exp(-0.1), about 0.905. Without a usable
            // rate or length the coefficient is 1 and the hold never falls.
            const double seconds = sampleRate > 1.0 ? numSamples / sampleRate : 0.0;
            cachedCoefficient = (sampleRate > 1.0 && seconds > 0.0) ? static_cast<float> (std::exp (-seconds / 0.1))
                                                                     : 1.0f;
            cachedRate = sampleRate;
            cachedLength = numSamples;
        }

        const float c = cachedCoefficient;
        const float inHold = follow (v.inputPeakHold.load (relaxed), inputPeak, c);
        v.inputPeakHold.store (inHold, relaxed);
        v.inputMeterLevel.store (meterPosition (inHold), relaxed);

        const float outPeak = numChannels >= 2 ? std::max (outputPeakLeft, outputPeakRight) : outputPeakLeft;
        const float outHold = follow (v.outputPeakHold.load (relaxed), outPeak, c);
        v.outputPeakHold.store (outHold, relaxed);
        v.outputMeterLevel.store (meterPosition (outHold), relaxed);
    }

    void IoMeters::tick (double now) noexcept
    {
        const double gap = now - v.lastBlockTime.load (relaxed);
        if (gap >= activityTimeout)
            v.isAudioActive.store (false, relaxed);

        if (gap < fallbackDelay)
        {
            // Keeps the stamp fresh so that the first decaying tick covers one tick interval, not
            // the whole time blocks were running.
            v.lastMeterTickTime.store (now, relaxed);
            return;
        }

        const double lastTick = v.lastMeterTickTime.load (relaxed);
        const double dt = lastTick > 0.0 ? now - lastTick : 1.0 / 60.0;
        v.lastMeterTickTime.store (now, relaxed);
        // The cap limits one late tick to a factor of exp(-1), about 0.37; a clock that steps back
        // leaves the holds unchanged.
        const float f = dt < 0.0 ? 1.0f : static_cast<float> (std::exp (-std::min (dt, 0.15) / 0.15));

        const float inHold = v.inputPeakHold.load (relaxed) * f;
        const float outHold = v.outputPeakHold.load (relaxed) * f;

        // 1e-5 is -100 dB, already below the scale's -80 dB floor, so ending the exponential tail
        // here moves no meter.
        if (inHold < 1.0e-5f && outHold < 1.0e-5f)
        {
            v.inputPeakHold.store (0.0f, relaxed);
            v.outputPeakHold.store (0.0f, relaxed);
            v.inputMeterLevel.store (0.0f, relaxed);
            v.outputMeterLevel.store (0.0f, relaxed);
            return;
        }

        v.inputPeakHold.store (inHold, relaxed);
        v.outputPeakHold.store (outHold, relaxed);
        v.inputMeterLevel.store (meterPosition (inHold), relaxed);
        v.outputMeterLevel.store (meterPosition (outHold), relaxed);
    }
} // namespace vyrDSP::dsp
