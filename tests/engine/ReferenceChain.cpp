/*
 * Runs a mono or stereo overdrive chain one sample at a time: input gain, user filters, high-pass,
 * bite, compressor, saturation, voicing, tone, level, user filters again, output gain, limiter,
 * then a delayed wet signal mixed with the dry one. prepare must come first, because it fixes the
 * sample rate, builds the filters and seeds the smoothers that process relies on. For each block
 * process turns the raw parameters into smoother targets, then picks a run variant that either
 * advances the controls per sample or holds them fixed. Filter states and dynamics gains live in
 * the bank and carry over from block to block.
 */
#include "ReferenceChain.h"
#include "engine/dsp/Saturation.h"


namespace vyrDSP::reference
{
    namespace
    {
        using Coefficients = juce::dsp::IIR::Coefficients<float>;

        // Weights at or below this count as off, which lets run skip a user filter stage or the
        // limiter whose share is negligible.
        constexpr float weightEpsilon = 1.0e-6f;
        // Samples counted down between two cutoff updates. The refresh itself takes one sample
        // more, so a ramping cutoff reaches the filters every 32 samples: at sample 0, then 32,
        // then 64.
        constexpr int svfRefreshInterval = 31;
        constexpr float userFilterResonance = 0.70710678118654752f;

        float gainFactor (float db) noexcept { return decibelsToGain (db); }

        // Lane 0 is left and lane 1 is right, so both channels get the same filter. The upper
        // lanes get default coefficients because run feeds them zeros in these stages.
        void setChannels (BiquadLanes& stage, const BiquadCoefficients& c) noexcept
        {
            stage.setLane (0, c);
            stage.setLane (1, c);
            stage.setLane (2, {});
            stage.setLane (3, {});
        }

        // Runs two versions of a filter in one pass: lanes 0 and 1 hold left and right of the
        // lower version, lanes 2 and 3 left and right of the upper one. The input must be
        // duplicated into both halves first.
        void setPair (BiquadLanes& stage, const BiquadCoefficients& lower, const BiquadCoefficients& upper) noexcept
        {
            stage.setLane (0, lower);
            stage.setLane (1, lower);
            stage.setLane (2, upper);
            stage.setLane (3, upper);
        }

        inline bool isFinite (float v) noexcept { return std::isfinite (v); }

        // Used for the peak readings. An infinity would otherwise stay the maximum for the rest of
        // the block.
        inline float finiteMagnitude (float v) noexcept { return isFinite (v) ? std::abs (v) : 0.0f; }

        // The user high-pass and low-pass in series, each blended in by its on
        // weight, the pair blended in by its placement weight.
        inline Vec4 userFilters (StateVariableFilter& highPass, StateVariableFilter& lowPass, Vec4 x, float hpfOn,
                                 float lpfOn, float placement) noexcept
        {
            // The test is for exact zero, so a weight that is still fading, however small, takes
            // the blended path below.
            if (hpfOn == 0.0f && lpfOn == 0.0f)
            {
                // Both off: the blends return x exactly, so only the filter states
                // move on, and they stay off the signal's dependency chain.
                highPass.highPass (x);
                // With both weights at zero the high-pass stage passes x on unchanged, so the
                // low-pass sees the same input here as it would in the full path.
                lowPass.lowPass (x);
                return x;
            }

            const Vec4 h = highPass.highPass (x);
            // Linear blend between unfiltered and filtered signal: a weight of 0 gives x, 1 gives
            // h, and 0.5 the midpoint. Fading the weight switches the filter without a jump.
            const Vec4 a = x + (h - x) * hpfOn;
            const Vec4 l = lowPass.lowPass (a);
            const Vec4 b = a + (l - a) * lpfOn;
            // Placement scales the effect of the pair as a whole. With a placement of 0.25 the
            // result is x plus a quarter of the difference the two filters make.
            return x + (b - x) * placement;
        }

        // Needs no lower bound because the caller passes only values of 10 or more. The last limit
        // depends on the sample rate and wins over 20000 when it is lower.
        float highPassCutoffTarget (float rounded, double fs) noexcept
        {
            return std::min (std::min (rounded, 20000.0f), userFilterCutoffLimit (fs));
        }

        // Mirror case of the high-pass: the caller has already ruled out values above 20000, so
        // only the bottom and the sample rate limit are applied here.
        float lowPassCutoffTarget (float rounded, double fs) noexcept
        {
            return std::min (std::max (rounded, 10.0f), userFilterCutoffLimit (fs));
        }
    } // namespace

