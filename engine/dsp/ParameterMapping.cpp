/*
 * Derives the gains and thresholds that follow from one limited Drive value, computing in double
 * and storing floats.
 */
#include "ParameterMapping.h"

#include <algorithm>

namespace vyrDSP::dsp
{
    DriveValues DriveValues::compute (float limitedDrive) noexcept
    {
        const double d = limitedDrive / 10.0;
        const double curveDb = 8.0 + 22.0 * (0.6 * d + 0.4 * d * d);

        DriveValues v;
        v.drive = limitedDrive;
        // Drive 0 gives 1; drive 10 gives curveDb 30 and about 36.2.
        v.pregain = limitTo (static_cast<float> (1.0 + (std::pow (10.0, curveDb / 20.0) - 1.0) * 1.15 * d), 1.0f, 64.0f);
        v.makeup = static_cast<float> (std::pow (10.0, 5.0 * d / 20.0));
        v.threshold = static_cast<float> (std::pow (10.0, (-3.0 - 5.0 * d) / 20.0));
        v.inverseThreshold = 1.0f / std::max (v.threshold, 1.0e-12f);
        // Needs pregain and makeup set above; makeup multiplies after the limit.
        v.levelCompensation = limitTo (static_cast<float> (1.08 * std::pow (v.pregain, -0.45)), 0.08f, 1.0f) * v.makeup;
        return v;
    }
} // namespace vyrDSP::dsp
