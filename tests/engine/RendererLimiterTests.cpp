#include "RendererHarness.h"
#include "engine/RendererTables.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace sonoveil::test;

namespace
{
    // A stereo-layout block source: a sine on host channels 0 and 1, anything on the others.
    juce::AudioBuffer<float> makeSine (int length, float frequency, float amplitude, int rate)
    {
        juce::AudioBuffer<float> input (16, length);
        input.clear();

        for (int i = 0; i < length; ++i)
        {
            const float x = amplitude * std::sin (juce::MathConstants<float>::twoPi * frequency * (float) i / (float) rate);
            input.setSample (0, i, x);
            input.setSample (1, i, x);
        }

        return input;
    }

    float largestStep (const juce::AudioBuffer<float>& output, int channel, int from, int to)
    {
        float step = 0.0f;

        for (int i = juce::jmax (1, from); i < to; ++i)
            step = juce::jmax (step, std::abs (output.getSample (channel, i) - output.getSample (channel, i - 1)));

        return step;
    }
}

TEST (RendererLimiter, ReportedLatencyIsTheLimitersAndOnlyWhileOn)
{
    for (const int rate : { 44100, 48000, 96000 })
    {
        Harness harness (rate, 512);
        harness.configureLimiters();
        harness.renderer.setSurroundLayout (0, false);

        const int latency = harness.limiterLatency();
        EXPECT_GT (latency, 0);
        EXPECT_EQ (getHeadsetLatencySamples (0, latency, true, true), latency);

        Settings off;
        const auto bypassed = harness.renderImpulse (0, 2048, off); // state: off
        const int dry = findPeak (bypassed.getReadPointer (0), 2048).index;

        // Lift the bypass: one fade-in block, then limited.
        Settings on;
        on.limiterBypassed = false;
        juce::AudioBuffer<float> silence (16, 512);
        silence.clear();
        harness.process (silence, 512, on);
        harness.process (silence, 512, on);

        auto input = juce::AudioBuffer<float> (16, 2048);
        input.clear();
        input.setSample (0, 0, 0.2f); // well below the ceiling
        const auto limited = harness.render (input, on);
        const auto peak = findPeak (limited.getReadPointer (0), 2048);
        EXPECT_EQ (peak.index, dry + latency) << rate;
        EXPECT_NEAR (peak.value, 0.2f * bypassed.getSample (0, dry), 0.02f * std::abs (bypassed.getSample (0, dry)));
    }
}

TEST (RendererLimiter, BypassActsFromTheNextBlockWithOneBlockCrossfades)
{
    Harness harness (48000, 256);
    harness.configureLimiters (-20.0f); // make limiting obvious
    harness.renderer.setSurroundLayout (0, false);

    const auto input = makeSine (256, 500.0f, 0.5f, 48000);
    const auto block = [&] (bool bypassed)
    {
        Settings s;
        s.limiterBypassed = bypassed;
        return harness.render (input, s);
    };

    // The harness leaves the limiter off. Lifting the bypass fades in over the next block.
    const auto offLevel = block (true).getMagnitude (0, 0, 256);
    block (false);                                        // state change takes effect next block
    block (false);                                        // fade in
    const auto limitedLevel = block (false).getMagnitude (0, 0, 256);
    EXPECT_LT (limitedLevel, 0.5f * offLevel);

    // Bypass asked for in block k: block k still limited, k + 1 fades out, k + 2 is off.
    EXPECT_LT (block (true).getMagnitude (0, 0, 256), 0.5f * offLevel);
    block (true);
    EXPECT_NEAR (block (true).getMagnitude (0, 0, 256), offLevel, 1.0e-6f);

    // While off, the limiter input gain does nothing.
    Settings quieter;
    quieter.limiterInputGainDb = -12.0f;
    EXPECT_NEAR (harness.render (input, quieter).getMagnitude (0, 0, 256), offLevel, 1.0e-6f);
}

TEST (RendererLimiter, BypassCrossfadesAreClickFree)
{
    // A sine below the ceiling, bypass toggled every few blocks, with and without input gain.
    for (const int blockSize : { 64, 256, 512 })
    {
        for (const float inputGainDb : { 0.0f, -6.0f })
        {
            Harness harness (48000, blockSize);
            harness.configureLimiters();
            harness.renderer.setSurroundLayout (0, false);

            const int numBlocks = 48;
            const float amplitude = 0.25f, frequency = 300.0f;
            const auto input = makeSine (numBlocks * blockSize, frequency, amplitude, 48000);
            juce::AudioBuffer<float> output (2, input.getNumSamples());
            juce::AudioBuffer<float> buffer (16, blockSize);

            for (int b = 0; b < numBlocks; ++b)
            {
                for (int channel = 0; channel < 16; ++channel)
                    buffer.copyFrom (channel, 0, input, channel, b * blockSize, blockSize);

                Settings s;
                s.limiterBypassed = (b / 5) % 2 == 0;
                s.limiterInputGainDb = inputGainDb;
                harness.process (buffer, blockSize, s);

                for (int channel = 0; channel < 2; ++channel)
                    output.copyFrom (channel, b * blockSize, buffer, channel, 0, blockSize);
            }

            // A one-block linear crossfade between two versions of a signal of peak p may add at
            // most 2 p / N to the signal's own largest step; a click would be of the order of p.
            for (int channel = 0; channel < 2; ++channel)
            {
                const float natural = largestStep (output, channel, blockSize, 4 * blockSize);
                const float peak = output.getMagnitude (channel, 0, output.getNumSamples());
                ASSERT_GT (natural, 0.0f);
                EXPECT_LT (largestStep (output, channel, blockSize, output.getNumSamples()),
                           1.02f * natural + 2.0f * peak / (float) blockSize)
                    << "block " << blockSize << " input gain " << inputGainDb << " channel " << channel;
            }
        }
    }
}

