/*
 * Checks that the block-size FIFO, fed host blocks of any size, returns exactly what the renderer
 * produces on whole prepared blocks, delayed by the latency it reports. A renderer with memory
 * across blocks makes any dropped, repeated or shifted block visible. A reference run of that
 * renderer on whole prepared blocks gives the expected signal, and fixed and random host sizes
 * share one check. A hand-fed impulse through a two-channel host buffer and a reset complete the
 * tests.
 */
#include "engine/VariableBlockSizeHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
    /** A renderer with memory across blocks and a per-block step, so that a lost, repeated or
        shifted block shows: each output is a one-pole filter of the input channels plus a
        marker of the block's start. */
    struct StatefulRenderer
    {
        // Carried across calls, so each output depends on every earlier sample and on the order in
        // which blocks arrive.
        float state = 0.0f;

        void operator() (juce::AudioBuffer<float>& buffer, int numSamples)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                float in = 0.0f;
                // Weighting channel ch by ch + 1 makes swapped or mis-copied input channels change
                // the sum.
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    in += buffer.getSample (ch, i) * (float) (ch + 1);

                state = 0.7f * state + 0.3f * in;
                // The +1 on each call's first sample marks where a renderer block begins, so
                // blocks of the wrong size or offset show as misplaced spikes; only channels 0 and
                // 1 are overwritten.
                buffer.setSample (0, i, state + (i == 0 ? 1.0f : 0.0f));
                buffer.setSample (1, i, -state);
            }
        }
    };

    juce::AudioBuffer<float> makeSignal (int channels, int length)
    {
        // A fixed seed gives every call the same signal, so failures repeat.
        juce::Random random (1234);
        juce::AudioBuffer<float> signal (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                signal.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
        return signal;
    }

    /** Feeds `signal` in host blocks of the sizes `nextSize` gives and checks that the output
        is the directly rendered signal delayed by the FIFO's latency. */
    void checkDelayedExactly (int preparedSize, const std::function<int()>& nextSize)
    {
        constexpr int channels = 16;
        // Forty whole blocks plus 777 leftover samples, so the end is not block-aligned; for 512
        // that is 21257 samples.
        const int length = 40 * preparedSize + 777;
        const auto signal = makeSignal (channels, length);

        // Reference: the renderer run directly on whole prepared blocks.
        juce::AudioBuffer<float> reference (2, length);
        reference.clear();
        {
            StatefulRenderer renderer;
            juce::AudioBuffer<float> block (channels, preparedSize);
            // Only whole blocks are rendered, so the trailing partial block of the reference stays
            // zero from the clear above.
            for (int start = 0; start + preparedSize <= length; start += preparedSize)
            {
                for (int ch = 0; ch < channels; ++ch)
                    block.copyFrom (ch, 0, signal, ch, start, preparedSize);
                renderer (block, preparedSize);
                reference.copyFrom (0, start, block, 0, 0, preparedSize);
                reference.copyFrom (1, start, block, 1, 0, preparedSize);
            }
        }

        VariableBlockSizeHelper fifo (channels);
        fifo.prepare (preparedSize);
        const int latency = fifo.getLatencySamples();
        EXPECT_EQ (latency, preparedSize - 1);

        StatefulRenderer renderer;
        juce::AudioBuffer<float> output (2, length);
        int position = 0;

        while (position < length)
        {
            // The last host block is clipped so that the sizes add up to exactly length.
            const int n = std::min (nextSize(), length - position);
            juce::AudioBuffer<float> host (channels, n);
            for (int ch = 0; ch < channels; ++ch)
                host.copyFrom (ch, 0, signal, ch, position, n);

            fifo.process (host, n, renderer);

            // Channels above the two outputs must come back silent after processing.
            for (int ch = 2; ch < channels; ++ch)
                ASSERT_EQ (host.getMagnitude (ch, 0, n), 0.0f);

            output.copyFrom (0, position, host, 0, 0, n);
            output.copyFrom (1, position, host, 1, 0, n);
            position += n;
        }

        // Output sample t is reference sample t - latency; the first `latency` are silence.
        const int renderedEnd = (length / preparedSize) * preparedSize;
        for (int t = 0; t < length; ++t)
        {
            const int source = t - latency;
            const float expectedLeft = source < 0 || source >= renderedEnd ? 0.0f : reference.getSample (0, source);
            const float expectedRight = source < 0 || source >= renderedEnd ? 0.0f : reference.getSample (1, source);

            if (source >= renderedEnd)
                break;

            ASSERT_EQ (output.getSample (0, t), expectedLeft) << "sample " << t;
            ASSERT_EQ (output.getSample (1, t), expectedRight) << "sample " << t;
        }
    }
}

TEST (VariableBlockFifo, OutputIsTheRenderedSignalDelayedByItsLatency)
{
    for (int size : { 64, 100, 300, 511, 512 })
    {
        SCOPED_TRACE (size);
        // Host sizes below, not dividing, one under and equal to the prepared size.
        checkDelayedExactly (512, [size] { return size; });
    }

    SCOPED_TRACE ("4096 in 4096");
    checkDelayedExactly (4096, [] { return 4096; });
}

TEST (VariableBlockFifo, RandomBlockSizesNeitherDropNorShift)
{
    for (int prepared : { 32, 512, 4096 })
    {
        SCOPED_TRACE (prepared);
        // The seed depends on the prepared size, so each case is repeatable; sizes run from 1 to
        // the prepared size.
        std::mt19937 random (7u + (unsigned) prepared);
        std::uniform_int_distribution<int> size (1, prepared);
        checkDelayedExactly (prepared, [&] { return size (random); });
    }
}

TEST (VariableBlockFifo, FewerHostChannelsAndResetKeepTheDelay)
{
    VariableBlockSizeHelper fifo (16);
    fifo.prepare (256);

    // An impulse on channel 0 of a two-channel host buffer comes out exactly latency late.
    const auto identity = [] (juce::AudioBuffer<float>&, int) {};
    int position = 0, found = -1;

    // Stops as soon as the impulse appears, after at most ten blocks of 100 samples.
    for (int block = 0; block < 10 && found < 0; ++block)
    {
        juce::AudioBuffer<float> host (2, 100);
        host.clear();
        if (block == 0)
            host.setSample (0, 3, 1.0f);

        fifo.process (host, 100, identity);

        for (int i = 0; i < 100; ++i)
            if (host.getSample (0, i) != 0.0f)
                found = position + i;
        position += 100;
    }

    // With a latency of 255 (prepared size minus one, as checked above) the impulse lands at
    // sample 258, index 58 of the third block.
    EXPECT_EQ (found, 3 + fifo.getLatencySamples());

    fifo.reset();
    EXPECT_EQ (fifo.getInputFill(), 0);
    // After reset the output side still holds latency samples, so the next process call keeps the
    // same delay.
    EXPECT_EQ (fifo.getOutputFill(), fifo.getLatencySamples());
}
