// The eight-lane helpers here are internal to this file: that their ABI
// differs with and without AVX concerns no caller.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "DriveChain.h"

#include "Saturation.h"

#include <cstring>
#include <type_traits>

// The steady path's kernels inline everything they call, and with GCC are
// also built for AVX2 (without FMA, so every rounding stays the same), the
// build chosen when the plug-in loads. Clang cannot clone a flattened
// function and builds them for the baseline only.
#if defined(__clang__)
    #define MIRELLUX_STEADY_KERNEL __attribute__ ((flatten))
#else
    #define MIRELLUX_STEADY_KERNEL __attribute__ ((flatten, target_clones ("avx2", "default")))
#endif


namespace vyrDSP::dsp
{
    namespace
    {
        using Coefficients = juce::dsp::IIR::Coefficients<float>;

        // Weight at or below which a filter pair or the limiter counts as switched off and is not
        // run. The comparison is made against 1 - post, post and the limiter's on weight, so a
        // ramp that stops a rounding error short of zero still releases the stage.
        constexpr float weightEpsilon = 1.0e-6f;
        // Number of samples that pass without a cutoff update between two refreshes. The countdown
        // is set to 31 on a refresh, reaches 0 after 31 more samples, and the next sample
        // refreshes again, so during a cutoff ramp the filters follow in steps of 32 samples.
        constexpr int svfRefreshInterval = 31;
        constexpr float userFilterResonance = 0.70710678118654752f;

        float gainFactor (float db) noexcept { return decibelsToGain (db); }

        // For stages with one response per channel: lanes 0 and 1 are left and right with the same
        // coefficients, and lanes 2 and 3 get default-constructed ones because their output is not
        // used.
        void setChannels (BiquadLanes& stage, const BiquadCoefficients& c) noexcept
        {
            stage.setLane (0, c);
            stage.setLane (1, c);
            stage.setLane (2, {});
            stage.setLane (3, {});
        }

        // For stages that compute two responses at once. The caller feeds the same left and right
        // samples to both halves, so a single process call yields the lower response in lanes 0
        // and 1 and the upper one in lanes 2 and 3, ready to be crossfaded without changing
        // coefficients.
        void setPair (BiquadLanes& stage, const BiquadCoefficients& lower, const BiquadCoefficients& upper) noexcept
        {
            stage.setLane (0, lower);
            stage.setLane (1, lower);
            stage.setLane (2, upper);
            stage.setLane (3, upper);
        }

        inline bool isFinite (float v) noexcept { return std::isfinite (v); }

        // Used for the peak meters: NaN and infinity count as 0, because a single infinity would
        // otherwise win every later maximum.
        inline float finiteMagnitude (float v) noexcept { return isFinite (v) ? std::abs (v) : 0.0f; }

        // The user low-pass and the blends, given the high-pass output h for x:
        // the high-pass blended in by its on weight, then the low-pass, the pair
        // blended in by its placement weight.
        inline Vec4 userFiltersAfterHighPass (StateVariableFilter& lowPass, Vec4 x, Vec4 h, float hpfOn, float lpfOn,
                                              float placement) noexcept
        {
            if (hpfOn == 0.0f && lpfOn == 0.0f)
            {
                // Both off: the blends return x exactly, so only the filter states
                // move on, and they stay off the signal's dependency chain.
                lowPass.lowPass (x);
                return x;
            }

            // Each blend is a + (b - a) * weight, so a filter that is switching fades in against
            // its own input. With hpfOn at 0.25 the result is three quarters x and one quarter h,
            // and the low-pass then works on that mixture.
            const Vec4 a = x + (h - x) * hpfOn;
            const Vec4 l = lowPass.lowPass (a);
            const Vec4 b = a + (l - a) * lpfOn;
            // The pair as a whole is weighted by its place in the chain. While placement ramps,
            // both the pre and the post pair run: with post at 0.3 the pair before the pedal gets
            // 0.7 and the pair after it 0.3.
            return x + (b - x) * placement;
        }

        // The high-pass is run even when its on weight is 0, which keeps its state following the
        // signal so that a later fade-in does not start from stale history.
        inline Vec4 userFilters (StateVariableFilter& highPass, StateVariableFilter& lowPass, Vec4 x, float hpfOn,
                                 float lpfOn, float placement) noexcept
        {
            return userFiltersAfterHighPass (lowPass, x, highPass.highPass (x), hpfOn, lpfOn, placement);
        }

        // Bite stage output (flat L, flat R, boost L, boost R) to the channel lanes.
        inline Vec4 biteBlend (Vec4 o, float wBite) noexcept
        {
            // The flat half moves to lanes 0 and 1 and the upper lanes become zero, the layout
            // that the following two-channel stages expect.
            const Vec4 flat = lowHalves (o, Vec4 {});
            return wBite == 0.0f ? flat : flat + (upperHalf (o) - flat) * wBite;
        }

        // Tone stage outputs (flat L, flat R, bright L, bright R) and (dark L, dark R)
        // to the channel lanes.
        inline Vec4 toneBlend (Vec4 highA, Vec4 dark, float wBright, float wDark) noexcept
        {
            const Vec4 flat = lowHalves (highA, Vec4 {});
            // Tone at its centre: both weights are exact zeros and the blend is the
            // flat path itself; skipping it keeps it off the dependency chain.
            if (wBright == 0.0f && wDark == 0.0f)
                return flat;
            // The two weights come from opposite signs of one tone value, so at most one of them
            // is above zero. With wBright at 0.5 the result lies halfway between the flat and the
            // bright path, and the dark term adds nothing.
            return flat + (upperHalf (highA) - flat) * wBright + (dark - flat) * wDark;
        }

        // Needs no lower bound, because the caller asks for a target only when the rounded value
        // is at least 10. The sample-rate limit is applied last, so it also holds where it lies
        // below 20000 Hz.
        float highPassCutoffTarget (float rounded, double fs) noexcept
        {
            return std::min (std::min (rounded, 20000.0f), userFilterCutoffLimit (fs));
        }

        // The mirror case: the caller has already established that the value is at most 20000, so
        // what remains is the floor of 10 Hz and the limit for the sample rate.
        float lowPassCutoffTarget (float rounded, double fs) noexcept
        {
            return std::min (std::max (rounded, 10.0f), userFilterCutoffLimit (fs));
        }
    } // namespace