    //==============================================================================
    void ReferenceChain::buildFilterBank()
    {
        // The JUCE factories return reference-counted objects from the heap, and only their values
        // are kept. This allocation is why the bank is built in prepare and not during process.
        const auto make = [] (const Coefficients::Ptr& c) { return BiquadCoefficients::from (*c); };

        setChannels (bank.inputHighPass, make (Coefficients::makeHighPass (fs, 80.0f, 0.7f)));
        setChannels (bank.clipHighPass, make (Coefficients::makeHighPass (fs, 12.0f, 0.707f)));
        setChannels (bank.voicingLowShelf, make (Coefficients::makeLowShelf (fs, 220.0f, 0.707f, gainFactor (1.5f))));
        setChannels (bank.voicingPeak, make (Coefficients::makePeakFilter (fs, 850.0f, 0.65f, gainFactor (3.8f))));
        voicingLowPassHz = voicingLowPassFrequency (fs);
        setChannels (bank.voicingLowPass, make (Coefficients::makeLowPass (fs, voicingLowPassHz, 0.7f)));

        // Both versions share frequency and Q and differ only in gain, 0 dB against 5 dB, so
        // fading between their outputs moves the amount of boost. The same pair sits before and
        // after the saturation, so full bite boosts on both sides of it.
        const auto biteFlat = make (Coefficients::makePeakFilter (fs, 2500.0f, 0.5f, gainFactor (0.0f)));
        const auto biteBoost = make (Coefficients::makePeakFilter (fs, 2500.0f, 0.5f, gainFactor (5.0f)));
        setPair (bank.biteStagePre, biteFlat, biteBoost);
        setPair (bank.biteStagePost, biteFlat, biteBoost);

        // Tone uses three shelf pairs. Bright cuts 8 dB below and lifts 8 dB above, dark does the
        // reverse, and flat has 0 dB in both. Flat and bright share the A stages, while dark has
        // the B stages to itself.
        const auto flatLow = make (Coefficients::makeLowShelf (fs, 300.0f, 0.707f, gainFactor (0.0f)));
        const auto flatHigh = make (Coefficients::makeHighShelf (fs, 900.0f, 0.707f, gainFactor (0.0f)));
        const auto brightLow = make (Coefficients::makeLowShelf (fs, 300.0f, 0.707f, gainFactor (-8.0f)));
        const auto brightHigh = make (Coefficients::makeHighShelf (fs, 900.0f, 0.707f, gainFactor (8.0f)));
        const auto darkLow = make (Coefficients::makeLowShelf (fs, 300.0f, 0.707f, gainFactor (8.0f)));
        const auto darkHigh = make (Coefficients::makeHighShelf (fs, 900.0f, 0.707f, gainFactor (-8.0f)));
        setPair (bank.toneLowA, flatLow, brightLow);
        setChannels (bank.toneLowB, darkLow);
        setPair (bank.toneHighA, flatHigh, brightHigh);
        setChannels (bank.toneHighB, darkHigh);
    }

