// The renderer's convolver against a direct time-domain convolution, for responses that fit the
// head partition only and for ones that reach every longer partition, with host calls of fixed
// and irregular lengths; its outputs and send gain; swaps while sound plays; and an audio thread
// that neither allocates nor locks while the loader builds filters beside it.

#include "engine/PartitionedConvolver.h"
#include "RendererTestSupport.h"
#include "engine/detail/ComplexMultiplyAdd.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace sonoveil::test;

namespace
{
    std::vector<float> randomResponse (int length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> taps ((size_t) length);
        const float decay = (float) juce::jmax (1, length / 4);

        for (int i = 0; i < length; ++i)
            taps[(size_t) i] = uniform (random) * std::exp (-(float) i / decay);

        return taps;
    }

    /** y = h * x, in double precision, for the first `x.size()` samples. */
    std::vector<float> directConvolution (const std::vector<float>& h, const std::vector<float>& x, double gain = 1.0)
    {
        std::vector<double> sum (x.size(), 0.0);

        for (size_t j = 0; j < h.size(); ++j)
        {
            const double tap = (double) h[j] * gain;
            const size_t count = j < x.size() ? x.size() - j : 0;

            for (size_t i = 0; i < count; ++i)
                sum[i + j] += tap * (double) x[i];
        }

        return std::vector<float> (sum.begin(), sum.end());
    }

    /** Call lengths: a fixed length, or lengths from 1 to `maximum` at random. */
    struct Calls
    {
        int prepared;
        int fixed;   // 0: irregular

        int next (std::mt19937& random) const
        {
            return fixed > 0 ? fixed : std::uniform_int_distribution<int> (1, prepared) (random);
        }
    };

    /** Runs `input` through the convolver in calls of the given lengths; output 0. */
    std::vector<std::vector<float>> run (PartitionedConvolver& convolver, int numOutputs, const std::vector<float>& input,
                                         const Calls& calls, float sendGain = 0.0f, bool sendOn = false)
    {
        std::vector<std::vector<float>> outputs ((size_t) numOutputs, std::vector<float> (input.size()));
        std::mt19937 random (5);

        for (size_t start = 0; start < input.size();)
        {
            const auto n = juce::jmin ((size_t) calls.next (random), input.size() - start);
            float* pointers[4] {};

            for (int o = 0; o < numOutputs; ++o)
                pointers[o] = outputs[(size_t) o].data() + start;

            convolver.process (input.data() + start, pointers, (int) n, sendGain, sendOn);
            start += n;
        }

        return outputs;
    }