    //==============================================================================
    void DriveChain::buildFilterBank()
    {
        // The JUCE factories return a newly allocated, reference-counted object; its values are
        // copied into the bank's own form and the object is released. This allocation is why the
        // bank is built from prepare and not while audio runs.
        const auto make = [] (const Coefficients::Ptr& c) { return BiquadCoefficients::from (*c); };

        setChannels (bank.inputHighPass, make (Coefficients::makeHighPass (fs, 80.0f, 0.7f)));
        setChannels (bank.clipHighPass, make (Coefficients::makeHighPass (fs, 12.0f, 0.707f)));
        // JUCE's shelf and peak designs take a linear gain factor rather than decibels, hence the
        // conversion around each dB figure.
        setChannels (bank.voicingLowShelf, make (Coefficients::makeLowShelf (fs, 220.0f, 0.707f, gainFactor (1.5f))));
        setChannels (bank.voicingPeak, make (Coefficients::makePeakFilter (fs, 850.0f, 0.65f, gainFactor (3.8f))));
        voicingLowPassHz = voicingLowPassFrequency (fs);
        setChannels (bank.voicingLowPass, make (Coefficients::makeLowPass (fs, voicingLowPassHz, 0.7f)));

        // At 0 dB the gain factor is 1, so the flat half leaves the level as it is and Bite
        // becomes a fade between 0 and +5 dB around 2.5 kHz. The same pair sits before the
        // compressor and again after the clipper, so the boost also changes how hard both are
        // driven.
        const auto biteFlat = make (Coefficients::makePeakFilter (fs, 2500.0f, 0.5f, gainFactor (0.0f)));
        const auto biteBoost = make (Coefficients::makePeakFilter (fs, 2500.0f, 0.5f, gainFactor (5.0f)));
        setPair (bank.biteStagePre, biteFlat, biteBoost);
        setPair (bank.biteStagePost, biteFlat, biteBoost);

        // Three tone responses, each a low shelf at 300 Hz followed by a high shelf at 900 Hz:
        // flat, bright (-8 dB low, +8 dB high) and dark (+8 dB low, -8 dB high). A low and a high
        // stage that share a lane must belong to the same response, since one feeds the other.
        const auto flatLow = make (Coefficients::makeLowShelf (fs, 300.0f, 0.707f, gainFactor (0.0f)));
        const auto flatHigh = make (Coefficients::makeHighShelf (fs, 900.0f, 0.707f, gainFactor (0.0f)));
        const auto brightLow = make (Coefficients::makeLowShelf (fs, 300.0f, 0.707f, gainFactor (-8.0f)));
        const auto brightHigh = make (Coefficients::makeHighShelf (fs, 900.0f, 0.707f, gainFactor (8.0f)));
        const auto darkLow = make (Coefficients::makeLowShelf (fs, 300.0f, 0.707f, gainFactor (8.0f)));
        const auto darkHigh = make (Coefficients::makeHighShelf (fs, 900.0f, 0.707f, gainFactor (-8.0f)));
        // Two channels times three responses need six lanes, which is more than one stage holds:
        // flat and bright share the A stages, while dark has the B stages with its upper two lanes
        // idle.
        setPair (bank.toneLowA, flatLow, brightLow);
        setChannels (bank.toneLowB, darkLow);
        setPair (bank.toneHighA, flatHigh, brightHigh);
        setChannels (bank.toneHighB, darkHigh);
    }

    // Sizes every buffer and sets each smoother straight to its parameter's value, so playback
    // starts settled instead of gliding in from old values. The sample rate has to be stored
    // first, because the filter designs, cutoff limits, ramp lengths and delay range below are all
    // computed from it. The vectors may allocate here.
    void DriveChain::prepare (double sampleRate, int newBlockSize, const RawParameterValues& p)
    {
        fs = effectiveSampleRate (sampleRate);
        // A block size below 1 is replaced by 64, which keeps the lane capacity positive;
        // runSteady advances by that capacity and could not make progress with zero.
        blockSize = newBlockSize < 1 ? 64 : newBlockSize;

        bank.compressor.prepare (fs);
        // Rounded rather than compared directly, so 0.5 and above selects dual mono, and a
        // non-finite value selects linked. The channel count is not known yet; the first mono
        // block sets this back to 0.
        dualMonoActive = std::round (finiteOr (p.channelMode, 0.0f)) > 0.0f ? 1 : 0;

        buildFilterBank();

        const float hpfRounded = std::round (finiteOr (p.hpfHz, 0.0f));
        // The fallback lies one above the highest active cutoff, so a non-finite parameter means
        // the low-pass is off. Such a value still yields a usable cutoff of at most 20000 Hz
        // below, while its on weight becomes 0. The high-pass fallback of 0 works the same way
        // from under its minimum of 10.
        const float lpfRounded = std::round (finiteOr (p.lpfHz, 20001.0f));
        const float hpfCutoff = std::min (limitTo (hpfRounded, 10.0f, 20000.0f), userFilterCutoffLimit (fs));
        const float lpfCutoff = std::min (limitTo (lpfRounded, 10.0f, 20000.0f), userFilterCutoffLimit (fs));

        for (auto* f : { &bank.preHighPass, &bank.preLowPass, &bank.postHighPass, &bank.postLowPass })
            f->prepare (fs, userFilterResonance);
        // NaN compares unequal to everything, itself included, so the next update sets all four
        // filters even if the cutoff in Hz is the same as before. That matters when prepare runs
        // again at another sample rate.
        bank.lastHpfCutoff = bank.lastLpfCutoff = std::numeric_limits<float>::quiet_NaN();
        updateFilterCutoffs (hpfCutoff, lpfCutoff);
        // Makes the first sample of the next ramping block refresh the cutoffs instead of
        // finishing a count left from earlier playback.
        svfRefreshCountdown = 0;

        bank.limiter.resetGains();
        limiterMode = limiterModeFrom (p.limiterMode);
        limiterReleaseCoeff = limiterReleaseCoefficient (limiterMode, fs);

        laneCapacity = blockSize;
        // Rounded up to whole groups of eight, since the clipper loads and stores eight samples at
        // a time and may run past the block's end. For a block of 100 this gives 107 / 8 * 8 =
        // 104; a run of 97 samples touches indices up to 103 and stays inside.
        const size_t paddedLanes = static_cast<size_t> ((blockSize + 7) / 8 * 8);
        laneLeft.assign (paddedLanes, 0.0f);
        laneRight.assign (paddedLanes, 0.0f);

        maxPhaseDelaySamples = maxPhaseDelaySamplesFor (fs);
        phaseDelay.prepare (maxPhaseDelaySamples + 8);
        // Room for one full block plus the longest delay and one extra sample, which delayAndMix
        // hands to the block form of the delay. The size depends on what phaseDelay reports, so
        // the line has to be prepared first.
        delayScratch.assign (static_cast<size_t> (blockSize + phaseDelay.getMaximumDelay() + 1), 0.0f);

        // Sets the ramp length and then places both current value and target, so the smoother is
        // settled until setSmootherTargets gives it a different target.
        const auto set = [this] (Smoother& s, double rampSeconds, float value)
        {
            s.reset (fs, rampSeconds);
            s.setCurrentAndTargetValue (value);
        };

        set (hpfCutoffSmoothed, 0.02, hpfCutoff);
        set (lpfCutoffSmoothed, 0.02, lpfCutoff);
        // On and off are weights from 0 to 1 rather than flags, so switching a user filter is a
        // crossfade. The test uses the rounded but unclamped frequency: 9.4 rounds to 9 and is
        // off, although its stored cutoff was clamped to 10.
        set (hpfOnSmoothed, 0.04, hpfRounded >= 10.0f ? 1.0f : 0.0f);
        set (lpfOnSmoothed, 0.02, lpfRounded <= 20000.0f ? 1.0f : 0.0f);
        set (postPlacementSmoothed, 0.02, std::round (finiteOr (p.filterPlacement, 0.0f)) > 0.0f ? 1.0f : 0.0f);
        set (dualMonoSmoothed, 0.023, static_cast<float> (dualMonoActive));

        const float drive = limitTo (finiteOr (p.drive, 5.0f), 0.0f, 10.0f);
        // Written as a negated equality so that a NaN held in the cache counts as different and is
        // recomputed; a plain inequality would do the same, but a less-than test would not. The
        // drive value itself is finite after finiteOr.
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
        // Bypass only pulls the wet weight to 0; the chain goes on processing underneath, so its
        // filter and gain states are current when the wet signal fades back in.
        set (wetEnableSmoothed, 0.02, p.bypassOn > 0.5f ? 0.0f : 1.0f);
        // Inverting polarity ramps the factor from 1 to -1. It passes through 0, so the wet signal
        // dips to silence halfway instead of jumping.
        set (polaritySmoothed, 0.05, p.wetPolarity > 0.5f ? -1.0f : 1.0f);

        const float delayMs = limitTo (finiteOr (p.delayMs, 0.0f), 0.0f, 6.0f);
        // Milliseconds to samples: 6 ms at 48000 Hz gives 6 * 0.001 * 48000 = 288. The second
        // limit keeps the result within what the delay line was prepared for.
        set (delaySamplesSmoothed, 0.023,
             limitTo (static_cast<float> (delayMs * 0.001 * fs), 0.0f, static_cast<float> (maxPhaseDelaySamples)));
        limiterActive = limiterOnSmoothed.getCurrentValue() > weightEpsilon;
    }

