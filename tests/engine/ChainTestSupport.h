/*
 * Supplies the neutral parameter set that the chain tests start from and then alter field by
 * field, in real units: fully wet, both user filters off at 0 and 20001 Hz, limiter and bypass
 * off.
 */
#pragma once

#include "engine/dsp/DriveChain.h"

namespace chain_testing
{
    // The parameters' default values, as the chain reads them.
    inline vyrDSP::dsp::RawParameterValues defaults()
    {
        vyrDSP::dsp::RawParameterValues p;
        p.bypassOn = 0.0f;
        p.inputGain = 0.0f;
        p.outputGain = 0.0f;
        p.drive = 5.0f;
        p.tone = 5.0f;
        p.bite = 0.0f;
        p.level = 0.0f;
        p.limiterMode = 0.0f;
        p.channelMode = 0.0f;
        p.hpfHz = 0.0f;
        p.lpfHz = 20001.0f;
        p.filterPlacement = 0.0f;
        p.wetPolarity = 0.0f;
        p.delayMs = 0.0f;
        p.globalMix = 100.0f;
        return p;
    }
} // namespace chain_testing