TEST (RendererLimiter, LoudnessIsMeasuredOnTheBinauralPairOnly)
{
    Harness harness (48000, 512);
    harness.configureLimiters();
    harness.renderer.setSurroundLayout (0, false);

    // Loud material in the unrendered channels 2 to 15 of a stereo layout: nobody hears it, so
    // it must not read as loudness. Those channels come back as they went in.
    juce::AudioBuffer<float> input (16, 48000);
    input.clear();

    for (int channel = 2; channel < 16; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, 0.9f * std::sin (0.13f * (float) i));

    juce::AudioBuffer<float> buffer (16, 512);

    for (int start = 0; start + 512 <= input.getNumSamples(); start += 512)
    {
        for (int channel = 0; channel < 16; ++channel)
            buffer.copyFrom (channel, 0, input, channel, start, 512);

        harness.process (buffer, 512);

        for (int channel = 2; channel < 16; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, start + i));
    }

    EXPECT_LE (harness.renderer.loudnessMeter.getMomentaryLoudness(), -100.0f);

    // The rendered pair is measured.
    const auto sine = makeSine (48000, 997.0f, 0.5f, 48000);
    harness.render (sine);
    EXPECT_GT (harness.renderer.loudnessMeter.getMomentaryLoudness(), -40.0f);
}

// What the benchmarks measure as the convolutions alone is the whole renderer's pair of the same
// input with the LFE silent and the limiters bypassed, to the bit, whatever the LFE carries and
// with the limiters on; the loudness meter hears nothing of it.
TEST (RendererLimiter, TheConvolutionsAloneAreTheRendererWithoutLfeMeterAndLimiters)
{
    Harness whole (48000, 512), alone (48000, 512);

    for (auto* harness : { &whole, &alone })
    {
        harness->configureLimiters();
        harness->renderer.setSurroundLayout (14, false);
        harness->install();
    }

    alone.renderer.convolutionsOnly = true;

    const auto& order = whole.renderer.channelOrder;
    const auto lfeChannel = (int) (std::find (order.begin(), order.end(), (int) RendererTables::lfeSlot) - order.begin());
    ASSERT_LT (lfeChannel, 14);

    juce::Random random (3);
    juce::AudioBuffer<float> input (16, 48000), withoutLfe (16, 48000);
    input.clear();

    for (int channel = 0; channel < 14; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, 0.9f * (2.0f * random.nextFloat() - 1.0f));

    withoutLfe.makeCopyOf (input);
    withoutLfe.clear (lfeChannel, 0, withoutLfe.getNumSamples());

    Settings settings;
    settings.ambience = 0.6f;
    settings.ambienceBypassed = false;
    settings.limiterBypassed = true;
    const auto expected = whole.render (withoutLfe, settings);
    settings.limiterBypassed = false;
    const auto measured = alone.render (input, settings);

    for (int ear = 0; ear < 2; ++ear)
        EXPECT_EQ (std::memcmp (measured.getReadPointer (ear), expected.getReadPointer (ear),
                                sizeof (float) * (size_t) expected.getNumSamples()), 0) << "ear " << ear;

    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 1.0f);   // the limiters would act
    EXPECT_GT (whole.renderer.loudnessMeter.getMomentaryLoudness(), -40.0f);
    EXPECT_LE (alone.renderer.loudnessMeter.getMomentaryLoudness(), -100.0f);
}

TEST (RendererLimiter, SteadyRenderingNeverAllocates)
{
    // Once prepared and loaded, the block path must not reach the allocator: not for the
    // limiter's bypass fades, an LFE cut-off change, balance or ambience.
    Harness harness (48000, 256);
    harness.configureLimiters();
    harness.renderer.setSurroundLayout (14, false);

    const auto input = makeNoise (16, 256, 0.3f, 11);
    juce::AudioBuffer<float> buffer (16, 256);
    const auto block = [&] (int index)
    {
        buffer.makeCopyOf (input, true);
        Settings s;
        s.ambienceBypassed = false;
        s.ambience = 0.5f;
        s.balanceBypassed = false;
        s.balanceDb = 3.0f;
        s.limiterBypassed = (index / 7) % 2 == 1;
        s.limiterInputGainDb = -3.0f;
        harness.process (buffer, 256, s);
    };

    for (int i = 0; i < 50; ++i) // past the first swaps and crossfades
        block (i);

    ScopedAllocationCount allocations;

    for (int i = 0; i < 200; ++i)
    {
        if (i == 100)
            harness.lfeCutoff = 80.0f;

        block (i);
    }

    EXPECT_EQ (allocations.count(), 0);
}
