#pragma once

#include "Biquad.h"
#include "Dynamics.h"
#include "ParameterMapping.h"
#include "PhaseDelay.h"
#include "StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vyrDSP::dsp
{
    // The pedal and channel strip: input gain, user filters before the pedal,
    // voicing high-pass, Bite pre-emphasis, compressor, tanh clipper, voicing
    // filters, Bite post-emphasis, tone, voicing low-pass, Level, user filters
    // after the pedal, output gain, limiter, phase delay, polarity and the
    // dry/wet mix that also realises the bypass.
    //
    // State is kept for two channels whatever the layout; a mono block uses the
    // left one. prepare allocates; process never does.
    class DriveChain
    {
    public:
        struct Peaks
        {
            float input = 0.0f;       // largest finite |input gain x dry| over both channels
            float outputLeft = 0.0f;  // largest finite |output| of channel 0
            float outputRight = 0.0f; // and of channel 1
        };

        // sampleRate is taken through effectiveSampleRate; blockSize below 1 means 64.
        void prepare (double sampleRate, int blockSize, const RawParameterValues& params);

        // Runs numSamples of channel 0 and, when right is not null, channel 1
        // in place. Non-finite input samples count as 0.
        Peaks process (float* left, float* right, int numSamples, const RawParameterValues& params) noexcept;

        double getSampleRate() const noexcept { return fs; }
        int getMaxPhaseDelaySamples() const noexcept { return maxPhaseDelaySamples; }
        bool isLimiterEngaged() const noexcept { return limiterActive; }
        bool isRamping() const noexcept { return anySmootherRamping(); } // some smoother has not reached its target
        const Compressor& getCompressor() const noexcept { return bank.compressor; }
        const Limiter& getLimiter() const noexcept { return bank.limiter; }
        float getUserHighPassCutoff() const noexcept { return bank.lastHpfCutoff; }
        float getUserLowPassCutoff() const noexcept { return bank.lastLpfCutoff; }
        float getVoicingLowPassFrequency() const noexcept { return voicingLowPassHz; }

        // Retunes the four user filters when a cutoff changed (NaN counts as changed).
        void updateFilterCutoffs (float highPassHz, float lowPassHz) noexcept
        {
            bank.updateFilterCutoffs (highPassHz, lowPassHz);
        }

    private:
        using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

        struct Controls
        {
            float gIn, gOut, levelFactor, pregain, wBright, wDark, wBite, wet, post, polarity, delay, dualMono,
                hpfOn, lpfOn, limiterOn, limiterRelease, threshold, inverseThreshold, makeup;
        };

        void buildFilterBank();
        void setSmootherTargets (const RawParameterValues& params, int numChannels) noexcept;
        bool anySmootherRamping() const noexcept;
        Controls currentControls() const noexcept;
        Controls nextControls (bool stereo) noexcept;
        Controls derive (float gIn, float gOut, float level, float pregain, float tone, float bite, float mix,
                         float wetEnable, float post, float polarity, float delay, float dualMono, float hpfOn,
                         float lpfOn, float limiterOn, float limiterRelease, float levelCompensation,
                         float threshold, float makeup) const noexcept;
        void setDelayFrom (float delaySamples) noexcept;

        template <bool ramp, bool stereo>
        Peaks run (float* left, float* right, int numSamples) noexcept;

        double fs = 44100.0;
        int blockSize = 64;
        float voicingLowPassHz = 11000.0f;

        // Every per-sample state of the chain. The sample loop works on a local
        // copy: the compiler can then keep it in registers instead of reloading
        // it after each store to the caller's buffer.
        struct Bank
        {
            // Fixed filter bank. Single stages use lanes 0 (L) and 1 (R); the Bite
            // stages carry (flat L, flat R, boost L, boost R); the tone shelves
            // carry (flat L, flat R, bright L, bright R) in A and (dark L, dark R) in B.
            BiquadLanes inputHighPass, biteStagePre, clipHighPass, voicingLowShelf, voicingPeak, biteStagePost,
                toneLowA, toneLowB, toneHighA, toneHighB, voicingLowPass;

            StateVariableFilter preHighPass, preLowPass, postHighPass, postLowPass;
            float lastHpfCutoff = -1.0f, lastLpfCutoff = -1.0f;

            Compressor compressor;
            Limiter limiter;

            void updateFilterCutoffs (float highPassHz, float lowPassHz) noexcept;
            void resetChannel (int channel) noexcept;
        };

        Bank bank;
        int svfRefreshCountdown = 0;

        void refreshCutoffsWhileRamping (Bank& b, bool highPassWasRamping, bool lowPassWasRamping) noexcept;

        // The steady-state path: the same chain stage by stage over the block.
        template <bool stereo>
        Peaks runSteady (float* left, float* right, int numSamples) noexcept;
        template <bool stereo, bool preFilters>
        void pedalInput (Bank& b, const Controls& c, const float* left, const float* right, int n, float& inputPeak) noexcept;
        template <bool stereo>
        void compressAndClip (Bank& b, const Controls& c, int n) noexcept;
        template <bool postFilters>
        void pedalOutput (Bank& b, const Controls& c, int n) noexcept;
        template <bool stereo>
        bool gainAndLimit (Bank& b, const Controls& c, int n) noexcept;
        template <bool stereo>
        void delayAndMix (const Controls& c, float* left, float* right, int n, Peaks& peaks) noexcept;

        PhaseDelay phaseDelay;
        int maxPhaseDelaySamples = 0;

        // The steady-state path's two channel lanes between its stages, padded
        // to whole vectors; sized by prepare.
        std::vector<float> laneLeft, laneRight, delayScratch;
        int laneCapacity = 0;

        Smoother inputGainSmoothed, outputGainSmoothed, levelGainSmoothed, pregainSmoothed, toneSmoothed, biteSmoothed,
            mixSmoothed, wetEnableSmoothed, postPlacementSmoothed, hpfCutoffSmoothed, lpfCutoffSmoothed, hpfOnSmoothed,
            lpfOnSmoothed, dualMonoSmoothed, limiterOnSmoothed, limiterReleaseSmoothed, delaySamplesSmoothed,
            polaritySmoothed;

        // What Drive sets beside the pregain glides with it, so that a Drive change
        // (a preset load, an A/B switch) moves the whole pedal together; the level
        // compensation follows the gliding pregain and makeup.
        Smoother thresholdSmoothed, makeupSmoothed;

        float limiterReleaseCoeff = 0.0f;
        int limiterMode = -1;
        int dualMonoActive = 0;
        bool limiterActive = false;

        struct GainCache
        {
            float db = std::numeric_limits<float>::quiet_NaN();
            float gain = 1.0f;

            float get (float limitedDb) noexcept
            {
                if (! (limitedDb == db))
                {
                    db = limitedDb;
                    gain = decibelsToGain (limitedDb);
                }
                return gain;
            }
        };

        GainCache inputGainCache, outputGainCache, levelGainCache;
        DriveValues driveCache; // the targets of the Drive glides, computed when the knob moves
    };
} // namespace vyrDSP::dsp