    void ReferenceChain::prepare (double sampleRate, int newBlockSize, const RawParameterValues& p)
    {
        // Everything below derives coefficients, ramp lengths and delay limits from fs, so it has
        // to be set first.
        fs = effectiveSampleRate (sampleRate);
        blockSize = newBlockSize < 1 ? 64 : newBlockSize;

        bank.compressor.prepare (fs);
        dualMonoActive = std::round (finiteOr (p.channelMode, 0.0f)) > 0.0f ? 1 : 0;

        buildFilterBank();

        // The fallbacks for non-finite input lie outside the active ranges, so a bad value means
        // off: 0 is below 10 for the high-pass, and 20001 is above 20000 for the low-pass.
        // Rounding comes before the range test, so 9.6 Hz becomes 10 and counts as on.
        const float hpfRounded = std::round (finiteOr (p.hpfHz, 0.0f));
        const float lpfRounded = std::round (finiteOr (p.lpfHz, 20001.0f));
        // The cutoff is limited even when the filter is off, so the smoother starts from a usable
        // frequency. A high-pass setting of 0 gives a cutoff of 10 with an on weight of 0.
        const float hpfCutoff = std::min (limitTo (hpfRounded, 10.0f, 20000.0f), userFilterCutoffLimit (fs));
        const float lpfCutoff = std::min (limitTo (lpfRounded, 10.0f, 20000.0f), userFilterCutoffLimit (fs));

        for (auto* f : { &bank.preHighPass, &bank.preLowPass, &bank.postHighPass, &bank.postLowPass })
            f->prepare (fs, userFilterResonance);
        // NaN equals nothing, not even itself, so the next update sets every cutoff even if the
        // frequency is the one used before prepare.
        bank.lastHpfCutoff = bank.lastLpfCutoff = std::numeric_limits<float>::quiet_NaN();
        updateFilterCutoffs (hpfCutoff, lpfCutoff);
        svfRefreshCountdown = 0;

        bank.limiter.resetGains();
        limiterMode = limiterModeFrom (p.limiterMode);
        limiterReleaseCoeff = limiterReleaseCoefficient (limiterMode, fs);

        maxPhaseDelaySamples = maxPhaseDelaySamplesFor (fs);
        // setDelayFrom caps requests at maxPhaseDelaySamples, so the line is made a little longer
        // than the longest delay it can be asked for.
        phaseDelay.prepare (maxPhaseDelaySamples + 8);

        // Current and target start out equal, so the first block begins at the given settings
        // instead of gliding there from leftover values.
        const auto set = [this] (Smoother& s, double rampSeconds, float value)
        {
            s.reset (fs, rampSeconds);
            s.setCurrentAndTargetValue (value);
        };

        set (hpfCutoffSmoothed, 0.02, hpfCutoff);
        set (lpfCutoffSmoothed, 0.02, lpfCutoff);
        set (hpfOnSmoothed, 0.04, hpfRounded >= 10.0f ? 1.0f : 0.0f);
        set (lpfOnSmoothed, 0.02, lpfRounded <= 20000.0f ? 1.0f : 0.0f);
        set (postPlacementSmoothed, 0.02, std::round (finiteOr (p.filterPlacement, 0.0f)) > 0.0f ? 1.0f : 0.0f);
        set (dualMonoSmoothed, 0.023, static_cast<float> (dualMonoActive));

        const float drive = limitTo (finiteOr (p.drive, 5.0f), 0.0f, 10.0f);
        // Written as a negated equality so that a NaN in the cache also leads to a recompute. The
        // cache holds pregain, threshold, makeup and compensation for one drive value, and these
        // must change together.
        if (! (drive == driveCache.drive))
            driveCache = DriveValues::compute (drive);
        set (pregainSmoothed, 0.02, driveCache.pregain);
        set (thresholdSmoothed, 0.02, driveCache.threshold);
        set (makeupSmoothed, 0.02, driveCache.makeup);
        set (toneSmoothed, 0.02, limitTo (finiteOr (p.tone, 5.0f), 0.0f, 10.0f));
        set (biteSmoothed, 0.02, limitTo (finiteOr (p.bite, 0.0f), 0.0f, 10.0f));
        set (levelGainSmoothed, 0.02, levelGainCache.get (limitTo (finiteOr (p.level, 0.0f), -24.0f, 24.0f)));
        set (inputGainSmoothed, 0.02, inputGainCache.get (limitTo (finiteOr (p.inputGain, 0.0f), -30.0f, 30.0f)));
        set (outputGainSmoothed, 0.02, outputGainCache.get (limitTo (finiteOr (p.outputGain, 0.0f), -30.0f, 30.0f)));

        set (limiterOnSmoothed, 0.023, limiterMode > 0 ? 1.0f : 0.0f);
        set (limiterReleaseSmoothed, 0.023, limiterReleaseCoeff);

        set (mixSmoothed, 0.02, limitTo (finiteOr (p.globalMix, 100.0f), 0.0f, 100.0f) / 100.0f);
        // A NaN fails the comparison and so reads as not bypassed.
        set (wetEnableSmoothed, 0.02, p.bypassOn > 0.5f ? 0.0f : 1.0f);
        // The sign is a ramped gain: a flip glides from 1 through 0 to -1, so the wet signal dips
        // to silence halfway instead of clicking.
        set (polaritySmoothed, 0.05, p.wetPolarity > 0.5f ? -1.0f : 1.0f);

        const float delayMs = limitTo (finiteOr (p.delayMs, 0.0f), 0.0f, 6.0f);
        // Milliseconds to samples: 1.5 ms at 48000 Hz gives 72 samples, and the 6 ms maximum gives
        // 288, subject to the cap of the delay line.
        set (delaySamplesSmoothed, 0.023,
             limitTo (static_cast<float> (delayMs * 0.001 * fs), 0.0f, static_cast<float> (maxPhaseDelaySamples)));
        // Checking the current value is enough here because it equals the target at this point.
        limiterActive = limiterOnSmoothed.getCurrentValue() > weightEpsilon;
    }

