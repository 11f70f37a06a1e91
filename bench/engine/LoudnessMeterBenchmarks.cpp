// Cost of loudness metering on the audio thread: one second of 16-channel audio at 48 kHz per
// iteration, in host-sized blocks. The CPU time per iteration is the time per second of audio:
// 10 ms is 1 % of one core.

#include "engine/Ebu128LoudnessMeter.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
void meterOneSecond (benchmark::State& state)
{
    constexpr int numChannels = 16;
    constexpr int sampleRate = 48000;
    const int blockSize = (int) state.range (0);

    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (sampleRate, numChannels, blockSize, 25);

    juce::AudioBuffer<float> second (numChannels, sampleRate);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < sampleRate; ++i)
            second.setSample (ch, i, noise (random));

    for (auto _ : state)
    {
        for (int start = 0; start < sampleRate; start += blockSize)
        {
            const juce::AudioBuffer<float> block (second.getArrayOfWritePointers(), numChannels, start,
                                                  std::min (blockSize, sampleRate - start));
            meter.processBlock (block);
        }

        benchmark::DoNotOptimize (meter.getMomentaryLoudness());
    }

    state.SetItemsProcessed (state.iterations() * numChannels * sampleRate);
}

BENCHMARK (meterOneSecond)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);
} // namespace
