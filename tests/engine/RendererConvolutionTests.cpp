// The renderer's convolutions against the path it replaced: each strip as loudspeaker, then HRIR
// pair, then room, then delay, each stage on JUCE's convolution, summed with the position gains
// and run through the two bus EQ stages. Kept here, and only here, as the reference. Also: no
// allocation or lock on the audio thread while new responses are built in the background.

#include "RendererHarness.h"
#include "engine/RendererTables.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace sonoveil::test;

namespace
{
    constexpr float ambience = 0.4f;

    juce::AudioBuffer<float> decayingNoise (int channels, int length, juce::int64 seed, bool sameChannels = false)
    {
        auto buffer = makeNoise (channels, length, 0.3f, seed);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, buffer.getSample (c, i) * std::exp (-3.0f * (float) i / (float) length));

        for (int c = 1; c < (sameChannels ? channels : 0); ++c)
            buffer.copyFrom (c, 0, buffer, 0, 0, length);

        return buffer;
    }

    /** Runs a whole signal through a convolver of JUCE's in 512-sample blocks (its zero-latency
        output does not depend on the block length). */
    void convolveWithJuce (juce::dsp::Convolution& convolver, juce::AudioBuffer<float>& signal)
    {
        for (int start = 0; start < signal.getNumSamples(); start += 512)
        {
            const auto n = (size_t) juce::jmin (512, signal.getNumSamples() - start);
            juce::dsp::AudioBlock<float> block (signal.getArrayOfWritePointers(), (size_t) signal.getNumChannels(),
                                                (size_t) start, n);
            convolver.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

    void load (juce::dsp::Convolution& convolver, const juce::AudioBuffer<float>& response, int rate)
    {
        convolver.loadImpulseResponse (juce::AudioBuffer<float> (response), rate, juce::dsp::Convolution::Stereo::yes,
                                       juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        convolver.prepare ({ (double) rate, 512, 2 });
    }

    struct Responses
    {
        std::vector<juce::AudioBuffer<float>> speakers, hrirs, rooms;
        juce::AudioBuffer<float> overallEq, headphoneEq;
    };

    Responses makeResponses (int numStrips, int speakerLength, int roomLength, int eqLength)
    {
        Responses r;

        for (int k = 0; k < numStrips; ++k)
        {
            r.speakers.push_back (decayingNoise (2, speakerLength, 100 + k, true)); // one loudspeaker, both ears
            r.hrirs.push_back (decayingNoise (2, 218, 200 + k));
            r.rooms.push_back (decayingNoise (2, roomLength, 300 + k));
        }

        r.overallEq = decayingNoise (2, eqLength, 400);
        r.headphoneEq = decayingNoise (2, eqLength, 401);
        return r;
    }

    void loadInto (Harness& harness, const Responses& r)
    {
        auto& renderer = harness.renderer;

        for (int k = 0; k < renderer.getNumStrips(); ++k)
        {
            auto& strip = renderer.getStrip (k);
            strip.loadResponse (strip.speakerConvolver, juce::AudioBuffer<float> (r.speakers[(size_t) k]));
            strip.loadResponse (strip.hrtfConvolver, juce::AudioBuffer<float> (r.hrirs[(size_t) k]));
            strip.loadResponse (strip.roomConvolver, juce::AudioBuffer<float> (r.rooms[(size_t) k]));
        }

        renderer.overallEqConvolver.loadResponse (juce::AudioBuffer<float> (r.overallEq), harness.sampleRate);
        renderer.headphoneEqConvolver.loadResponse (juce::AudioBuffer<float> (r.headphoneEq), harness.sampleRate);
        renderer.overallEqMissing = false;
    }

    /** The replaced path, strip by strip: D (S + a Room (S)), S = Speaker (0.70710677 HRTF (x)). */
    juce::AudioBuffer<float> referenceStrip (const Responses& r, int strip, int delay, const float* input, int length, int rate)
    {
        juce::dsp::ConvolutionMessageQueue queue;
        juce::dsp::Convolution speaker (juce::dsp::Convolution::NonUniform { 2048 }, queue),
            hrtf (juce::dsp::Convolution::Latency { 0 }, queue), room (juce::dsp::Convolution::NonUniform { 2048 }, queue);
        load (speaker, r.speakers[(size_t) strip], rate);
        load (hrtf, r.hrirs[(size_t) strip], rate);
        load (room, r.rooms[(size_t) strip], rate);

        juce::AudioBuffer<float> mono (1, length);
        mono.copyFrom (0, 0, input, length);
        convolveWithJuce (speaker, mono);

        juce::AudioBuffer<float> s (2, length);
        s.copyFrom (0, 0, mono, 0, 0, length);
        s.copyFrom (1, 0, mono, 0, 0, length);
        convolveWithJuce (hrtf, s);
        s.applyGain (minus3dB);

        juce::AudioBuffer<float> wet (s);
        convolveWithJuce (room, wet);

        juce::AudioBuffer<float> result (2, length);
        result.clear();

        for (int ear = 0; ear < 2; ++ear)
        {
            s.addFrom (ear, 0, wet, ear, 0, length, ambience);
            result.copyFrom (ear, delay, s, ear, 0, length - delay);
        }

        return result;
    }

    /** The pair the replaced renderer gives for `input` (16 channels, the LFE's silent) in the
        renderer's current layout: the strips routed as the layout tables say, position gains,
        then the two bus EQ stages. Strip outputs are cached per strip and host channel. */
    juce::AudioBuffer<float> referenceRender (SonoveilDSP& renderer, const Responses& r, const juce::AudioBuffer<float>& input,
                                              int rate, std::map<std::pair<int, int>, juce::AudioBuffer<float>>& cache)
    {
        const int length = input.getNumSamples();
        const int numStrips = renderer.getNumStrips();
        juce::AudioBuffer<float> sum (2, length);
        sum.clear();

        const auto add = [&] (int channel, int strip, float gain)
        {
            auto& stripOutput = cache[{ strip, channel }];

            if (stripOutput.getNumSamples() == 0)
                stripOutput = referenceStrip (r, strip, renderer.getStrip (strip).delay.getDelayInSamples(),
                                              input.getReadPointer (channel), length, rate);

            for (int ear = 0; ear < 2; ++ear)
                sum.addFrom (ear, 0, stripOutput, ear, 0, length, gain);
        };

        if (renderer.layout == 0)
        {
            const int rendered = juce::jmin (16, renderer.layoutSpeakerCount, renderer.speakerCount, numStrips);

            for (int j = 0; j < rendered; ++j)
                add (j, j, 1.0f);
        }
        else
        {
            const int rendered = juce::jmin (juce::jmin (16, renderer.layoutSpeakerCount, renderer.speakerCount),
                                             (int) renderer.channelOrder.size());
            const int stripLimit = renderer.speakerCount <= 2 ? 2 : renderer.speakerCount - 1;

            for (int j = 0; j < rendered; ++j)
            {
                const int k = RendererTables::stripForSlot (renderer.channelOrder[(size_t) j]);

                if (k >= 0 && k < numStrips && k < stripLimit)
                    add (j, k, RendererTables::positionGain (k));
            }
        }

        juce::dsp::ConvolutionMessageQueue queue;
        juce::dsp::Convolution overall (juce::dsp::Convolution::NonUniform { 2048 }, queue),
            headphone (juce::dsp::Convolution::NonUniform { 2048 }, queue);
        load (overall, r.overallEq, rate);
        load (headphone, r.headphoneEq, rate);
        convolveWithJuce (overall, sum);
        convolveWithJuce (headphone, sum);
        return sum;
    }

    /** Host calls: a fixed length, or irregular lengths up to the prepared size. */
    struct HostBlocks { int prepared, fixed; };

    juce::AudioBuffer<float> renderInHostBlocks (Harness& harness, const juce::AudioBuffer<float>& input, HostBlocks blocks,
                                                 const Settings& settings)
    {
        auto& renderer = harness.renderer;
        renderer.initialize (blocks.prepared, harness.sampleRate);

        juce::AudioBuffer<float> output (2, input.getNumSamples()), buffer (16, blocks.prepared);
        std::mt19937 random (9);

        for (int start = 0; start < input.getNumSamples();)
        {
            const int wanted = blocks.fixed > 0 ? blocks.fixed
                                                : std::uniform_int_distribution<int> (1, blocks.prepared) (random);
            const int n = juce::jmin (wanted, input.getNumSamples() - start);

            for (int channel = 0; channel < 16; ++channel)
                buffer.copyFrom (channel, 0, input, channel, start, n);

            harness.process (buffer, n, settings);
            output.copyFrom (0, start, buffer, 0, 0, n);
            output.copyFrom (1, start, buffer, 1, 0, n);
            start += n;
        }

        return output;
    }

    double pairErrorDb (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
    {
        double worst = -400.0;

        for (int ear = 0; ear < 2; ++ear)
        {
            juce::AudioBuffer<float> difference (1, expected.getNumSamples());
            difference.copyFrom (0, 0, actual, ear, 0, actual.getNumSamples());
            difference.addFrom (0, 0, expected, ear, 0, expected.getNumSamples(), -1.0f);
            worst = std::max (worst, relativeErrorDb (expected.getReadPointer (ear), difference.getReadPointer (0),
                                                      expected.getNumSamples()));
        }

        return worst;
    }

    /** Noise on every host channel but the LFE's (its low-pass path is not a convolution). */
    juce::AudioBuffer<float> layoutNoise (const SonoveilDSP& renderer, int length)
    {
        auto input = makeNoise (16, length, 0.25f, 77);

        for (int j = 0; j < 16; ++j)
            if (renderer.layout != 0 && renderer.channelOrder[(size_t) j] == RendererTables::lfeSlot)
                input.clear (j, 0, length);

        return input;
    }

    const HostBlocks hostBlockPatterns[] = { { 32, 32 }, { 64, 64 }, { 128, 128 }, { 512, 512 }, { 512, 0 } };
}

//==================================================================================================
namespace
{
    // Every layout with every host block pattern at one rate. Short room responses (they still
    // reach the longer partitions of every head size); the full lengths have a test of their own.
    void expectEveryLayoutMatchesTheReplacedPath (int rate)
    {
        const int layouts[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16 };
        Harness harness (rate, 512);
        const auto responses = makeResponses (harness.renderer.getNumStrips(), 1500, 5000, 1500);
        loadInto (harness, responses);
        std::map<std::pair<int, int>, juce::AudioBuffer<float>> cache;
        Settings settings;
        settings.ambience = ambience;
        settings.ambienceBypassed = false;

        for (const int layout : layouts)
        {
            harness.renderer.setSurroundLayout (layout, false);
            const auto input = layoutNoise (harness.renderer, rate / 8);
            const auto expected = referenceRender (harness.renderer, responses, input, rate, cache);
            ASSERT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.01f);

            for (const auto blocks : hostBlockPatterns)
            {
                const auto actual = renderInHostBlocks (harness, input, blocks, settings);
                EXPECT_LT (pairErrorDb (expected, actual), -100.0)
                    << "rate " << rate << " layout " << layout << " prepared " << blocks.prepared << " calls " << blocks.fixed;
            }
        }
    }
}

TEST (RendererConvolution, MatchesTheReplacedPathForEveryLayoutAndHostBlockAt44100) { expectEveryLayoutMatchesTheReplacedPath (44100); }
TEST (RendererConvolution, MatchesTheReplacedPathForEveryLayoutAndHostBlockAt48000) { expectEveryLayoutMatchesTheReplacedPath (48000); }
TEST (RendererConvolution, MatchesTheReplacedPathForEveryLayoutAndHostBlockAt96000) { expectEveryLayoutMatchesTheReplacedPath (96000); }

TEST (RendererConvolution, MatchesTheReplacedPathWithFullLengthResponses)
{
    // 7.1.6 with the asset library's lengths at 48 kHz: loudspeaker and EQs 8917 frames, rooms
    // 17834, so every partition size of every head size is in use.
    constexpr int rate = 48000;
    Harness harness (rate, 512);
    const auto responses = makeResponses (harness.renderer.getNumStrips(), 8917, 17834, 8917);
    loadInto (harness, responses);
    harness.renderer.setSurroundLayout (14, false);

    std::map<std::pair<int, int>, juce::AudioBuffer<float>> cache;
    const auto input = layoutNoise (harness.renderer, rate / 2);
    const auto expected = referenceRender (harness.renderer, responses, input, rate, cache);
    Settings settings;
    settings.ambience = ambience;
    settings.ambienceBypassed = false;

    for (const auto blocks : hostBlockPatterns)
        EXPECT_LT (pairErrorDb (expected, renderInHostBlocks (harness, input, blocks, settings)), -100.0)
            << "prepared " << blocks.prepared << " calls " << blocks.fixed;
}

TEST (RendererConvolution, NoAllocationOrLockOnTheAudioThreadWhileNewResponsesLoad)
{
    Harness harness (48000, 256);
    harness.renderer.setSurroundLayout (14, false);
    Settings settings;
    settings.ambience = ambience;
    settings.ambienceBypassed = false;
    settings.limiterBypassed = false;
    harness.configureLimiters();

    auto noise = makeNoise (16, 256, 0.2f, 5);
    juce::AudioBuffer<float> buffer (16, 256);
    long allocations = 0, locks = 0;

    const auto renderBlocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            buffer.makeCopyOf (noise, true);
            const ScopedAllocationCount counter (ScopedAllocationCount::Threads::thisThread);
            harness.process (buffer, 256, settings);
            allocations += counter.count();
            locks += counter.lockCount();
        }
    };

    renderBlocks (200); // steady rendering

    // A room of new loudspeaker, HRIR and room responses and both EQs, built by the loader
    // thread while the audio thread keeps rendering; queued between blocks, as a host's
    // message thread would.
    const auto responses = makeResponses (harness.renderer.getNumStrips(), 8917, 17834, 8917);
    loadInto (harness, responses);

    const bool swapped = processUntil ([&] { return harness.renderer.getStrip (12).roomConvolver.getCurrentIRSize() == 17834
                                                    && harness.renderer.headphoneEqConvolver.getCurrentIRSize() == 8917; },
                                       [&] { renderBlocks (1); });
    renderBlocks (200); // through the crossfades

    EXPECT_TRUE (swapped);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