    // Sets the cutoffs in the filters before and after the pedal alike, so both positions sound
    // the same while placement fades between them. Unchanged frequencies are skipped, which makes
    // repeated calls cheap.
    void ReferenceChain::Bank::updateFilterCutoffs (float highPassHz, float lowPassHz) noexcept
    {
        if (! (highPassHz == lastHpfCutoff))
        {
            preHighPass.setCutoff (highPassHz);
            postHighPass.setCutoff (highPassHz);
            lastHpfCutoff = highPassHz;
        }

        if (! (lowPassHz == lastLpfCutoff))
        {
            preLowPass.setCutoff (lowPassHz);
            postLowPass.setCutoff (lowPassHz);
            lastLpfCutoff = lowPassHz;
        }
    }

    void ReferenceChain::Bank::resetChannel (int channel) noexcept
    {
        // A blown-up sample poisons every state it passed through: restart the
        // whole channel from silence rather than hunt for the culprit.
        for (auto* stage : { &inputHighPass, &biteStagePre, &clipHighPass, &voicingLowShelf, &voicingPeak,
                             &biteStagePost, &toneLowA, &toneLowB, &toneHighA, &toneHighB, &voicingLowPass })
        {
            // Channel c owns lanes c and c + 2, as laid out by setPair: channel 1 clears lanes 1
            // and 3. The user filters below use only the lower lanes.
            stage->resetLane (channel);
            stage->resetLane (channel + 2);
        }

        for (auto* f : { &preHighPass, &preLowPass, &postHighPass, &postLowPass })
            f->resetLane (channel);

        // Only non-finite gains go back to unity. The linked gains serve both channels, and the
        // other channel's own gains are left alone if they are still finite.
        for (float* g : { &compressor.gainLeft, &compressor.gainRight, &compressor.gainLinked, &limiter.gainLeft,
                          &limiter.gainRight, &limiter.gainLinked })
            if (! isFinite (*g))
                *g = 1.0f;
    }

