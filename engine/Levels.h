#pragma once

#include <algorithm>
#include <cmath>

/** Level arithmetic shared by the processor and the renderer: the one decibel-to-gain rule and
    the one peak/RMS measurement of the meters. Pure functions, any thread, no allocation. */
namespace sonoveil
{
/** 10^(dB / 20), and 0 at -100 dB and below, so that the bottom of a gain range is silence. */
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

/** Largest absolute sample and root mean square of a block of one channel (linear). */
struct PeakAndRms
{
    float peak = 0.0f;
    float rms = 0.0f;
};

/** The mean square is summed in double precision, so that a long block of small samples keeps
    its level. Both values are 0 for no samples. */
inline PeakAndRms measurePeakAndRms (const float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return {};

    float peak = 0.0f;
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        peak = std::max (peak, std::abs (samples[i]));
        sum += (double) samples[i] * (double) samples[i];
    }

    return { peak, (float) std::sqrt (sum / numSamples) };
}
} // namespace sonoveil
