// The meter runs on the audio thread: once prepared, metering must never reach the allocator.
// This file replaces the global operator new of the engine test binary with one that counts
// while `countAllocations` is set and otherwise behaves as usual.

#include <Ebu128LoudnessMeter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

namespace
{
std::atomic<bool> countAllocations { false };
std::atomic<long> allocationCount { 0 };

void* allocate (std::size_t size)
{
    if (countAllocations.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);

    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countAllocations.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);

    const auto align = (std::size_t) alignment;
    if (void* memory = std::aligned_alloc (align, (size + align - 1) / align * align))
        return memory;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }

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
    long before = 0;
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

        before = allocationCount.load();
        countAllocations = true;
        meter.processBlock (view);
        momentarySum += meter.getMomentaryLoudness() + meter.getShortTermLoudness() + meter.getIntegratedLoudness()
                      + meter.getLoudnessRange() + meter.getMomentaryLoudnessForIndividualChannels()[0];
        countAllocations = false;
        inMetering += allocationCount.load() - before;

        done += n;
    }

    EXPECT_EQ (inMetering, 0);
    EXPECT_GT (meter.getIntegratedLoudness(), -30.0f);
    EXPECT_GT (meter.getLoudnessRange(), 20.0f);
    EXPECT_TRUE (std::isfinite (momentarySum));

    // The counter itself works.
    const long beforeProbe = allocationCount.load();
    countAllocations = true;
    auto probe = std::make_unique<std::vector<int>> (10);
    countAllocations = false;
    EXPECT_GE (allocationCount.load() - beforeProbe, 2);
}
} // namespace