    //==============================================================================
    void ReferenceChain::setSmootherTargets (const RawParameterValues& p, int numChannels) noexcept
    {
        // This method only moves targets. The values themselves advance in nextControls, once per
        // sample.
        wetEnableSmoothed.setTargetValue (p.bypassOn > 0.5f ? 0.0f : 1.0f);
        inputGainSmoothed.setTargetValue (inputGainCache.get (limitTo (finiteOr (p.inputGain, 0.0f), -30.0f, 30.0f)));
        outputGainSmoothed.setTargetValue (
            outputGainCache.get (limitTo (finiteOr (p.outputGain, 0.0f), -30.0f, 30.0f)));
        mixSmoothed.setTargetValue (limitTo (finiteOr (p.globalMix, 100.0f), 0.0f, 100.0f) / 100.0f);

        const int mode = limiterModeFrom (p.limiterMode);
        limiterOnSmoothed.setTargetValue (mode > 0 ? 1.0f : 0.0f);
        // The release coefficient depends only on mode and sample rate, so it is recomputed only
        // when the mode changes.
        if (mode != limiterMode)
        {
            limiterMode = mode;
            limiterReleaseCoeff = limiterReleaseCoefficient (mode, fs);
            limiterReleaseSmoothed.setTargetValue (limiterReleaseCoeff);
        }

        // Dual mono needs two channels. A mono block records it as off, so a later stereo block
        // with the mode on counts as a change and seeds the gains again.
        const bool dual = numChannels >= 2 && std::round (finiteOr (p.channelMode, 0.0f)) > 0.0f;
        if (numChannels >= 2 && (dual ? 1 : 0) != dualMonoActive)
        {
            // Re-seed so that the crossfade starts from the gains the other form had.
            for (float* g : { &bank.compressor.gainLeft, &bank.compressor.gainRight, &bank.compressor.gainLinked, &bank.limiter.gainLeft,
                              &bank.limiter.gainRight, &bank.limiter.gainLinked })
                if (! isFinite (*g))
                    *g = 1.0f;

            if (dual)
            {
                bank.limiter.gainLeft = bank.limiter.gainRight = bank.limiter.gainLinked;
                bank.compressor.gainLeft = bank.compressor.gainRight = bank.compressor.gainLinked;
            }
            else
            {
                // The lower gain means the stronger reduction, so linking keeps the more cautious
                // of the two: 0.5 and 0.8 become 0.5.
                bank.limiter.gainLinked = std::min (bank.limiter.gainLeft, bank.limiter.gainRight);
                bank.compressor.gainLinked = std::min (bank.compressor.gainLeft, bank.compressor.gainRight);
            }
        }
        dualMonoActive = dual ? 1 : 0;
        if (numChannels >= 2)
            dualMonoSmoothed.setTargetValue (dual ? 1.0f : 0.0f);
        else
            dualMonoSmoothed.setCurrentAndTargetValue (0.0f);

        toneSmoothed.setTargetValue (limitTo (finiteOr (p.tone, 5.0f), 0.0f, 10.0f));
        biteSmoothed.setTargetValue (limitTo (finiteOr (p.bite, 0.0f), 0.0f, 10.0f));
        levelGainSmoothed.setTargetValue (levelGainCache.get (limitTo (finiteOr (p.level, 0.0f), -24.0f, 24.0f)));

        postPlacementSmoothed.setTargetValue (std::round (finiteOr (p.filterPlacement, 0.0f)) > 0.0f ? 1.0f : 0.0f);
        polaritySmoothed.setTargetValue (p.wetPolarity > 0.5f ? -1.0f : 1.0f);

        // A filter that is off keeps its cutoff target, so switching it on again
        // fades in at the old cutoff while the cutoff ramps.
        const float hpfRounded = std::round (p.hpfHz);
        // A NaN cutoff turns the filter off and leaves the smoothed cutoff as it was, so no
        // invalid frequency enters the ramp.
        const bool hpfOn = isFinite (hpfRounded) && hpfRounded >= 10.0f;
        if (hpfOn)
        {
            const float target = highPassCutoffTarget (hpfRounded, fs);
            // A new target clears the countdown, so the filter follows from the first sample of
            // the ramp instead of waiting out up to 31 samples.
            if (! (target == hpfCutoffSmoothed.getTargetValue()))
                svfRefreshCountdown = 0;
            hpfCutoffSmoothed.setTargetValue (target);
        }

        const float lpfRounded = std::round (p.lpfHz);
        const bool lpfOn = isFinite (lpfRounded) && lpfRounded <= 20000.0f;
        if (lpfOn)
        {
            const float target = lowPassCutoffTarget (lpfRounded, fs);
            if (! (target == lpfCutoffSmoothed.getTargetValue()))
                svfRefreshCountdown = 0;
            lpfCutoffSmoothed.setTargetValue (target);
        }
        hpfOnSmoothed.setTargetValue (hpfOn ? 1.0f : 0.0f);
        lpfOnSmoothed.setTargetValue (lpfOn ? 1.0f : 0.0f);

        const float delayMs = limitTo (finiteOr (p.delayMs, 0.0f), 0.0f, 6.0f);
        delaySamplesSmoothed.setTargetValue (
            limitTo (static_cast<float> (delayMs * 0.001 * fs), 0.0f, static_cast<float> (maxPhaseDelaySamples)));

        const float drive = limitTo (finiteOr (p.drive, 5.0f), 0.0f, 10.0f);
        if (! (drive == driveCache.drive))
            driveCache = DriveValues::compute (drive);
        pregainSmoothed.setTargetValue (driveCache.pregain);
        thresholdSmoothed.setTargetValue (driveCache.threshold);
        makeupSmoothed.setTargetValue (driveCache.makeup);

        // Both ends of the ramp count: the target brings the limiter in for a fade-in that starts
        // from 0, and the current value keeps it in until a fade-out has finished. The result
        // holds for the whole block.
        limiterActive = limiterOnSmoothed.getCurrentValue() > weightEpsilon
                        || limiterOnSmoothed.getTargetValue() > weightEpsilon;
    }

    // Decides whether run may hold its controls fixed for a block. A smoother that is missing from
    // this list would stand still whenever it is the only one moving, because the settled path
    // never advances any.
    bool ReferenceChain::anySmootherRamping() const noexcept
    {
        for (const auto* s : { &inputGainSmoothed, &outputGainSmoothed, &levelGainSmoothed, &pregainSmoothed,
                               &toneSmoothed, &biteSmoothed, &mixSmoothed, &wetEnableSmoothed, &postPlacementSmoothed,
                               &hpfCutoffSmoothed, &lpfCutoffSmoothed, &hpfOnSmoothed, &lpfOnSmoothed,
                               &dualMonoSmoothed, &limiterOnSmoothed, &limiterReleaseSmoothed, &delaySamplesSmoothed,
                               &polaritySmoothed, &thresholdSmoothed, &makeupSmoothed })
            if (s->isSmoothing())
                return true;
        return false;
    }

