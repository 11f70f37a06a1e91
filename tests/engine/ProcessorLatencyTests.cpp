// The latency the processor reports against the delay of an impulse through it, with the host's
// blocks handed to the renderer as they come.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

using namespace sonoveil::test;

TEST (ProcessorLatency, ReportedLatencyIsTheMeasuredOneForFixedAndIrregularHostBlocks)
{
    struct Case { bool limiterOn; int fixedBlock; }; // fixedBlock 0: irregular, 1 to 512

    for (const auto c : { Case { true, 512 }, Case { true, 0 }, Case { false, 512 }, Case { false, 0 }, Case { true, 100 } })
    {
        SCOPED_TRACE (testing::Message() << "limiter " << c.limiterOn << " block " << c.fixedBlock);
        ProcessorFixture f;
        auto& p = *f.processor;
        f.setPlain ("pklLimiterBypass", c.limiterOn ? 0.0f : 1.0f);
        f.prepareOpen (48000.0, 512);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> silence (16, 512);

        // Silent blocks until the loads that preparation and the first blocks queue are done.
        const auto settle = [&] (const std::function<bool()>& done)
        {
            for (int i = 0, quiet = 0; i < 5000 && quiet < 20; ++i)
            {
                silence.clear();
                p.processBlock (silence, midi);
                quiet = done() && p.renderer.convolutionQueue.isIdle() ? quiet + 1 : 0;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        };

        settle ([] { return true; });

        // The first loudspeaker as a unit impulse without delay, so an impulse on the first input
        // comes out where the processor's own delay puts it.
        auto& strip = p.renderer.getStrip (0);
        strip.delay.setDelayTimeSeconds (0.0f);
        strip.delay.prepare (strip.delay.getSpec());
        juce::AudioBuffer<float> unit (2, 1);
        unit.setSample (0, 0, 1.0f);
        unit.setSample (1, 0, 1.0f);
        strip.loadResponse (strip.speakerConvolver, std::move (unit));

        settle ([&] { return strip.speakerConvolver.getCurrentIRSize() == 1; });
        ASSERT_EQ (strip.speakerConvolver.getCurrentIRSize(), 1);

        constexpr int length = 48000, impulseAt = 20000;
        juce::AudioBuffer<float> input (16, length), output (2, length);
        input.clear();
        input.setSample (0, impulseAt, 0.25f);
        std::mt19937 random (3);

        for (int start = 0; start < length;)
        {
            const int n = juce::jmin (length - start, c.fixedBlock > 0 ? c.fixedBlock
                                                                       : std::uniform_int_distribution<int> (1, 512) (random));
            juce::AudioBuffer<float> block (16, n);

            for (int ch = 0; ch < 16; ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);

            p.processBlock (block, midi);
            output.copyFrom (0, start, block, 0, 0, n);
            output.copyFrom (1, start, block, 1, 0, n);
            start += n;
        }

        const int reported = p.getLatencySamples();

        for (int ear = 0; ear < 2; ++ear)
        {
            int peak = 0;
            for (int i = 1; i < length; ++i)
                if (std::abs (output.getSample (ear, i)) > std::abs (output.getSample (ear, peak)))
                    peak = i;

            EXPECT_GT (std::abs (output.getSample (ear, peak)), 0.1f);
            EXPECT_EQ (peak - impulseAt, reported) << "ear " << ear;
        }

        if (c.limiterOn)
            EXPECT_LE (reported, 200);
        else
            EXPECT_EQ (reported, 0);
    }
}
