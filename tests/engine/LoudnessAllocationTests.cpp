// The meter runs on the audio thread: once prepared, metering must never reach the allocator.

#include <AllocationCounter.h>
#include "engine/Ebu128LoudnessMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>


namespace
{
TEST (LoudnessMeter, MeteringNeverAllocates)
{
    constexpr int numChannels = 16;
    constexpr double sampleRate = 48000.0;
    constexpr int preparedBlock = 256;

    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (sampleRate, numChannels, preparedBlock, 25);
    meter.setFreezeLoudnessRangeOnSilence (true);

    // 20 s of noise at levels that sweep -95 to +10 LUFS, so that both histograms see many
    // values for the first time while metering; blocks up to 4096 (longer than prepared) and
    // with fewer channels than prepared.
    const int blockSizes[] = { 1, 17, 256, 4096, 1000, 333 };
    juce::AudioBuffer<float> block (numChannels, 4096);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    long long done = 0;
    long inMetering = 0;
    float momentarySum = 0.0f;

    for (int i = 0; done < (long long) (20.0 * sampleRate); ++i)
    {
        const int n = blockSizes[i % 6];
        const int channels = (i % 5 == 0) ? 2 : numChannels;
        const float gain = std::pow (10.0f, (-95.0f + 105.0f * (float) done / (float) (20.0 * sampleRate)) / 20.0f);

        for (int ch = 0; ch < channels; ++ch)
            for (int s = 0; s < n; ++s)
                block.setSample (ch, s, gain * noise (random));

        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);

        {
            const sonoveil::test::ScopedAllocationCount counter;
            meter.processBlock (view);
            momentarySum += meter.getMomentaryLoudness() + meter.getShortTermLoudness() + meter.getIntegratedLoudness()
                          + meter.getLoudnessRange() + meter.getMomentaryLoudnessForIndividualChannels()[0];
            inMetering += counter.count();
        }

        done += n;
    }

    EXPECT_EQ (inMetering, 0);
    EXPECT_GT (meter.getIntegratedLoudness(), -30.0f);
    EXPECT_GT (meter.getLoudnessRange(), 20.0f);
    EXPECT_TRUE (std::isfinite (momentarySum));

    // The counter itself works.
    const sonoveil::test::ScopedAllocationCount probeCounter;
    auto probe = std::make_unique<std::vector<int>> (10);
    EXPECT_GE (probeCounter.count(), 2);
}
} // namespace
