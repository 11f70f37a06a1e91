// What a host and a user meet where the processor's parts join: the limiter right after the first
// prepare, a bus change at an unchanged rate, recalls that fail and succeed, a stored custom order
// and an automated switch to it.

#include "ProcessorTestSupport.h"
#include "../limiter/LimiterTestSupport.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace sonoveil;
using namespace sonoveil::test;

namespace
{
    /** Waits (up to 5 s) until the renderer's loader has built every queued response. */
    bool waitForLoads (SonoveilAudioProcessor& p)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (p.renderer.convolutionQueue.isIdle() && ! p.renderer.hasRequestedLoads())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    }

    /** Plays `input` through the processor block by block; returns the binaural pair. */
    juce::AudioBuffer<float> play (SonoveilAudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize)
    {
        const int total = input.getNumSamples();
        juce::AudioBuffer<float> output (2, total), buffer (input.getNumChannels(), blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = juce::jmin (blockSize, total - start);
            buffer.setSize (input.getNumChannels(), n, false, false, true);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, input, ch, start, n);

            p.processBlock (buffer, midi);
            output.copyFrom (0, start, buffer, 0, 0, n);
            output.copyFrom (1, start, buffer, 1, 0, n);
        }

        return output;
    }

    double truePeakDb (const juce::AudioBuffer<float>& pair, int from, int to)
    {
        const limtest::TruePeakMeter meter;
        double peak = 0.0;

        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<double> samples (pair.getReadPointer (ear), pair.getReadPointer (ear) + pair.getNumSamples());
            peak = std::max (peak, meter.measure (samples, (size_t) from, (size_t) to));
        }

        return limtest::gainToDb (peak);
    }
}

TEST (ProcessorSeams, LimiterHoldsItsCeilingFromTheFirstBlockAfterPreparing)
{
    constexpr int rate = 48000, blockSize = 256;
    constexpr int first50ms = rate / 20;
    constexpr float ceilingDb = -0.2f;

    // A loud tone on every loudspeaker of the default layout: the limiters work hard from the
    // first sample after preparing.
    juce::AudioBuffer<float> input (16, 2 * first50ms);
    input.clear();

    for (int ch = 0; ch < 10; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.9f * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate + 0.7 * ch));

    RenderingProcessor f;
    ASSERT_TRUE (f.libraryInstalled);
    f.prepare (rate, blockSize);
    ASSERT_TRUE (waitForLoads (*f.processor));

    const auto output = play (*f.processor, input, blockSize);
    const auto latency = f.processor->getLatencySamples();
    ASSERT_GT (output.getMagnitude (0, latency, first50ms), 0.5f); // the limiter has something to hold

    const auto peak = truePeakDb (output, 0, latency + first50ms);
    std::printf ("[ limiter  ] true peak in the first 50 ms: %.2f dB over the ceiling\n", peak - ceilingDb);
    EXPECT_LE (peak, ceilingDb + 0.05);
}
