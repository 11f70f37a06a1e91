#pragma once

// The limiter chain as the engine configures it and the programme both limiter benchmarks
// feed it.

#include "limiter/PKL_Library.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace limbench
{
struct Chain
{
    std::unique_ptr<PKL_Limiter, decltype (&PKL_Limiter_Destroy)> limiter { PKL_Limiter_Create(), &PKL_Limiter_Destroy };
    std::unique_ptr<PKL_OutputLimiter, decltype (&PKL_OutputLimiter_Destroy)> output { PKL_OutputLimiter_Create(), &PKL_OutputLimiter_Destroy };

    /** The engine's fixed limiter configuration with a -3 dB threshold, 50 ms release and a
        -1 dB output ceiling; the factor and band mode can be varied for comparison. */
    Chain (double rate, int factor, int bandMode, bool hold)
    {
        PKL_Limiter_setSampleRate (limiter.get(), rate);
        PKL_OutputLimiter_setSampleRate (output.get(), rate);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Threshold, -3.0);
        PKL_OutputLimiter_setParamValue (output.get(), PKL_OutputLimiter_Param_Threshold, -1.0);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Release, 50.0);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Oversampling, factor);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_BandMode, bandMode);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Speed, 3.0);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Hold, hold ? 1.0 : 0.0);
        PKL_OutputLimiter_setParamValue (output.get(), PKL_OutputLimiter_Param_TruePeak, 1.0);
        PKL_OutputLimiter_setParamValue (output.get(), PKL_OutputLimiter_Param_InputGain, 0.0);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_Knee, 1.5);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_MidBandTrim, 0.0);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_MidSide, 0.0);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_DryMix, 0.0);
        PKL_Limiter_setParamValue (limiter.get(), PKL_Limiter_Param_SideOffset, 0.0);
        PKL_Limiter_reset (limiter.get());
        PKL_OutputLimiter_reset (output.get());
    }
};

/** A loud programme-like second: bass, mid tones and noise, peaks about 6 dB over the ceiling,
    so both limiters work all the time. */
inline std::vector<float> programme (int rate, unsigned seed, double phase)
{
    std::vector<float> x ((size_t) rate);
    std::mt19937 random (seed);
    std::normal_distribution<double> hiss (0.0, 0.15);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        x[i] = (float) (0.8 * std::sin (2.0 * pi * 55.0 * t + phase) + 0.4 * std::sin (2.0 * pi * 660.0 * t)
                        + 0.3 * std::sin (2.0 * pi * 3150.0 * t + phase) + hiss (random));
    }
    return x;
}

} // namespace limbench
