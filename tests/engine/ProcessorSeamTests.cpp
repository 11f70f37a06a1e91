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

namespace
{
    juce::AudioProcessor::BusesLayout busesFor (const juce::AudioChannelSet& input)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        return layout;
    }

    /** Noise on one host channel after another; the level of each ear over the second half of
        each channel's stretch (dB), one pair per host channel. */
    std::vector<std::array<float, 2>> earLevelsPerHostChannel (SonoveilAudioProcessor& p, int channels)
    {
        constexpr int blockSize = 256, stretch = 16 * blockSize;
        juce::AudioBuffer<float> input (channels, channels * stretch);
        input.clear();
        const auto noise = makeNoise (1, stretch, 11, 0.1f);

        for (int ch = 0; ch < channels; ++ch)
            input.copyFrom (ch, ch * stretch, noise, 0, 0, stretch);

        const auto output = play (p, input, blockSize);
        std::vector<std::array<float, 2>> levels;

        for (int ch = 0; ch < channels; ++ch)
        {
            std::array<float, 2> pair {};
            for (int ear = 0; ear < 2; ++ear)
                pair[(size_t) ear] = juce::Decibels::gainToDecibels (output.getRMSLevel (ear, ch * stretch + stretch / 2, stretch / 2), -200.0f);
            levels.push_back (pair);
        }

        return levels;
    }
}

TEST (ProcessorSeams, ABusChangeRendersAsAFreshPrepareWithTheNewBus)
{
    using Set = juce::AudioChannelSet;
    // `heard`: the host channels the new bus's default layout renders (sixteen channels default
    // to 7.1.2).
    struct Case { const char* name; Set before, after; int heard; };
    const Case cases[] = {
        { "5.1 to 7.1.4", Set::create5point1(), Set::create7point1point4(), 12 },
        { "16 channels to 7.1.2", Set::create9point1point6(), Set::create7point1point2(), 10 },
        { "7.1.4 to 5.1", Set::create7point1point4(), Set::create5point1(), 6 },
        { "stereo to 7.1.6", Set::stereo(), Set::create7point1point6(), 14 },
        { "7.1.2 to 16 channels", Set::create7point1point2(), Set::create9point1point6(), 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int channels = c.after.size();

        // Changed at an unchanged rate and block size: the host's prepare changes nothing else.
        RenderingProcessor changed;
        ASSERT_TRUE (changed.libraryInstalled);
        ASSERT_TRUE (changed.processor->setBusesLayout (busesFor (c.before)));
        changed.prepare (48000.0, 256);
        ASSERT_TRUE (changed.processor->setBusesLayout (busesFor (c.after)));
        changed.prepare (48000.0, 256);
        changed.setPlain ("pklLimiterBypass", 1.0f);
        ASSERT_TRUE (waitForLoads (*changed.processor));
        const auto heard = earLevelsPerHostChannel (*changed.processor, channels);
        changed.processor.reset();

        RenderingProcessor fresh;
        ASSERT_TRUE (fresh.processor->setBusesLayout (busesFor (c.after)));
        fresh.prepare (48000.0, 256);
        fresh.setPlain ("pklLimiterBypass", 1.0f);
        ASSERT_TRUE (waitForLoads (*fresh.processor));
        const auto expected = earLevelsPerHostChannel (*fresh.processor, channels);

        for (int ch = 0; ch < channels; ++ch)
            for (size_t ear = 0; ear < 2; ++ear)
            {
                if (ch < c.heard)
                    EXPECT_GT (expected[(size_t) ch][ear], -60.0f) << "host channel " << ch;

                EXPECT_NEAR (heard[(size_t) ch][ear], expected[(size_t) ch][ear], 0.5f) << "host channel " << ch << ", ear " << ear;
            }
    }
}