    //==============================================================================
    ReferenceChain::Controls ReferenceChain::derive (float gIn, float gOut, float level, float pregain, float tone, float bite,
                                             float mix, float wetEnable, float post, float polarity, float delay,
                                             float dualMono, float hpfOn, float lpfOn, float limiterOn,
                                             float limiterRelease, float levelCompensation, float threshold,
                                             float makeup) const noexcept
    {
        // Maps tone 0 to 10 onto -8 to 8 with the centre at exactly 0. Tone 7.5 gives 4, so
        // wBright is 0.5 and wDark is 0; tone 2.5 gives the reverse. At most one of the two
        // weights is above zero.
        const float t = isFinite (tone) ? (limitTo (tone, 0.0f, 10.0f) - 5.0f) * 1.6f : 0.0f;

        Controls c;
        c.gIn = gIn;
        c.gOut = gOut;
        c.levelFactor = level * levelCompensation;
        c.pregain = std::max (pregain, 1.0f);
        c.wBright = limitTo (t / 8.0f, 0.0f, 1.0f);
        c.wDark = limitTo (-t / 8.0f, 0.0f, 1.0f);
        c.wBite = limitTo (bite / 10.0f, 0.0f, 1.0f);
        // Bypass works through the mix: once wetEnable reaches 0 the output is the dry signal,
        // while the chain goes on running and keeps its states up to date.
        c.wet = mix * wetEnable;
        c.post = post;
        c.polarity = polarity;
        c.delay = delay;
        c.dualMono = limitTo (dualMono, 0.0f, 1.0f);
        c.hpfOn = hpfOn;
        c.lpfOn = lpfOn;
        c.limiterOn = limiterOn;
        c.limiterRelease = limiterRelease;
        // Settled, these are the cached Drive values exactly (the inverse as the cache computes it).
        c.threshold = threshold;
        // The floor turns a threshold of 0 into a factor of about 1e12 instead of infinity.
        c.inverseThreshold = 1.0f / std::max (threshold, 1.0e-12f);
        c.makeup = makeup;
        return c;
    }

    // Reads the smoothers without advancing them. In a settled block this one set serves every
    // sample; in a ramping block nextControls replaces it before the first use.
    ReferenceChain::Controls ReferenceChain::currentControls() const noexcept
    {
        return derive (inputGainSmoothed.getCurrentValue(), outputGainSmoothed.getCurrentValue(),
                       levelGainSmoothed.getCurrentValue(), pregainSmoothed.getCurrentValue(),
                       toneSmoothed.getCurrentValue(), biteSmoothed.getCurrentValue(), mixSmoothed.getCurrentValue(),
                       wetEnableSmoothed.getCurrentValue(), postPlacementSmoothed.getCurrentValue(),
                       polaritySmoothed.getCurrentValue(), delaySamplesSmoothed.getCurrentValue(),
                       dualMonoSmoothed.getCurrentValue(), hpfOnSmoothed.getCurrentValue(),
                       lpfOnSmoothed.getCurrentValue(), limiterOnSmoothed.getCurrentValue(),
                       limiterReleaseSmoothed.getCurrentValue(), driveCache.levelCompensation,
                       thresholdSmoothed.getCurrentValue(), makeupSmoothed.getCurrentValue());
    }

    // Advances the smoothers by one sample, so it must run exactly once per sample or the ramps
    // change length.
    ReferenceChain::Controls ReferenceChain::nextControls (bool stereo) noexcept
    {
        const float gIn = inputGainSmoothed.getNextValue();
        const float gOut = outputGainSmoothed.getNextValue();
        const float level = levelGainSmoothed.getNextValue();
        const float pregain = pregainSmoothed.getNextValue();
        const float tone = toneSmoothed.getNextValue();
        const float bite = biteSmoothed.getNextValue();
        const float mix = mixSmoothed.getNextValue();
        const float wetEnable = wetEnableSmoothed.getNextValue();
        const float post = postPlacementSmoothed.getNextValue();
        // The results are dropped on purpose: refreshCutoffsWhileRamping reads the current values
        // later, but the ramps still have to move.
        hpfCutoffSmoothed.getNextValue();
        lpfCutoffSmoothed.getNextValue();
        const float hpfOn = hpfOnSmoothed.getNextValue();
        const float lpfOn = lpfOnSmoothed.getNextValue();
        // In mono setSmootherTargets has pinned this smoother to 0, so there is nothing to
        // advance.
        const float dualMono = stereo ? dualMonoSmoothed.getNextValue() : dualMonoSmoothed.getCurrentValue();
        const float limiterOn = limiterOnSmoothed.getNextValue();
        const float limiterRelease = limiterReleaseSmoothed.getNextValue();
        const float delay = delaySamplesSmoothed.getNextValue();
        const float polarity = polaritySmoothed.getNextValue();
        const float threshold = thresholdSmoothed.getNextValue();
        const float makeup = makeupSmoothed.getNextValue();
        // While Drive glides the compensation follows the pregain it compensates: a
        // linear glide of its own would lag the clipper and swell the level. Settled,
        // it is the cached value.
        const float levelCompensation = pregainSmoothed.isSmoothing() || makeupSmoothed.isSmoothing()
                                            ? DriveValues::levelCompensationFor (pregain, makeup)
                                            : driveCache.levelCompensation;
        return derive (gIn, gOut, level, pregain, tone, bite, mix, wetEnable, post, polarity, delay, dualMono, hpfOn,
                       lpfOn, limiterOn, limiterRelease, levelCompensation, threshold, makeup);
    }

