// Cost of the limiter stage on the audio thread: one second of stereo audio per iteration, in
// host-sized float blocks, processed in place as the engine does. The counter "core_fraction"
// is the CPU time per second of audio: 0.03 is 3 % of one core.

#include "LimiterBenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using limbench::Chain;
using limbench::programme;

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
