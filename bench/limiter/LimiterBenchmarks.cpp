// Cost of the limiter stage on the audio thread: one second of stereo audio per iteration, in
// host-sized float blocks, processed in place as the engine does. The counter "core_fraction"
// is the CPU time per second of audio: 0.03 is 3 % of one core.

#include "limiter/PKL_Library.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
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
std::vector<float> programme (int rate, unsigned seed, double phase)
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

enum class Stage
{
    chain,
    limiterOnly,
    outputOnly
};

void processSeconds (benchmark::State& state, Stage stage, int factor, int bandMode, bool hold)
{
    const auto rate = (int) state.range (0);
    const auto block = (uint32_t) state.range (1);
    Chain chain (rate, factor, bandMode, hold);
    const auto left = programme (rate, 1, 0.0), right = programme (rate, 2, 1.0);
    std::vector<float> l (left.size()), r (right.size());

    for (auto _ : state)
    {
        state.PauseTiming();
        l = left;
        r = right;
        state.ResumeTiming();

        for (uint32_t start = 0; start < (uint32_t) rate; start += block)
        {
            const uint32_t n = std::min (block, (uint32_t) rate - start);
            if (stage != Stage::outputOnly)
                PKL_Limiter_processSamplesStereo_float (chain.limiter.get(), l.data() + start, r.data() + start, l.data() + start, r.data() + start, n);
            if (stage != Stage::limiterOnly)
                PKL_OutputLimiter_processSamplesStereo_float (chain.output.get(), l.data() + start, r.data() + start, l.data() + start, r.data() + start, n);
        }

        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (PKL_Limiter_getGR_dB (chain.limiter.get()));
    }

    // Seconds of CPU per second of audio.
    state.counters["core_fraction"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void engineChain (benchmark::State& state) { processSeconds (state, Stage::chain, 1, 2, false); }
void engineLimiterOnly (benchmark::State& state) { processSeconds (state, Stage::limiterOnly, 1, 2, false); }
void engineOutputLimiterOnly (benchmark::State& state) { processSeconds (state, Stage::outputOnly, 1, 2, false); }
void chainTwiceOversampled (benchmark::State& state) { processSeconds (state, Stage::chain, 2, 2, true); }
void chainFourTimesOversampled (benchmark::State& state) { processSeconds (state, Stage::chain, 4, 2, true); }

// The engine's configuration, the figure that matters: rate, block size.
BENCHMARK (engineChain)->Args ({ 48000, 512 })->Args ({ 96000, 512 })->Args ({ 48000, 64 })->Unit (benchmark::kMillisecond);
BENCHMARK (engineLimiterOnly)->Args ({ 48000, 512 })->Args ({ 96000, 512 })->Unit (benchmark::kMillisecond);
BENCHMARK (engineOutputLimiterOnly)->Args ({ 48000, 512 })->Args ({ 96000, 512 })->Unit (benchmark::kMillisecond);
// For comparison: oversampled three-band limiting with the hold stage.
BENCHMARK (chainTwiceOversampled)->Args ({ 48000, 512 })->Unit (benchmark::kMillisecond);
BENCHMARK (chainFourTimesOversampled)->Args ({ 48000, 512 })->Unit (benchmark::kMillisecond);
} // namespace