    double errorDb (const std::vector<float>& expected, const std::vector<float>& actual)
    {
        std::vector<float> difference (expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
            difference[i] = actual[i] - expected[i];

        return relativeErrorDb (expected.data(), difference.data(), (int) expected.size());
    }

    std::vector<float> noise (int length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        std::vector<float> x ((size_t) length);

        for (auto& sample : x)
            sample = uniform (random);

        return x;
    }
}

//==================================================================================================
TEST (PartitionedConvolver, EqualsDirectConvolutionForEveryResponseLengthAndCallPattern)
{
    // Lengths within the head partition, across the first longer partitions, and past the
    // largest partition size; calls fixed at the prepared size, shorter than the head, of a
    // length that is no power of two, and irregular.
    const Calls patterns[] = { { 32, 32 }, { 64, 64 }, { 128, 128 }, { 512, 512 }, { 480, 480 },
                               { 512, 0 }, { 128, 0 }, { 512, 100 } };

    for (const int length : { 1, 200, 4096, 40000 })
    {
        const auto h = randomResponse (length, (unsigned) length);
        const auto x = noise (length + 3 * PartitionedConvolver::largestPartition, 11);
        const auto expected = directConvolution (h, x);

        for (const auto& calls : patterns)
        {
            // The full response set only where it is affordable to run the slowest patterns.
            if (length == 40000 && calls.prepared < 128)
                continue;

            PartitionedConvolver convolver;
            convolver.prepare (48000.0, calls.prepared, 1, length);
            std::vector<PartitionedConvolver::Filter> filters (1);
            filters[0].taps = h;
            convolver.install (convolver.makeFilterSet (filters, { length }));
            EXPECT_EQ (convolver.getTag (0), length);

            const auto y = run (convolver, 1, x, calls);
            EXPECT_LT (errorDb (expected, y[0]), -100.0)
                << "length " << length << ", prepared " << calls.prepared << ", calls " << calls.fixed;
        }
    }
}

TEST (PartitionedConvolver, ResetStartsFromSilenceAndIdentityIsExact)
{
    PartitionedConvolver convolver;
    convolver.prepare (44100.0, 64, 2, 1000);
    const auto x = noise (3000, 2);

    // Prepared without filters: every output passes the input unchanged.
    const auto identity = run (convolver, 2, x, { 64, 64 });

    for (int o = 0; o < 2; ++o)
        EXPECT_LT (errorDb (x, identity[(size_t) o]), -120.0);

    std::vector<PartitionedConvolver::Filter> filters (1);
    filters[0].taps = randomResponse (700, 3);
    convolver.install (convolver.makeFilterSet (filters));
    run (convolver, 2, noise (999, 4), { 64, 0 }); // leaves history and a partial block
    convolver.reset();

    const auto y = run (convolver, 2, x, { 64, 0 });
    EXPECT_LT (errorDb (directConvolution (filters[0].taps, x), y[0]), -100.0);
    EXPECT_EQ (*std::max_element (y[1].begin(), y[1].end()), 0.0f); // no filter for output 1
}

TEST (PartitionedConvolver, SendFiltersFollowTheGainAndStopWhenOff)
{
    const auto direct = randomResponse (3000, 21), send = randomResponse (12000, 22), other = randomResponse (150, 23);
    const auto x = noise (40000, 24);

    PartitionedConvolver convolver;
    convolver.prepare (48000.0, 128, 2, 20000);
    std::vector<PartitionedConvolver::Filter> filters (3);
    filters[0] = { 0, false, direct };
    filters[1] = { 0, true, send };
    filters[2] = { 1, false, other };
    convolver.install (convolver.makeFilterSet (filters));

    for (const bool on : { true, false })
    {
        convolver.reset();
        const auto y = run (convolver, 2, x, { 128, 0 }, 0.3f, on);

        auto expected = directConvolution (direct, x);

        if (on)
        {
            const auto wet = directConvolution (send, x, 0.3);
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] += wet[i];
        }

        EXPECT_LT (errorDb (expected, y[0]), -100.0) << "send on " << on;
        EXPECT_LT (errorDb (directConvolution (other, x), y[1]), -100.0);
    }
}

TEST (PartitionedConvolver, SwapsFadeFromTheOldFilterToTheNewOneWithoutAGlitch)
{
    // A new filter that reaches the longer partitions (it warms up before the fade) and one that
    // fits the head partition (the fade starts in the block it arrives in, here a block's start).
    for (const int newLength : { 9000, 1000 })
    {
        SCOPED_TRACE (newLength);
        const auto oldTaps = randomResponse (20000, 31), newTaps = randomResponse (newLength, 32);
        const auto x = noise (96000, 33);
        const auto oldOutput = directConvolution (oldTaps, x), newOutput = directConvolution (newTaps, x);

        PartitionedConvolver convolver;
        convolver.prepare (48000.0, 256, 1, 24000);
        std::vector<PartitionedConvolver::Filter> filters (1);
        filters[0].taps = oldTaps;
        convolver.install (convolver.makeFilterSet (filters, { 20000 }));

        std::vector<float> y (x.size());
        const int swapAt = 10000;

        for (int start = 0; start < (int) x.size(); start += 256)
        {
            if (start >= swapAt && start < swapAt + 256)
            {
                filters[0].taps = newTaps;
                convolver.publish (convolver.makeFilterSet (filters, { newLength }));
            }

            float* out[] = { y.data() + start };
            convolver.process (x.data() + start, out, juce::jmin (256, (int) x.size() - start), 0.0f, false);
        }

        // Every sample lies between the two filters' outputs: a crossfade, never a jump elsewhere.
        int firstNew = -1;

        for (int i = 0; i < (int) y.size(); ++i)
        {
            const float low = std::min (oldOutput[(size_t) i], newOutput[(size_t) i]);
            const float high = std::max (oldOutput[(size_t) i], newOutput[(size_t) i]);
            ASSERT_GE (y[(size_t) i], low - 1.0e-4f) << i;
            ASSERT_LE (y[(size_t) i], high + 1.0e-4f) << i;

            if (firstNew < 0 && i > swapAt && std::abs (y[(size_t) i] - oldOutput[(size_t) i]) > 1.0e-3f)
                firstNew = i;
        }

        // The old filter plays until the swap, the new one alone after the 50 ms fade.
        const std::vector<float> before (y.begin(), y.begin() + swapAt), after (y.begin() + 60000, y.end());
        EXPECT_LT (errorDb ({ oldOutput.begin(), oldOutput.begin() + swapAt }, before), -100.0);
        EXPECT_LT (errorDb ({ newOutput.begin() + 60000, newOutput.end() }, after), -100.0);
        EXPECT_GT (firstNew, swapAt);
        EXPECT_EQ (convolver.getTag (0), newLength);
        EXPECT_FALSE (convolver.isInTransition());
    }
}