    // Pre and post pairs share their cutoffs, so moving the filters to the other side of the pedal
    // does not change their tuning. The remembered values let callers ask on every refresh while
    // coefficients are recomputed only on a change; a NaN on either side counts as a change.
    void DriveChain::Bank::updateFilterCutoffs (float highPassHz, float lowPassHz) noexcept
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

    // Expects channel 0 or 1. In the four-lane stages a channel owns two lanes, its own and the
    // one two above it, where the second response of a paired stage runs, so both are cleared.
    void DriveChain::Bank::resetChannel (int channel) noexcept
    {
        // A blown-up sample poisons every state it passed through: restart the
        // whole channel from silence rather than hunt for the culprit.
        for (auto* stage : { &inputHighPass, &biteStagePre, &clipHighPass, &voicingLowShelf, &voicingPeak,
                             &biteStagePost, &toneLowA, &toneLowB, &toneHighA, &toneHighB, &voicingLowPass })
        {
            stage->resetLane (channel);
            stage->resetLane (channel + 2);
        }

        for (auto* f : { &preHighPass, &preLowPass, &postHighPass, &postLowPass })
            f->resetLane (channel);

        // The gains are repaired only if non-finite. The linked gain serves both channels, and
        // resetting a healthy one would make the other channel jump in level. A gain of 1 means no
        // reduction.
        for (float* g : { &compressor.gainLeft, &compressor.gainRight, &compressor.gainLinked, &limiter.gainLeft,
                          &limiter.gainRight, &limiter.gainLinked })
            if (! isFinite (*g))
                *g = 1.0f;
    }