    void ReferenceChain::setDelayFrom (float delaySamples) noexcept
    {
        const float d = isFinite (delaySamples) ? delaySamples : 0.0f;
        phaseDelay.setDelay (limitTo (d, 0.0f, static_cast<float> (maxPhaseDelaySamples)));
    }

    void ReferenceChain::refreshCutoffsWhileRamping (Bank& b, bool highPassWasRamping, bool lowPassWasRamping) noexcept
    {
        // The flags tell the state before this sample's step, so a ramp that finishes now is
        // caught here and its final cutoff is set at once, not up to 31 samples later.
        const bool rampEnded = (highPassWasRamping && ! hpfCutoffSmoothed.isSmoothing())
                               || (lowPassWasRamping && ! lpfCutoffSmoothed.isSmoothing());

        // With neither cutoff moving this still fires every 32 samples, but updateFilterCutoffs
        // then finds equal values and does nothing.
        if (rampEnded || svfRefreshCountdown <= 0)
        {
            b.updateFilterCutoffs (hpfCutoffSmoothed.getCurrentValue(), lpfCutoffSmoothed.getCurrentValue());
            svfRefreshCountdown = svfRefreshInterval;
        }
        else
        {
            --svfRefreshCountdown;
        }
    }

    //==============================================================================
    template <bool ramp, bool stereo>
    ReferenceChain::Peaks ReferenceChain::run (float* left, float* right, int numSamples) noexcept
    {
        Peaks peaks;
        Controls c = currentControls();
        // Filter states and gains advance in this local copy and reach the member only through the
        // assignment after the loop, so a return from inside the loop would lose them. The phase
        // delay and the smoothers are changed directly.
        Bank b = bank;

        if constexpr (! ramp)
        {
            b.updateFilterCutoffs (hpfCutoffSmoothed.getCurrentValue(), lpfCutoffSmoothed.getCurrentValue());
            setDelayFrom (c.delay);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            if constexpr (ramp)
            {
                // Must be taken before nextControls, which may complete the ramp.
                const bool hpfWasRamping = hpfCutoffSmoothed.isSmoothing();
                const bool lpfWasRamping = lpfCutoffSmoothed.isSmoothing();
                c = nextControls (stereo);
                refreshCutoffsWhileRamping (b, hpfWasRamping, lpfWasRamping);
                setDelayFrom (c.delay);
            }

            // A bad input sample becomes silence for the dry path as well as for the chain, so it
            // can neither enter a filter state nor reach the output.
            const float dryL = isFinite (left[i]) ? left[i] : 0.0f;
            float dryR = 0.0f;
            if constexpr (stereo)
                dryR = isFinite (right[i]) ? right[i] : 0.0f;

            // Left and right sit in the lower lanes, and in mono the right lane is zero. Later
            // stages rely on the upper lanes being free for the second version of a filter.
            Vec4 x { dryL * c.gIn, dryR * c.gIn, 0.0f, 0.0f };
            peaks.input = std::max (peaks.input, finiteMagnitude (x[0]));
            if constexpr (stereo)
                peaks.input = std::max (peaks.input, finiteMagnitude (x[1]));

            // User filters before the pedal.
            const float pre = 1.0f - c.post;
            // During a placement change both positions run with complementary shares: a post
            // weight of 0.25 leaves 0.75 here and applies 0.25 after the pedal.
            if (pre > weightEpsilon)
                x = userFilters (b.preHighPass, b.preLowPass, x, c.hpfOn, c.lpfOn, pre);

            x = b.inputHighPass.process (x);

            {
                // Duplicating the signal feeds the flat peak in lanes 0 and 1 and the boosted one
                // in lanes 2 and 3. The blend brings the result back to the lower lanes, so bite 5
                // gives an even mix of the two.
                const Vec4 o = b.biteStagePre.process (lowHalves (x, x));
                const Vec4 flat = lowHalves (o, Vec4 {});
                x = c.wBite == 0.0f ? flat : flat + (upperHalf (o) - flat) * c.wBite;
            }

            {
                float l = x[0], r = x[1];
                if constexpr (stereo)
                    b.compressor.processStereo (l, r, c.dualMono, c.threshold, c.inverseThreshold, c.makeup);
                else
                    b.compressor.processMono (l, c.threshold, c.inverseThreshold, c.makeup);
                // The drive gain is applied after the compressor, so the threshold is compared
                // with the signal before pregain.
                x = saturate (Vec4 { l, r, 0.0f, 0.0f } * c.pregain);
            }

            x = b.clipHighPass.process (x);
            x = b.voicingLowShelf.process (x);
            x = b.voicingPeak.process (x);

            {
                const Vec4 o = b.biteStagePost.process (lowHalves (x, x));
                const Vec4 flat = lowHalves (o, Vec4 {});
                x = c.wBite == 0.0f ? flat : flat + (upperHalf (o) - flat) * c.wBite;
            }

            {
                // The A stages give flat and bright in one pass and the B stages give dark. All of
                // them run whatever the weights are, so their states are current when tone moves.
                const Vec4 highA = b.toneHighA.process (b.toneLowA.process (lowHalves (x, x)));
                const Vec4 dark = b.toneHighB.process (b.toneLowB.process (x));
                const Vec4 flat = lowHalves (highA, Vec4 {});
                // Tone at its centre: both weights are exact zeros and the blend is the
                // flat path itself; skipping it keeps it off the dependency chain.
                if (c.wBright == 0.0f && c.wDark == 0.0f)
                    x = flat;
                else
                    x = flat + (upperHalf (highA) - flat) * c.wBright + (dark - flat) * c.wDark;
            }

            x = b.voicingLowPass.process (x) * c.levelFactor;

            // User filters after the pedal.
            if (c.post > weightEpsilon)
                x = userFilters (b.postHighPass, b.postLowPass, x, c.hpfOn, c.lpfOn, c.post);

            // Output gain comes before the limiter, so raising it drives the limiter harder rather
            // than lifting the level above it.
            float wetL = x[0] * c.gOut;
            float wetR = x[1] * c.gOut;

            if (limiterActive)
            {
                if constexpr (stereo)
                    b.limiter.processStereo (wetL, wetR, c.limiterRelease, c.dualMono, c.limiterOn);
                else
                    b.limiter.processMono (wetL, c.limiterRelease, c.limiterOn);
            }

            // The check has to come before the delay line takes the sample in, otherwise a bad
            // value would sit there and come out later.
            if (! isFinite (wetL))
            {
                b.resetChannel (0);
                phaseDelay.resetChannel (0);
                wetL = 0.0f;
            }

            // Crossfade from dry to the delayed, signed wet signal. With dry 0.4, delayed wet 0.2,
            // polarity -1 and wet 0.5 the output is 0.4 + (-0.2 - 0.4) * 0.5 = 0.1. The dry signal
            // is not delayed.
            const float outL = dryL + (phaseDelay.process (0, wetL) * c.polarity - dryL) * c.wet;
            left[i] = outL;
            peaks.outputLeft = std::max (peaks.outputLeft, finiteMagnitude (outL));

            if constexpr (stereo)
            {
                if (! isFinite (wetR))
                {
                    b.resetChannel (1);
                    phaseDelay.resetChannel (1);
                    wetR = 0.0f;
                }

                const float outR = dryR + (phaseDelay.process (1, wetR) * c.polarity - dryR) * c.wet;
                right[i] = outR;
                peaks.outputRight = std::max (peaks.outputRight, finiteMagnitude (outR));
            }
        }

        bank = b;
        return peaks;
    }

    ReferenceChain::Peaks ReferenceChain::process (float* left, float* right, int numSamples,
                                           const RawParameterValues& params) noexcept
    {
        // Returns before the targets are touched, so an empty block leaves all state as it was.
        if (left == nullptr || numSamples <= 0)
            return {};

        const bool stereo = right != nullptr;
        // Has to come before the ramp test, since a new target is what starts a ramp. The choice
        // then holds for the whole block, and a ramp that ends midway simply stays at its final
        // value.
        setSmootherTargets (params, stereo ? 2 : 1);

        Peaks peaks;
        if (anySmootherRamping())
            peaks = stereo ? run<true, true> (left, right, numSamples) : run<true, false> (left, right, numSamples);
        else
            peaks = stereo ? run<false, true> (left, right, numSamples) : run<false, false> (left, right, numSamples);

        if (! limiterActive)
        {
            // Clears the gains while the limiter is out of the path, so the next fade-in does not
            // start from the reduction of an earlier passage.
            bank.limiter.resetGains();
            limiterOnSmoothed.skip (numSamples);
            limiterReleaseSmoothed.skip (numSamples);
        }

        return peaks;
    }
} // namespace vyrDSP::reference