TEST (PartitionedConvolver, ASetArrivingInSilenceIsUsedAtOnce)
{
    PartitionedConvolver convolver;
    convolver.prepare (48000.0, 512, 1, 30000);
    std::vector<PartitionedConvolver::Filter> filters (1);
    filters[0].taps = randomResponse (30000, 41);
    convolver.publish (convolver.makeFilterSet (filters, { 30000 }));

    const auto x = noise (4096, 42);
    const auto y = run (convolver, 1, x, { 512, 512 });
    EXPECT_EQ (convolver.getTag (0), 30000);
    EXPECT_LT (errorDb (directConvolution (filters[0].taps, x), y[0]), -100.0);
}

TEST (PartitionedConvolver, AFilterSetHoldsMemoryOnlyForThePartitionSizesAndOutputsItsFiltersReach)
{
    // Prepared as a renderer strip at 48 kHz: four outputs, 512-sample blocks, room for 0.75 s,
    // so that partitions of 512, 2048 and 8192 samples exist.
    PartitionedConvolver convolver;
    convolver.prepare (48000.0, 512, 4, 36000);

    // One head partition per output: its spectrum and its sum, 2 x 1040 floats.
    const size_t headOnly = 4 * 2 * 1040 * sizeof (float);
    const auto bytesOf = [&] (const std::vector<PartitionedConvolver::Filter>& filters)
    {
        convolver.install (convolver.makeFilterSet (filters));
        return convolver.getFilterBytes();
    };

    EXPECT_LE (convolver.getFilterBytes(), headOnly) << "the identity a prepared convolver starts with";

    std::vector<PartitionedConvolver::Filter> shortFilters (4);

    for (int o = 0; o < 4; ++o)
        shortFilters[(size_t) o] = { o, false, randomResponse (500, (unsigned) o) };

    EXPECT_LE (bytesOf (shortFilters), headOnly) << "filters that fit the head partition";

    // Outputs whose filters end within the head partition add nothing at the longer ones.
    std::vector<PartitionedConvolver::Filter> room (2);
    room[0] = { 2, false, randomResponse (26750, 71) };
    room[1] = { 3, false, randomResponse (26750, 72) };
    auto roomAndShort = room;
    roomAndShort.push_back ({ 0, false, randomResponse (400, 73) });
    roomAndShort.push_back ({ 1, true, randomResponse (400, 74) });

    const auto roomBytes = bytesOf (room);
    EXPECT_LE (bytesOf (roomAndShort) - roomBytes, 2 * 2 * 1040 * sizeof (float));
}