    //==============================================================================
    void DriveChain::setSmootherTargets (const RawParameterValues& p, int numChannels) noexcept
    {
        // Runs once per block, before any sample, and must come before the choice of path, because
        // a changed target is what makes a smoother report that it is ramping. Each parameter is
        // forced finite or range-checked here, so the sample loops need not look at raw
        // parameters.
        wetEnableSmoothed.setTargetValue (p.bypassOn > 0.5f ? 0.0f : 1.0f);
        inputGainSmoothed.setTargetValue (inputGainCache.get (limitTo (finiteOr (p.inputGain, 0.0f), -30.0f, 30.0f)));
        outputGainSmoothed.setTargetValue (
            outputGainCache.get (limitTo (finiteOr (p.outputGain, 0.0f), -30.0f, 30.0f)));
        mixSmoothed.setTargetValue (limitTo (finiteOr (p.globalMix, 100.0f), 0.0f, 100.0f) / 100.0f);

        const int mode = limiterModeFrom (p.limiterMode);
        limiterOnSmoothed.setTargetValue (mode > 0 ? 1.0f : 0.0f);
        // The release coefficient depends on the mode and the sample rate, and the rate is fixed
        // between calls to prepare, so recomputing it on a mode change is enough. The glide to the
        // new coefficient goes through its own smoother.
        if (mode != limiterMode)
        {
            limiterMode = mode;
            limiterReleaseCoeff = limiterReleaseCoefficient (mode, fs);
            limiterReleaseSmoothed.setTargetValue (limiterReleaseCoeff);
        }

        // Dual mono needs two channels, so a mono block counts as linked whatever the parameter
        // says.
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
                // Going to dual mono, both channels inherit the linked gain, so each begins with
                // exactly the reduction it had a moment ago.
                bank.limiter.gainLeft = bank.limiter.gainRight = bank.limiter.gainLinked;
                bank.compressor.gainLeft = bank.compressor.gainRight = bank.compressor.gainLinked;
            }
            else
            {
                // Going back to linked, the smaller gain wins, which is the stronger reduction.
                // With 0.5 on the left and 0.8 on the right the linked gain starts at 0.5, so
                // neither channel becomes louder than its own detector allowed.
                bank.limiter.gainLinked = std::min (bank.limiter.gainLeft, bank.limiter.gainRight);
                bank.compressor.gainLinked = std::min (bank.compressor.gainLeft, bank.compressor.gainRight);
            }
        }
        dualMonoActive = dual ? 1 : 0;
        // One channel has nothing to crossfade: set the weight, or it would wait for a
        // ramp that mono blocks never advance and keep the chain on its ramp path.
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
        // The parameter is rounded without a fallback, so NaN and infinity reach this test and
        // turn the filter off. Rounding comes first: 9.5 becomes 10 and counts as on.
        const bool hpfOn = isFinite (hpfRounded) && hpfRounded >= 10.0f;
        if (hpfOn)
        {
            const float target = highPassCutoffTarget (hpfRounded, fs);
            // A new target clears the countdown, so the filters pick up the ramp's first sample
            // rather than up to 31 samples later. The comparison has to precede setTargetValue,
            // which would make both sides equal.
            if (! (target == hpfCutoffSmoothed.getTargetValue()))
                svfRefreshCountdown = 0;
            hpfCutoffSmoothed.setTargetValue (target);
        }

        const float lpfRounded = std::round (p.lpfHz);
        // Any rounded value above 20000 means off: 20000.4 rounds to 20000 and is on, 20000.5
        // rounds to 20001 and is off.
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
        // Threshold, pregain, makeup and the level compensation are computed together from one
        // drive value, so they are refreshed as a set. The cache already holds the new drive while
        // the smoothers below still glide towards it.
        if (! (drive == driveCache.drive))
            driveCache = DriveValues::compute (drive);
        pregainSmoothed.setTargetValue (driveCache.pregain);
        thresholdSmoothed.setTargetValue (driveCache.threshold);
        makeupSmoothed.setTargetValue (driveCache.makeup);

        // Decided once and held for the whole block. Looking at both ends of the ramp keeps the
        // limiter running through a fade-out, whose target is already 0, and starts it for a
        // fade-in, whose current value is still 0.
        limiterActive = limiterOnSmoothed.getCurrentValue() > weightEpsilon
                        || limiterOnSmoothed.getTargetValue() > weightEpsilon;
    }

    // One ramping smoother sends the whole block down the per-sample path. A smoother added to the
    // class has to be listed here and advanced in nextControls; otherwise the steady path would
    // read its current value once per block and its ramp would stand still.
    bool DriveChain::anySmootherRamping() const noexcept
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
    DriveChain::Controls DriveChain::derive (float gIn, float gOut, float level, float pregain, float tone, float bite,
                                             float mix, float wetEnable, float post, float polarity, float delay,
                                             float dualMono, float hpfOn, float lpfOn, float limiterOn,
                                             float limiterRelease, float levelCompensation, float threshold,
                                             float makeup) const noexcept
    {
        // Maps tone 0 to 10 onto -8 to +8 with the centre at 0. Tone 7.5 gives 2.5 * 1.6 = 4,
        // hence wBright 0.5 and wDark 0; tone 2.5 gives the reverse. A non-finite tone is treated
        // as the centre.
        const float t = isFinite (tone) ? (limitTo (tone, 0.0f, 10.0f) - 5.0f) * 1.6f : 0.0f;

        Controls c;
        c.gIn = gIn;
        c.gOut = gOut;
        // Level and the loudness compensation for Drive are both plain gains after the voicing
        // low-pass, so they are folded into one multiplication per sample.
        c.levelFactor = level * levelCompensation;
        // The gain into the clipper has a floor of 1, so the signal is not attenuated on its way
        // in.
        c.pregain = std::max (pregain, 1.0f);
        c.wBright = limitTo (t / 8.0f, 0.0f, 1.0f);
        c.wDark = limitTo (-t / 8.0f, 0.0f, 1.0f);
        c.wBite = limitTo (bite / 10.0f, 0.0f, 1.0f);
        // Mix and bypass share one weight: mix 0.5 with the wet signal half faded gives 0.25.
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
        // The floor avoids a division by zero: a threshold of 0 gives a large but finite inverse
        // of about 1e12. Having the inverse ready spares the compressor a division per sample.
        c.inverseThreshold = 1.0f / std::max (threshold, 1.0e-12f);
        c.makeup = makeup;
        return c;
    }

    // Reads the smoothers without moving them. The result is valid for a whole block only when
    // nothing is ramping; during a ramp it serves as the starting value that nextControls replaces
    // sample by sample.
    DriveChain::Controls DriveChain::currentControls() const noexcept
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

    // Moves the smoothers on by one sample, so it has to be called exactly once for each sample of
    // a ramping block; a second call would shorten the ramps.
    DriveChain::Controls DriveChain::nextControls (bool stereo) noexcept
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
        // The cutoff values are dropped here on purpose: the ramps only have to move, and
        // refreshCutoffsWhileRamping reads their current values when a refresh is due.
        hpfCutoffSmoothed.getNextValue();
        lpfCutoffSmoothed.getNextValue();
        const float hpfOn = hpfOnSmoothed.getNextValue();
        const float lpfOn = lpfOnSmoothed.getNextValue();
        // In mono the weight was set directly to 0 by setSmootherTargets, so there is no ramp to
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

    // A non-finite delay becomes 0 before the range limit, since comparisons with NaN are false
    // and a clamp may let it through.
    void DriveChain::setDelayFrom (float delaySamples) noexcept
    {
        const float d = isFinite (delaySamples) ? delaySamples : 0.0f;
        phaseDelay.setDelay (limitTo (d, 0.0f, static_cast<float> (maxPhaseDelaySamples)));
    }

    // Setting a cutoff means new coefficients in two filters, so this is spread over intervals
    // rather than done on each sample. The two flags must be taken before the smoothers advance;
    // only then can the call see that a ramp ended on this very sample.
    void DriveChain::refreshCutoffsWhileRamping (Bank& b, bool highPassWasRamping, bool lowPassWasRamping) noexcept
    {
        const bool rampEnded = (highPassWasRamping && ! hpfCutoffSmoothed.isSmoothing())
                               || (lowPassWasRamping && ! lpfCutoffSmoothed.isSmoothing());

        // The end of a ramp forces a refresh whatever the countdown says. Without it, a ramp that
        // ended between two refreshes could leave the filters short of the target when the next
        // block takes the other path.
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
    DriveChain::Peaks DriveChain::run (float* left, float* right, int numSamples) noexcept
    {
        Peaks peaks;
        Controls c = currentControls();
        // The loop works on a copy of the whole bank and stores it back at the end. The delay line
        // and the smoothers are not part of the bank and are changed directly.
        Bank b = bank;

        // With nothing ramping, cutoffs and delay hold for the whole call and are set once before
        // the loop.
        if constexpr (! ramp)
        {
            b.updateFilterCutoffs (hpfCutoffSmoothed.getCurrentValue(), lpfCutoffSmoothed.getCurrentValue());
            setDelayFrom (c.delay);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            if constexpr (ramp)
            {
                const bool hpfWasRamping = hpfCutoffSmoothed.isSmoothing();
                const bool lpfWasRamping = lpfCutoffSmoothed.isSmoothing();
                c = nextControls (stereo);
                refreshCutoffsWhileRamping (b, hpfWasRamping, lpfWasRamping);
                setDelayFrom (c.delay);
            }

            // The cleaned input serves twice, as the pedal's input and as the dry part of the mix,
            // so a NaN from the host reaches neither the filters nor the output.
            const float dryL = isFinite (left[i]) ? left[i] : 0.0f;
            float dryR = 0.0f;
            if constexpr (stereo)
                dryR = isFinite (right[i]) ? right[i] : 0.0f;

            Vec4 x { dryL * c.gIn, dryR * c.gIn, 0.0f, 0.0f };
            // The input meter reads after the input gain, in front of the user filters.
            peaks.input = std::max (peaks.input, finiteMagnitude (x[0]));
            if constexpr (stereo)
                peaks.input = std::max (peaks.input, finiteMagnitude (x[1]));

            // User filters before the pedal.
            const float pre = 1.0f - c.post;
            // At negligible weight the pair is skipped and its states stand still. The
            // complementary test after the pedal lets both pairs run during a placement ramp and
            // just one of them at either end.
            if (pre > weightEpsilon)
                x = userFilters (b.preHighPass, b.preLowPass, x, c.hpfOn, c.lpfOn, pre);

            x = b.inputHighPass.process (x);

            // The two channels are copied into the upper lanes so that the flat and the boosted
            // filter see the same input.
            x = biteBlend (b.biteStagePre.process (lowHalves (x, x)), c.wBite);

            {
                // The compressor changes scalar samples by reference, so the channels leave the
                // vector here and return for the clipper. Compression comes before the pregain:
                // its threshold acts on the signal before Drive pushes it into saturation.
                float l = x[0], r = x[1];
                if constexpr (stereo)
                    b.compressor.processStereo (l, r, c.dualMono, c.threshold, c.inverseThreshold, c.makeup);
                else
                    b.compressor.processMono (l, c.threshold, c.inverseThreshold, c.makeup);
                x = saturate (Vec4 { l, r, 0.0f, 0.0f } * c.pregain);
            }

            // Follows the clipper directly: a 12 Hz high-pass removes any constant offset that
            // saturation leaves, before the shelves shape the sound.
            x = b.clipHighPass.process (x);
            x = b.voicingLowShelf.process (x);
            x = b.voicingPeak.process (x);

            x = biteBlend (b.biteStagePost.process (lowHalves (x, x)), c.wBite);

            // The B stages take x as it is, since their upper lanes are idle, while the A stages
            // need the channels duplicated for flat and bright. Low before high must match the
            // lane pairing made in buildFilterBank.
            x = toneBlend (b.toneHighA.process (b.toneLowA.process (lowHalves (x, x))),
                           b.toneHighB.process (b.toneLowB.process (x)), c.wBright, c.wDark);

            x = b.voicingLowPass.process (x) * c.levelFactor;

            // User filters after the pedal.
            if (c.post > weightEpsilon)
                x = userFilters (b.postHighPass, b.postLowPass, x, c.hpfOn, c.lpfOn, c.post);

            float wetL = x[0] * c.gOut;
            float wetR = x[1] * c.gOut;

            // Sits after the output gain, so it acts on the level that the output gain has
            // produced.
            if (limiterActive)
            {
                if constexpr (stereo)
                    b.limiter.processStereo (wetL, wetR, c.limiterRelease, c.dualMono, c.limiterOn);
                else
                    b.limiter.processMono (wetL, c.limiterRelease, c.limiterOn);
            }

            // Tested behind the last stage with feedback, where a failure in any earlier stage has
            // shown up. The delay line is cleared along with the states and this sample is
            // replaced by silence, so the bad value does not enter the delay or the mix.
            if (! isFinite (wetL))
            {
                b.resetChannel (0);
                phaseDelay.resetChannel (0);
                wetL = 0.0f;
            }

            // Only the wet signal is delayed and inverted; the dry one passes straight through.
            // With c.wet at 0 the output is the cleaned dry sample, with 0.5 and polarity -1 it is
            // half the dry minus half the delayed wet signal.
            const float outL = dryL + (phaseDelay.process (0, wetL) * c.polarity - dryL) * c.wet;
            left[i] = outL;
            peaks.outputLeft = std::max (peaks.outputLeft, finiteMagnitude (outL));

            if constexpr (stereo)
            {
                // Checked separately from the left, so one failing channel restarts without
                // silencing the other.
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

    //==============================================================================
    // The steady-state path. The per-sample loop runs every stage of one sample
    // before the next sample starts, so each sample waits on a dozen recursive
    // filters in a row. Here the linear stretches run as pipelines: on step i
    // stage k works on sample i - k with what stage k - 1 made on the step
    // before, so the stages of one step do not wait on each other. Each stage
    // does the per-sample loop's arithmetic on the same values, so both paths
    // give the same samples. The compressor and the clipper between the two
    // pipelines run over the whole block, the clipper eight samples at a time.
    namespace
    {
        // Runs step (i, atEdges) for the n + depth steps of a pipeline whose last
        // stage is stage depth; atEdges is true where some stages have no sample.
        template <int depth, typename Step>
        inline void runPipeline (int n, Step&& step) noexcept
        {
            // The three loops make n + depth steps together: with n = 64 and depth = 6 these are 6
            // filling, 58 full and 6 draining steps. If n is smaller than depth the middle loop is
            // empty and all steps run with edge checks, which the two tag types let the middle
            // loop drop at compile time.
            int i = 0;
            for (; i < depth; ++i)
                step (i, std::true_type {});
            for (; i < n; ++i)
                step (i, std::false_type {});
            for (; i < n + depth; ++i)
                step (i, std::true_type {});
        }

        using Bits = std::int32_t __attribute__ ((vector_size (16)));

        // Copying through memcpy allows any address: host buffers and chunk offsets need not be
        // aligned to 16 bytes, and no float is read through a pointer of another type.
        inline Vec4 loadLanes (const float* p) noexcept
        {
            Vec4 v;
            std::memcpy (&v, p, sizeof (v));
            return v;
        }

        inline void storeLanes (float* p, Vec4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

        inline Bits isFiniteLanes (Vec4 v) noexcept
        {
            // In an IEEE single, infinity and NaN are the values whose exponent bits are all set.
            // The comparison gives all ones in a finite lane and zero in any other, so the result
            // can serve directly as a select mask.
            return (reinterpret_cast<Bits> (v) & 0x7f800000) != 0x7f800000;
        }

        // Lanes are padded to whole vectors, so these run over whole vectors;
        // the padding's values are never read back.
        inline void scaleLanes (float* lane, int n, float gain) noexcept
        {
            for (int i = 0; i < n; i += 4)
                storeLanes (lane + i, loadLanes (lane + i) * gain);
        }

        // Unlike scaleLanes this stops exactly at n: the padding may hold anything, and a stale
        // NaN there would report a failure that did not happen. For n = 6 one vector covers 0 to 3
        // and the scalar loop takes 4 and 5.
        inline bool allFinite (const float* lane, int n) noexcept
        {
            int i = 0;
            Bits finite = Bits {} == 0;
            for (; i + 4 <= n; i += 4)
                finite &= isFiniteLanes (loadLanes (lane + i));
            bool all = (finite[0] & finite[1] & finite[2] & finite[3]) != 0;
            for (; i < n; ++i)
                all = all && isFinite (lane[i]);
            return all;
        }

        // lane = gain x (the buffer's sample, non-finite as 0); returns the
        // largest finite |lane|.
        inline float scaleDry (float* lane, const float* buffer, int n, float gain) noexcept
        {
            int i = 0;
            Vec4 peak {};
            // The buffer belongs to the caller and has no padding, so vectors are used only where
            // four whole samples remain.
            for (; i + 4 <= n; i += 4)
            {
                const Vec4 in = loadLanes (buffer + i);
                // Cleaned before the gain is applied, because multiplying NaN or infinity would
                // not make it finite again.
                const Vec4 x = (isFiniteLanes (in) ? in : Vec4 {}) * gain;
                const Vec4 magnitude = reinterpret_cast<Vec4> (reinterpret_cast<Bits> (x) & 0x7fffffff);
                // Finiteness is tested a second time, since a large finite sample can overflow to
                // infinity through the gain. Such a lane keeps its previous peak.
                peak = (isFiniteLanes (x) & (magnitude > peak)) != 0 ? magnitude : peak;
                storeLanes (lane + i, x);
            }
            float largest = std::max (std::max (peak[0], peak[1]), std::max (peak[2], peak[3]));
            for (; i < n; ++i)
            {
                lane[i] = (isFinite (buffer[i]) ? buffer[i] : 0.0f) * gain;
                largest = std::max (largest, finiteMagnitude (lane[i]));
            }
            return largest;
        }

        // out = dry + (wet x polarity - dry) x mix, where dry is the buffer's own
        // sample with non-finite values as 0; returns the largest finite |out|.
        inline float mixInto (float* buffer, const float* wet, int n, float polarity, float mix) noexcept
        {
            int i = 0;
            Vec4 peak {};
            for (; i + 4 <= n; i += 4)
            {
                // The buffer still holds the untouched input at this point and is overwritten with
                // the mix a few lines on, so each sample has to be read before its store.
                const Vec4 in = loadLanes (buffer + i);
                const Vec4 dry = isFiniteLanes (in) ? in : Vec4 {};
                const Vec4 out = dry + (loadLanes (wet + i) * polarity - dry) * mix;
                const Vec4 magnitude = reinterpret_cast<Vec4> (reinterpret_cast<Bits> (out) & 0x7fffffff);
                // The output, unlike the meter, takes the value as computed; only the peak leaves
                // non-finite lanes out.
                peak = (isFiniteLanes (out) & (magnitude > peak)) != 0 ? magnitude : peak;
                storeLanes (buffer + i, out);
            }
            float largest = std::max (std::max (peak[0], peak[1]), std::max (peak[2], peak[3]));
            for (; i < n; ++i)
            {
                const float dry = isFinite (buffer[i]) ? buffer[i] : 0.0f;
                const float out = dry + (wet[i] * polarity - dry) * mix;
                buffer[i] = out;
                largest = std::max (largest, finiteMagnitude (out));
            }
            return largest;
        }

        using Vec8 = float __attribute__ ((vector_size (32)));

        inline Vec8 join (Vec4 lower, Vec4 upper) noexcept
        {
            return __builtin_shufflevector (lower, upper, 0, 1, 2, 3, 4, 5, 6, 7);
        }
        inline Vec4 lowerOf (Vec8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
        inline Vec4 upperOf (Vec8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

        // Two four-lane filters run as one of eight lanes: the same recursion as
        // BiquadLanes::process lane by lane. Where one of the two has no sample
        // (at a pipeline's edges) its state is kept as it was.
        struct BiquadPair
        {
            Vec8 b0, b1, b2, a1, a2, s1, s2;

            // Copies coefficients and states, so the two source filters go stale while the pair
            // runs.
            BiquadPair (const BiquadLanes& lower, const BiquadLanes& upper) noexcept
                : b0 (join (lower.b0, upper.b0)), b1 (join (lower.b1, upper.b1)), b2 (join (lower.b2, upper.b2)),
                  a1 (join (lower.a1, upper.a1)), a2 (join (lower.a2, upper.a2)), s1 (join (lower.s1, upper.s1)),
                  s2 (join (lower.s2, upper.s2))
            {
            }

            // Returns the states alone, as the coefficients have not changed. It has to be called
            // once the pipeline is done, or the filters would continue from the history they had
            // before the block.
            void split (BiquadLanes& lower, BiquadLanes& upper) const noexcept
            {
                lower.s1 = lowerOf (s1);
                lower.s2 = lowerOf (s2);
                upper.s1 = upperOf (s1);
                upper.s2 = upperOf (s2);
            }

            Vec8 process (Vec8 x) noexcept
            {
                const Vec8 y = (b0 * x) + s1;
                // This line needs the old s2, so the two state updates cannot change places. The
                // feedback coefficients are subtracted, which fixes the sign convention for a1 and
                // a2.
                s1 = (b1 * x) - (a1 * y) + s2;
                s2 = (b2 * x) - (a2 * y);
                return y;
            }

            template <typename AtEdges>
            Vec8 process (Vec8 x, bool lowerHasSample, bool upperHasSample, AtEdges) noexcept
            {
                if constexpr (! AtEdges::value)
                    return process (x);

                // At an edge all eight lanes are computed and the half without a sample gets its
                // old state back. Its output is meaningless but harmless: one step later the next
                // stage looks at the same sample index and finds no sample there either.
                const Vec8 oldS1 = s1, oldS2 = s2;
                const Vec8 y = process (x);
                if (! lowerHasSample)
                {
                    s1 = join (lowerOf (oldS1), upperOf (s1));
                    s2 = join (lowerOf (oldS2), upperOf (s2));
                }
                if (! upperHasSample)
                {
                    s1 = join (lowerOf (s1), upperOf (oldS1));
                    s2 = join (lowerOf (s2), upperOf (oldS2));
                }
                return y;
            }
        };

        // On step i, a stage works on sample i - stage. With n = 64, stage 3 has nothing on step 2
        // (index -1), handles its last sample on step 66 (index 63) and is done on step 67.
        template <typename AtEdges>
        inline bool stageHasSample (int i, int stage, int n, AtEdges) noexcept
        {
            if constexpr (AtEdges::value)
                return i - stage >= 0 && i - stage < n;
            else
                return true;
        }
    } // namespace

    // Input gain, user filters before the pedal, input high-pass and Bite
    // pre-emphasis into the lanes.
    template <bool stereo, bool preFilters>
    MIRELLUX_STEADY_KERNEL void DriveChain::pedalInput (Bank& b, const Controls& c, const float* left, const float* right, int n,
                                 float& inputPeak) noexcept
    {
        // With user filters the stages are 0 user high-pass, 1 user low-pass and blends, 2 input
        // high-pass, 3 Bite. Without them the input high-pass is stage 0 and Bite stage 1, which
        // is why the pair below runs at depth - 1 and depth.
        constexpr int depth = preFilters ? 3 : 1;
        float* const lanesL = laneLeft.data();
        float* const lanesR = laneRight.data();

        // x = input gain x dry, and its peak, over whole vectors first.
        float peak = std::max (inputPeak, scaleDry (lanesL, left, n, c.gIn));
        if constexpr (stereo)
            peak = std::max (peak, scaleDry (lanesR, right, n, c.gIn));
        else
            std::fill_n (lanesR, n, 0.0f);
        inputPeak = peak;

        // The input high-pass and the Bite stage after it run as one pair.
        BiquadPair highPassAndBite (b.inputHighPass, b.biteStagePre);
        // Local copies that go back into the bank after the pipeline; without preFilters they
        // return unchanged, so the states stand still as in run.
        StateVariableFilter userHigh = b.preHighPass, userLow = b.preLowPass;
        const float pre = 1.0f - c.post;

        Vec4 x {}, h {}, user {};
        Vec8 pairOut {};
        runPipeline<depth> (n,
                            [&] (int i, auto atEdges)
                            {
                                const auto has = [&] (int stage) { return stageHasSample (i, stage, n, atEdges); };
                                // Last stage first: each reads its predecessor's output of the step before.
                                Vec4 highPassIn = user;
                                if constexpr (! preFilters)
                                    highPassIn = has (0) ? Vec4 { lanesL[i], lanesR[i], 0.0f, 0.0f } : Vec4 {};
                                // Has to be read before pairOut is overwritten on the next line:
                                // it is the high-pass output of the previous step, which is the
                                // sample Bite is due to work on now.
                                const Vec4 highPassed = lowerOf (pairOut);
                                pairOut = highPassAndBite.process (join (highPassIn, lowHalves (highPassed, highPassed)),
                                                                   has (depth - 1), has (depth), atEdges);
                                if (has (depth))
                                {
                                    const Vec4 y = biteBlend (upperOf (pairOut), c.wBite);
                                    // Writing in place is possible because stage 0 read index i -
                                    // depth that many steps ago; the lane positions still to be
                                    // read lie ahead.
                                    lanesL[i - depth] = y[0];
                                    lanesR[i - depth] = y[1];
                                }
                                if constexpr (preFilters)
                                {
                                    // Stage 1 uses the x and h that belong together from the step
                                    // before, so it has to run ahead of stage 0, which replaces
                                    // both.
                                    if (has (1))
                                        user = userFiltersAfterHighPass (userLow, x, h, c.hpfOn, c.lpfOn, pre);
                                    if (has (0))
                                    {
                                        x = Vec4 { lanesL[i], lanesR[i], 0.0f, 0.0f };
                                        h = userHigh.highPass (x);
                                    }
                                }
                            });

        highPassAndBite.split (b.inputHighPass, b.biteStagePre);
        b.preHighPass = userHigh;
        b.preLowPass = userLow;
    }

    // Compressor, then the clipper eight samples at a time.
    template <bool stereo>
    MIRELLUX_STEADY_KERNEL void DriveChain::compressAndClip (Bank& b, const Controls& c, int n) noexcept
    {
        float* const l = laneLeft.data();
        float* const r = laneRight.data();
        // The compressor runs as a local copy that is stored back once the block is through. It
        // works over all samples before any is clipped, which gives the same result as
        // alternating, since the clipper feeds nothing back.
        Compressor compressor = b.compressor;
        const float threshold = c.threshold;
        const float inverseThreshold = c.inverseThreshold;
        const float makeup = c.makeup;

        if constexpr (stereo)
            compressor.processStereo (l, r, n, c.dualMono, threshold, inverseThreshold, makeup);
        else
            for (int i = 0; i < n; ++i)
                compressor.processMono (l[i], threshold, inverseThreshold, makeup);
        b.compressor = compressor;

        // Both lanes are clipped even in mono, because the filters behind read the right lane in
        // any case. The last group may reach past n into the padding, which prepare has provided
        // for.
        for (float* lane : { l, r })
            for (int i = 0; i < n; i += 8)
            {
                Vec8 v;
                std::memcpy (&v, lane + i, sizeof (v));
                v = saturateLanes (v * c.pregain);
                std::memcpy (lane + i, &v, sizeof (v));
            }
    }

    // Clipper to Level and the user filters after the pedal, in place in the lanes.
    template <bool postFilters>
    MIRELLUX_STEADY_KERNEL void DriveChain::pedalOutput (Bank& b, const Controls& c, int n) noexcept
    {
        // Stage order: 0 clip high-pass, 1 low shelf, 2 peak, 3 Bite, 4 tone low shelves, 5 tone
        // high shelves, 6 voicing low-pass with Level, and, with user filters, 7 high-pass and 8
        // low-pass with blends. Results are written depth samples behind the read position.
        constexpr int levelStage = 6;
        constexpr int depth = postFilters ? levelStage + 2 : levelStage;
        float* const l = laneLeft.data();
        float* const r = laneRight.data();
        // Stages 0 | 1, 2 | 3, 4 and 5 run in pairs of four-lane filters.
        BiquadPair front (b.clipHighPass, b.voicingLowShelf), middle (b.voicingPeak, b.biteStagePost),
            toneLow (b.toneLowA, b.toneLowB), toneHigh (b.toneHighA, b.toneHighB);
        BiquadLanes lowPass = b.voicingLowPass;
        StateVariableFilter userHigh = b.postHighPass, userLow = b.postLowPass;

        Vec8 frontOut {}, middleOut {}, lowOut {}, highOut {};
        // Values handed from one step to the next. Starting them at zero has no effect on the
        // sound, as the edge checks keep a stage from using its input before a real sample has
        // arrived.
        Vec4 levelled {}, unfiltered {}, h {};
        runPipeline<depth> (n,
                            [&] (int i, auto atEdges)
                            {
                                const auto has = [&] (int stage) { return stageHasSample (i, stage, n, atEdges); };
                                // Last stage first: each reads its predecessor's output of the step before.
                                if constexpr (postFilters)
                                {
                                    if (has (levelStage + 2))
                                    {
                                        const Vec4 y =
                                            userFiltersAfterHighPass (userLow, unfiltered, h, c.hpfOn, c.lpfOn, c.post);
                                        l[i - depth] = y[0];
                                        r[i - depth] = y[1];
                                    }
                                    if (has (levelStage + 1))
                                    {
                                        // The unfiltered sample travels one step beside its
                                        // high-passed version, because the blend in the last stage
                                        // needs both for the same sample. By then levelled already
                                        // holds the next one.
                                        unfiltered = levelled;
                                        h = userHigh.highPass (levelled);
                                    }
                                }
                                if (has (levelStage))
                                {
                                    // Blending flat, bright and dark needs no state, so it shares
                                    // this stage with the low-pass rather than taking a step of
                                    // its own.
                                    levelled = lowPass.process (toneBlend (lowerOf (highOut), upperOf (highOut), c.wBright,
                                                                           c.wDark))
                                               * c.levelFactor;
                                    if constexpr (! postFilters)
                                    {
                                        l[i - depth] = levelled[0];
                                        r[i - depth] = levelled[1];
                                    }
                                }
                                // Both halves of this pair are the same stage, as are those of
                                // toneLow, so a single check decides for all lanes and the state
                                // restoring in BiquadPair is not needed.
                                if (has (5))
                                    highOut = toneHigh.process (lowOut);
                                if (has (4))
                                {
                                    const Vec4 x = biteBlend (upperOf (middleOut), c.wBite);
                                    // Lower half: the channels twice, for flat and bright. Upper
                                    // half: the channels for the dark filters.
                                    lowOut = toneLow.process (join (lowHalves (x, x), x));
                                }
                                const Vec4 peaked = lowerOf (middleOut);
                                // Takes the shelf output that front made on the previous step, so
                                // it has to come before front runs again below. Swapping the two
                                // would make the peak filter skip ahead by one sample.
                                middleOut = middle.process (join (upperOf (frontOut), lowHalves (peaked, peaked)), has (2),
                                                            has (3), atEdges);
                                const Vec4 in = has (0) ? Vec4 { l[i], r[i], 0.0f, 0.0f } : Vec4 {};
                                frontOut = front.process (join (in, lowerOf (frontOut)), has (0), has (1), atEdges);
                            });

        // All states return to the bank copy here. Leaving out one filter would restart it from
        // its old history at the next block and break the continuity of the sound.
        front.split (b.clipHighPass, b.voicingLowShelf);
        middle.split (b.voicingPeak, b.biteStagePost);
        toneLow.split (b.toneLowA, b.toneLowB);
        toneHigh.split (b.toneHighA, b.toneHighB);
        b.voicingLowPass = lowPass;
        b.postHighPass = userHigh;
        b.postLowPass = userLow;
    }

    // Output gain and limiter in the lanes; false when a sample is not finite.
    template <bool stereo>
    MIRELLUX_STEADY_KERNEL bool DriveChain::gainAndLimit (Bank& b, const Controls& c, int n) noexcept
    {
        float* const wetL = laneLeft.data();
        float* const wetR = laneRight.data();
        scaleLanes (wetL, n, c.gOut);
        if constexpr (stereo)
            scaleLanes (wetR, n, c.gOut);
        if (limiterActive)
        {
            if constexpr (stereo)
                b.limiter.processStereo (wetL, wetR, n, c.limiterRelease, c.dualMono, c.limiterOn);
            else
                for (int i = 0; i < n; ++i)
                    b.limiter.processMono (wetL[i], c.limiterRelease, c.limiterOn);
        }
        // Tested after gain and limiter, so a value that overflowed only in the output gain is
        // caught too. In mono the right lane is not examined, because it does not reach an output.
        return allFinite (wetL, n) && (! stereo || allFinite (wetR, n));
    }

    // Phase delay, polarity and the dry/wet mix into the buffer, with the output peaks.
    template <bool stereo>
    MIRELLUX_STEADY_KERNEL void DriveChain::delayAndMix (const Controls& c, float* left, float* right, int n, Peaks& peaks) noexcept
    {
        // The first place in the steady path that changes the delay line or the caller's buffers.
        // Everything before works on the lanes and a bank copy, so a failed block can still be
        // repeated from its start.
        float* const wetL = laneLeft.data();
        phaseDelay.process (0, wetL, n, delayScratch.data());
        peaks.outputLeft = std::max (peaks.outputLeft, mixInto (left, wetL, n, c.polarity, c.wet));
        if constexpr (stereo)
        {
            float* const wetR = laneRight.data();
            phaseDelay.process (1, wetR, n, delayScratch.data());
            peaks.outputRight = std::max (peaks.outputRight, mixInto (right, wetR, n, c.polarity, c.wet));
        }
    }

    // Requires settled smoothers, because the controls are read once for the entire call. Each
    // chunk passes through the lanes: input filters, compressor and clipper, output filters, gain
    // and limiter, and finally delay and mix into the caller's buffers.
    template <bool stereo>
    DriveChain::Peaks DriveChain::runSteady (float* left, float* right, int numSamples) noexcept
    {
        const Controls c = currentControls();
        // Applied to the bank itself rather than to a chunk's copy, so that each copy and a
        // repeated chunk start with the right cutoffs.
        bank.updateFilterCutoffs (hpfCutoffSmoothed.getCurrentValue(), lpfCutoffSmoothed.getCurrentValue());
        setDelayFrom (c.delay);

        Peaks peaks;
        // Calls longer than the prepared block are cut into chunks that fit the lanes: 1000
        // samples at a capacity of 512 run as 512 and 488.
        for (int start = 0; start < numSamples; start += laneCapacity)
        {
            const int n = std::min (laneCapacity, numSamples - start);
            float* const blockLeft = left + start;
            float* const blockRight = stereo ? right + start : nullptr;
            // The chunk's states stay provisional until its result has proved finite; dropping the
            // copy undoes the chunk.
            Bank b = bank;

            if (1.0f - c.post > weightEpsilon)
                pedalInput<stereo, true> (b, c, blockLeft, blockRight, n, peaks.input);
            else
                pedalInput<stereo, false> (b, c, blockLeft, blockRight, n, peaks.input);

            compressAndClip<stereo> (b, c, n);

            if (c.post > weightEpsilon)
                pedalOutput<true> (b, c, n);
            else
                pedalOutput<false> (b, c, n);

            // Output gain and limiter; a non-finite result means a blown-up state.
            if (! gainAndLimit<stereo> (b, c, n))
            {
                // Rare: the per-sample loop knows which sample to restart the channel at.
                const Peaks rest = run<false, stereo> (blockLeft, blockRight, n);
                // The repeat starts from the unchanged bank, delay line and input samples. The
                // input peak was already taken by the first attempt, and taking the maximum again
                // does not count it twice.
                peaks.input = std::max (peaks.input, rest.input);
                peaks.outputLeft = std::max (peaks.outputLeft, rest.outputLeft);
                peaks.outputRight = std::max (peaks.outputRight, rest.outputRight);
                // Skips the commit below: run has already stored its own bank, and b holds the
                // blown-up states.
                continue;
            }
            bank = b;
            delayAndMix<stereo> (c, blockLeft, blockRight, n, peaks);
        }
        return peaks;
    }

    // Processes in place and returns the peaks of this call. A null right pointer selects mono
    // throughout.
    DriveChain::Peaks DriveChain::process (float* left, float* right, int numSamples,
                                           const RawParameterValues& params) noexcept
    {
        // Returns before any parameter is looked at, so an empty call moves neither targets nor
        // ramps.
        if (left == nullptr || numSamples <= 0)
            return {};

        const bool stereo = right != nullptr;
        // Besides the targets this settles limiterActive, which the chosen path and the lines
        // after it depend on.
        setSmootherTargets (params, stereo ? 2 : 1);

        // Three routes: the per-sample loop with moving controls while anything ramps, the
        // pipelines once all is settled, and the per-sample loop with fixed controls if there are
        // no lanes to work in, since that loop needs no lane buffers.
        Peaks peaks;
        if (anySmootherRamping())
            peaks = stereo ? run<true, true> (left, right, numSamples) : run<true, false> (left, right, numSamples);
        else if (laneCapacity > 0)
            peaks = stereo ? runSteady<true> (left, right, numSamples) : runSteady<false> (left, right, numSamples);
        else
            peaks = stereo ? run<false, true> (left, right, numSamples) : run<false, false> (left, right, numSamples);

        if (! limiterActive)
        {
            // With the limiter off its gains go back to the state prepare gives them, so switching
            // it on later does not resume an old reduction.
            bank.limiter.resetGains();
            // Both limiter ramps are moved on by the block's length, so a remainder in either does
            // not hold the chain on the per-sample path.
            limiterOnSmoothed.skip (numSamples);
            limiterReleaseSmoothed.skip (numSamples);
        }

        return peaks;
    }
} // namespace vyrDSP::dsp