TEST (ConvolutionMix, SumsItsConvolversAsTheyWouldSumAloneThroughSwapsAndSkippedPartitions)
{
    // Three convolvers of two outputs, once summed by a mix and once each on its own, fed the
    // same noise in irregular calls. Convolver 1 swaps to a longer set, convolver 2 to one that
    // fits the head partition (its longer transforms stop) and then back to a long one.
    constexpr int numConvolvers = 3, length = 160000;
    constexpr int swapLonger = 20000, swapShorter = 50000, swapBack = 80000;
    const int lengths[numConvolvers] = { 20000, 9000, 3000 };

    std::vector<float> inputs[numConvolvers];
    std::vector<std::vector<PartitionedConvolver::Filter>> filters (numConvolvers);
    PartitionedConvolver mixed[numConvolvers], alone[numConvolvers];

    for (int c = 0; c < numConvolvers; ++c)
    {
        inputs[c] = noise (length, 70 + (unsigned) c);
        filters[(size_t) c].resize (2);

        for (int o = 0; o < 2; ++o)
        {
            filters[(size_t) c][(size_t) o].output = o;
            filters[(size_t) c][(size_t) o].taps = randomResponse (lengths[c], 80 + (unsigned) (2 * c + o));
        }

        for (auto* convolver : { &mixed[c], &alone[c] })
        {
            convolver->prepare (48000.0, 256, 2, 24000);
            convolver->install (convolver->makeFilterSet (filters[(size_t) c]));
        }
    }

    ConvolutionMix mix;
    mix.prepare (mixed[0]);

    const auto swap = [&] (int c, int newLength, unsigned seed)
    {
        for (int o = 0; o < 2; ++o)
            filters[(size_t) c][(size_t) o].taps = randomResponse (newLength, seed + (unsigned) o);

        for (auto* convolver : { &mixed[c], &alone[c] })
            convolver->publish (convolver->makeFilterSet (filters[(size_t) c]));
    };

    std::vector<float> fromMix[2], fromAlone[2];

    for (int o = 0; o < 2; ++o)
    {
        fromMix[o].assign ((size_t) length, 0.0f);
        fromAlone[o].assign ((size_t) length, 0.0f);
    }

    std::mt19937 random (6);
    std::vector<float> scratch[2] { std::vector<float> (256), std::vector<float> (256) };

    for (int start = 0; start < length;)
    {
        if (start >= swapLonger && start - swapLonger < 256) swap (1, 20000, 90);
        if (start >= swapShorter && start - swapShorter < 256) swap (2, 1000, 92);
        if (start >= swapBack && start - swapBack < 256) swap (2, 18000, 94);

        const int n = juce::jmin (std::uniform_int_distribution<int> (1, 256) (random), length - start);
        PartitionedConvolver* members[numConvolvers] {};
        const float* memberInputs[numConvolvers] {};

        for (int c = 0; c < numConvolvers; ++c)
        {
            members[c] = &mixed[c];
            memberInputs[c] = inputs[c].data() + start;
            float* outputs[] = { scratch[0].data(), scratch[1].data() };
            alone[c].process (inputs[c].data() + start, outputs, n, 0.0f, false);

            for (int o = 0; o < 2; ++o)
                for (int i = 0; i < n; ++i)
                    fromAlone[o][(size_t) (start + i)] += scratch[(size_t) o][(size_t) i];
        }

        float* outputs[] = { fromMix[0].data() + start, fromMix[1].data() + start };
        mix.process (members, memberInputs, numConvolvers, outputs, n);
        start += n;
    }

    const auto window = [] (const std::vector<float>& y, int from, int to)
    {
        return std::vector<float> (y.begin() + from, y.begin() + to);
    };

    for (int o = 0; o < 2; ++o)
    {
        SCOPED_TRACE (o);

        // The same sum sample for sample, through the swap to a longer set as well (a mix waits
        // for the longer of the two sets before it fades, as the convolver alone does here).
        EXPECT_LT (errorDb (window (fromAlone[o], 0, swapShorter), window (fromMix[o], 0, swapShorter)), -100.0);

        // Once the swaps to the shorter set and back are over, both give the new filters exactly.
        std::vector<float> expected ((size_t) length, 0.0f);

        for (int c = 0; c < numConvolvers; ++c)
        {
            const auto& taps = filters[(size_t) c][(size_t) o].taps;
            const auto y = convolveResponses (inputs[c].data(), length, taps.data(), (int) taps.size(), 1.0);

            for (int i = 0; i < length; ++i)
                expected[(size_t) i] += y[(size_t) i];
        }

        const int settled = swapBack + 60000;
        EXPECT_LT (errorDb (window (expected, settled, length), window (fromMix[o], settled, length)), -100.0);
        EXPECT_LT (errorDb (window (expected, settled, length), window (fromAlone[o], settled, length)), -100.0);
    }
}

TEST (PartitionedConvolver, EverySimdVariantComputesTheSameMultiplyAdd)
{
    using namespace sonoveil::convolution;
    const auto a = noise (2 * 1027, 51), b = noise (2 * 1027, 52), start = noise (2 * 1027, 53);

    for (const int count : { 1, 3, 4, 7, 8, 513, 1027 })
    {
        auto expected = start;
        getComplexMultiplyAdd (SimdLevel::plain) (expected.data(), a.data(), b.data(), count);

        for (const auto level : { SimdLevel::sse3, SimdLevel::avx2 })
        {
            auto actual = start;
            getComplexMultiplyAdd (level) (actual.data(), a.data(), b.data(), count);

            for (size_t i = 0; i < actual.size(); ++i)
                ASSERT_NEAR (actual[i], expected[i], 1.0e-6f) << "count " << count << " at " << i;
        }
    }
}

TEST (PartitionedConvolver, AudioThreadNeitherAllocatesNorLocksWhileFiltersAreBuiltBesideIt)
{
    ConvolutionLoader loader;
    StereoConvolver convolver (loader);
    convolver.prepare ({ 48000.0, 128, 2 });

    std::atomic<bool> done { false };
    std::thread loads ([&]
    {
        // A new response every few blocks, queued from another thread as a room load would be;
        // the first one even when a loaded machine ran this thread only after the blocks.
        for (int k = 0; k < 20 && (k == 0 || ! done); ++k)
        {
            juce::AudioBuffer<float> response (2, 8000 + 500 * k);
            response.clear();
            response.setSample (0, k, 1.0f);
            response.setSample (1, 2 * k, 0.5f);
            convolver.loadResponse (std::move (response), 48000.0);
            std::this_thread::sleep_for (std::chrono::milliseconds (15));
        }
    });

    auto buffer = makeNoise (2, 128, 0.5f, 61);
    long allocations = 0, locks = 0;

    for (int block = 0; block < 3000; ++block)
    {
        juce::dsp::AudioBlock<float> audio (buffer);
        const ScopedAllocationCount counter (ScopedAllocationCount::Threads::thisThread);
        convolver.process (juce::dsp::ProcessContextReplacing<float> (audio));
        allocations += counter.count();
        locks += counter.lockCount();
    }

    done = true;
    loads.join();

    // A loaded machine may not have finished a load by now: keep processing (and counting)
    // until one has swapped in.
    for (int block = 0; block < 20000 && convolver.getCurrentIRSize() < 8000; ++block)
    {
        juce::dsp::AudioBlock<float> audio (buffer);
        const ScopedAllocationCount counter (ScopedAllocationCount::Threads::thisThread);
        convolver.process (juce::dsp::ProcessContextReplacing<float> (audio));
        allocations += counter.count();
        locks += counter.lockCount();
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_GE (convolver.getCurrentIRSize(), 8000);

    // The counter itself sees both kinds of call.
    const ScopedAllocationCount probe (ScopedAllocationCount::Threads::thisThread);
    std::mutex mutex;
    { const std::lock_guard<std::mutex> guard (mutex); }
    void* volatile memory = std::malloc (16);
    std::free (memory);
    const auto seenAllocations = probe.count(), seenLocks = probe.lockCount();
    EXPECT_EQ (seenAllocations, 2);
    EXPECT_EQ (seenLocks, 1);
}

TEST (ConvolutionLoader, SleepsUntilWorkIsQueuedAndStillFreesWhatTheAudioThreadRetires)
{
    ConvolutionLoader loader;
    StereoConvolver convolver (loader);
    convolver.prepare ({ 48000.0, 128, 2 });
    std::atomic<int> rounds { 0 };
    loader.setBackgroundTask ([&rounds] { ++rounds; });

    // Nothing queued: the thread stays asleep (it once woke every 2 ms).
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_LE (rounds.load(), 1);

    // An asked-for round runs promptly.
    const int before = rounds.load();
    loader.wake();

    for (int k = 0; k < 5000 && rounds.load() == before; ++k)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    EXPECT_GT (rounds.load(), before);

    // Two loads in a row: the second is taken only once the set the first one replaced has been
    // freed, so the thread must wake for the retired set as well as for the loads.
    auto buffer = makeNoise (2, 128, 0.5f, 62);

    for (const int length : { 3000, 5000 })
    {
        juce::AudioBuffer<float> response (2, length);
        response.clear();
        response.setSample (0, 0, 1.0f);
        response.setSample (1, length - 1, 0.5f);
        convolver.loadResponse (std::move (response), 48000.0);

        for (int block = 0; block < 50000 && convolver.getCurrentIRSize() != length; ++block)
        {
            juce::dsp::AudioBlock<float> audio (buffer);
            convolver.process (juce::dsp::ProcessContextReplacing<float> (audio));
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }

        EXPECT_EQ (convolver.getCurrentIRSize(), length);
    }

    // Let the last fade finish and its retired set be freed; then the thread sleeps again.
    for (int block = 0; block < 40; ++block)
    {
        juce::dsp::AudioBlock<float> audio (buffer);
        convolver.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const int settled = rounds.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_LE (rounds.load() - settled, 1);
    loader.setBackgroundTask ({});
}
