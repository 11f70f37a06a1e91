/*
 * Tests one loudspeaker strip (ChannelManager) and the WAV reader it draws on. A strip takes mono
 * blocks through process, with flags for ambience bypass, the ambience amount and delay bypass,
 * and returns a two-ear block. With no responses loaded the input passes at -3 dB. Responses given
 * to loadResponse or resampleAndLoadSofa are pending: either a following initialize or enough
 * processed blocks installs them. The tests also check the speaker delay's rounding, the
 * non-uniform partition against JUCE's uniform convolution, and StereoSource's fallback to
 * silence.
 */
#include "engine/ChannelManager.h"
#include "RendererTestSupport.h"
#include "engine/StereoSource.h"
#include "engine/platform/HrirResampler.h"

#include <gtest/gtest.h>

using namespace sonoveil::test;

namespace
{
    // Runs a mono signal through a strip in blocks and collects both ears.
    juce::AudioBuffer<float> renderStrip (ChannelManager& strip, const juce::AudioBuffer<float>& input, int blockSize,
                                          bool ambienceBypassed, float ambience, bool delaysBypassed)
    {
        // Blocks are taken in order, and the last one is shorter when the input length is not a
        // multiple of the block size.
        juce::AudioBuffer<float> output (2, input.getNumSamples());

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, input.getNumSamples() - start);
            auto block = strip.process (input.getReadPointer (0, start), n, ambienceBypassed, ambience, delaysBypassed);

            for (int ear = 0; ear < 2; ++ear)
                output.copyFrom (ear, start, block.getChannelPointer ((size_t) ear), n);
        }

        return output;
    }
}

TEST (ChannelManager, StripWithoutResponsesPassesTheInputAtMinus3dBAndDelaysAcrossBlocks)
{
    ConvolutionLoader queue;
    ChannelManager strip (queue);
    strip.delay.setDelayTimeSeconds (0.003f);
    // 0.003 s at 48 kHz gives 144 samples; the second argument, 218, is the HRIR length a
    // 200-sample set takes once resampled to 48 kHz.
    strip.initialize ({ 48000.0, 64, 2 }, 218);
    EXPECT_EQ (strip.delay.getDelayInSamples(), 144);

    const auto input = makeImpulse (1, 1024, 10, 1.0f);

    // Delay of 144 samples, longer than two 64-sample blocks.
    const auto delayed = renderStrip (strip, input, 64, true, 0.0f, false);

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto peak = findPeak (delayed.getReadPointer (ear), delayed.getNumSamples());
        // The impulse at sample 10 comes out 144 samples later, at 154, in both ears.
        EXPECT_EQ (peak.index, 10 + 144);
        EXPECT_NEAR (peak.value, minus3dB, 1.0e-5f);
        // The whole-buffer magnitude equals the peak, so no other sample reaches the -3 dB level.
        EXPECT_NEAR (delayed.getMagnitude (ear, 0, delayed.getNumSamples()), minus3dB, 1.0e-5f);
    }

    // Bypassed speaker delays leave the position undelayed.
    strip.initialize ({ 48000.0, 64, 2 }, 218);
    const auto direct = renderStrip (strip, input, 64, true, 0.0f, true);
    EXPECT_EQ (findPeak (direct.getReadPointer (0), direct.getNumSamples()).index, 10);

    // A delay time of 0 switches the delay off.
    strip.delay.setDelayTimeSeconds (0.0f);
    strip.initialize ({ 48000.0, 64, 2 }, 218);
    EXPECT_TRUE (strip.delay.isOff());
    const auto off = renderStrip (strip, input, 64, true, 0.0f, false);
    EXPECT_EQ (findPeak (off.getReadPointer (1), off.getNumSamples()).index, 10);
}

TEST (ChannelManager, DelayRoundsTowardZeroAndFollowsTheRate)
{
    struct Case { double rate; float seconds; int samples; };

    // Delays are truncated, not rounded; for example, 0.003 · 44100 = 132.3 gives 132, and 0.0001
    // · 44100 = 4.41 gives 4.
    for (const auto c : { Case { 44100.0, 0.003f, 132 }, Case { 48000.0, 0.002f, 96 }, Case { 96000.0, 0.003f, 288 },
                          Case { 192000.0, 0.003f, 576 }, Case { 44100.0, 0.0001f, 4 } })
    {
        Delay delay;
        delay.setDelayTimeSeconds (c.seconds);
        delay.prepare ({ c.rate, 512, 2 });
        EXPECT_EQ (delay.getDelayInSamples(), c.samples) << c.rate << " " << c.seconds;
    }

    // Odd block sizes through the ring: the output is the input shifted, sample for sample.
    Delay delay;
    delay.setDelayTimeSeconds (0.001f);
    delay.prepare ({ 48000.0, 37, 2 });
    const auto noise = makeNoise (2, 2000, 1.0f, 7);
    juce::AudioBuffer<float> output (noise);

    // The eight block sizes, cycled in turn, mix single samples with the prepared maximum of 37,
    // so the read and write positions wrap at many different offsets.
    const int steps[] = { 1, 37, 5, 20, 36, 2, 37, 11 };

    for (int start = 0, i = 0; start < output.getNumSamples(); ++i)
    {
        const int n = juce::jmin (steps[i % 8], output.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (output.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
        delay.process (juce::dsp::ProcessContextReplacing<float> (block));
        start += n;
    }

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), i < 48 ? 0.0f : noise.getSample (channel, i - 48)) << i;
}

TEST (ChannelManager, AmbienceAddsTheRoomPathScaledAndZeroAmbienceAddsNothing)
{
    ConvolutionLoader queue;
    ChannelManager strip (queue);

    // Room: a unit impulse 300 samples late in the left ear, 500 in the right.
    juce::AudioBuffer<float> room (2, 1000);
    room.clear();
    room.setSample (0, 300, 1.0f);
    room.setSample (1, 500, 1.0f);
    strip.initialize ({ 48000.0, 128, 2 }, 218);
    // The room response stays pending until the next initialize installs it.
    strip.loadResponse (strip.roomConvolver, std::move (room));
    strip.initialize ({ 48000.0, 128, 2 }, 218); // installs the pending response at once

    const auto input = makeImpulse (1, 2048, 0, 1.0f);
    const auto wet = renderStrip (strip, input, 128, false, 0.25f, true);
    EXPECT_NEAR (wet.getSample (0, 0), minus3dB, 1.0e-5f);
    // Through the room path, each ear's impulse arrives at its own lag, scaled by the 0.25
    // ambience and by the same -3 dB as the direct path.
    EXPECT_NEAR (wet.getSample (0, 300), 0.25f * minus3dB, 1.0e-5f);
    EXPECT_NEAR (wet.getSample (1, 500), 0.25f * minus3dB, 1.0e-5f);
    EXPECT_NEAR (wet.getSample (1, 300), 0.0f, 1.0e-5f);

    strip.initialize ({ 48000.0, 128, 2 }, 218);
    const auto dry = renderStrip (strip, input, 128, false, 0.0f, true);
    // With ambience at 0, everything after the direct sample at index 0 must be silent, even
    // though the room response is still loaded.
    EXPECT_NEAR (dry.getMagnitude (0, 1, dry.getNumSamples() - 1), 0.0f, 1.0e-6f);
    EXPECT_NEAR (dry.getSample (0, 0), minus3dB, 1.0e-5f);
}

TEST (ChannelManager, EachEarGoesThroughItsHrirAndItsChannelOfTheLoudspeakerResponse)
{
    // A loudspeaker response with equal channels (the system's case) and one with distinct
    // channels must both render Speaker_e (0.70710677 HRTF_e (x)) per ear.
    struct Case { int leftDelay, rightDelay; float leftGain, rightGain; };

    // The first case gives both ears the same loudspeaker channel; the second gives each ear a
    // different delay and gain, so a swapped or shared channel would show up.
    for (const auto c : { Case { 5, 5, 0.5f, 0.5f }, Case { 5, 9, 0.5f, 0.8f } })
    {
        ConvolutionLoader queue;
        ChannelManager strip (queue);
        strip.initialize ({ 48000.0, 128, 2 }, 218);

        juce::AudioBuffer<float> hrir (2, 64), speaker (2, 32);
        hrir.clear();
        speaker.clear();
        hrir.setSample (0, 3, 1.0f);
        hrir.setSample (1, 20, 0.25f);
        speaker.setSample (0, c.leftDelay, c.leftGain);
        speaker.setSample (1, c.rightDelay, c.rightGain);
        strip.loadResponse (strip.hrtfConvolver, std::move (hrir));
        strip.loadResponse (strip.speakerConvolver, std::move (speaker));
        strip.initialize ({ 48000.0, 128, 2 }, 218);

        const auto output = renderStrip (strip, makeImpulse (1, 512, 0, 1.0f), 128, true, 0.0f, true);
        const auto left = findPeak (output.getReadPointer (0), 512);
        const auto right = findPeak (output.getReadPointer (1), 512);
        // A peak's position is the HRIR delay plus that ear's loudspeaker delay; for example, in
        // the second case the right ear peaks at 20 + 9 = 29.
        EXPECT_EQ (left.index, 3 + c.leftDelay);
        EXPECT_EQ (right.index, 20 + c.rightDelay);
        EXPECT_NEAR (left.value, minus3dB * c.leftGain, 1.0e-5f);
        // The gains multiply; for example, in the second case the right ear gets 0.25 · 0.8 = 0.2,
        // times -3 dB.
        EXPECT_NEAR (right.value, minus3dB * 0.25f * c.rightGain, 1.0e-5f);
    }
}

TEST (ChannelManager, ResampledHrirsAreScaledByTheAttenuation)
{
    ConvolutionLoader queue;
    ChannelManager strip (queue);
    sonoveil::platform::HrirResampler resampler (44100.0, 48000.0, 200);
    strip.initialize ({ 48000.0, 256, 2 }, resampler.getMaxOutputLength());

    // An HRIR pair with distinct ears.
    juce::AudioBuffer<float> pair (2, 200);
    pair.clear();
    pair.setSample (0, 20, 1.0f);
    pair.setSample (1, 40, 0.5f);
    // The third argument multiplies every resampled sample, and the expected output below includes
    // the same factor.
    strip.resampleAndLoadSofa (resampler, pair, 0.91875f);
    ASSERT_EQ (strip.resamplingScratch.getNumSamples(), 218);

    std::vector<float> expectedLeft (218), expectedRight (218);
    resampler.process (pair.getReadPointer (0), 200, expectedLeft.data());
    resampler.process (pair.getReadPointer (1), 200, expectedRight.data());

    // Swap the new response in the way the audio thread meets it: silent blocks until it is active.
    juce::AudioBuffer<float> silence (1, 256);
    silence.clear();
    // Silent blocks are processed until the convolver reports the 218-sample response, because the
    // new response is installed only while processing.
    ASSERT_TRUE (processUntil ([&] { return strip.hrtfConvolver.getCurrentIRSize() == 218; },
                               [&] { strip.process (silence.getReadPointer (0), 256, true, 0.0f, true); }));

    for (int i = 0; i < 20; ++i) // let the 50 ms crossfade of the swap end
        strip.process (silence.getReadPointer (0), 256, true, 0.0f, true);

    const auto input = makeImpulse (1, 512, 0, 1.0f);
    const auto output = renderStrip (strip, input, 256, true, 0.0f, true);

    for (int i = 0; i < 218; ++i)
    {
        // Each output sample must equal the resampler's own output for that ear, times the
        // attenuation and the -3 dB of the strip.
        ASSERT_NEAR (output.getSample (0, i), expectedLeft[(size_t) i] * 0.91875f * minus3dB, 1.0e-5f) << i;
        ASSERT_NEAR (output.getSample (1, i), expectedRight[(size_t) i] * 0.91875f * minus3dB, 1.0e-5f) << i;
    }
}

TEST (ChannelManager, NonUniformPartitionMatchesTheUniformEngine)
{
    // The long responses use a non-uniform partition to stay cheap at small host blocks; it must
    // compute the same convolution as JUCE's uniform engine.
    juce::dsp::ConvolutionMessageQueue queue;
    const auto response = makeNoise (2, 17834, 0.05f, 3);
    const auto input = makeNoise (2, 48000, 0.5f, 4);

    // The block sizes include 3000, which is not a power of two and is larger than the others.
    for (const int blockSize : { 64, 128, 512, 3000 })
    {
        juce::dsp::Convolution uniform (juce::dsp::Convolution::Latency { 0 }, queue);
        juce::dsp::Convolution nonUniform (juce::dsp::Convolution::NonUniform { ChannelManager::longResponseHeadSize }, queue);

        for (auto* convolver : { &uniform, &nonUniform })
        {
            juce::AudioBuffer<float> copy (response);
            // With trimming and normalising turned off, both engines hold every sample of the
            // response unchanged, which is what the size checks after processing rely on.
            convolver->loadImpulseResponse (std::move (copy), 48000.0, juce::dsp::Convolution::Stereo::yes,
                                            juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
            convolver->prepare ({ 48000.0, (juce::uint32) blockSize, 2 });
        }

        juce::AudioBuffer<float> a (input), b (input);

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const auto n = (size_t) juce::jmin (blockSize, input.getNumSamples() - start);
            juce::dsp::AudioBlock<float> blockA (a.getArrayOfWritePointers(), 2, (size_t) start, n);
            juce::dsp::AudioBlock<float> blockB (b.getArrayOfWritePointers(), 2, (size_t) start, n);
            uniform.process (juce::dsp::ProcessContextReplacing<float> (blockA));
            nonUniform.process (juce::dsp::ProcessContextReplacing<float> (blockB));
        }

        ASSERT_EQ (uniform.getCurrentIRSize(), 17834);
        ASSERT_EQ (nonUniform.getCurrentIRSize(), 17834);

        for (int channel = 0; channel < 2; ++channel)
        {
            juce::AudioBuffer<float> difference (1, a.getNumSamples());
            // The difference is b − a for this channel, so the error is measured relative to the
            // uniform engine's output.
            difference.copyFrom (0, 0, b, channel, 0, b.getNumSamples());
            difference.addFrom (0, 0, a, channel, 0, a.getNumSamples(), -1.0f);
            // The non-uniform result must stay more than 100 dB below the uniform one at every
            // block size.
            EXPECT_LT (relativeErrorDb (a.getReadPointer (channel), difference.getReadPointer (0), a.getNumSamples()), -100.0)
                << "block " << blockSize;
        }
    }
}

TEST (StereoSource, ReadsWavImagesAndNeverFails)
{
    juce::AudioBuffer<float> stereo (2, 100);

    for (int i = 0; i < 100; ++i)
    {
        stereo.setSample (0, i, 0.01f * (float) i);
        stereo.setSample (1, i, -0.02f * (float) i);
    }

    const auto image = makeWavImage (stereo, 48000.0);
    const auto* bytes = static_cast<const char*> (image.getData());

    // Asking for 150 samples from a 100-sample image pads the rest with silence.
    const StereoSource both (bytes, (int) image.getSize(), 150, true);
    ASSERT_EQ (both.getNumChannels(), 2);
    ASSERT_EQ (both.getNumSamples(), 150);
    EXPECT_EQ (both.getSample (0, 99), stereo.getSample (0, 99));
    EXPECT_EQ (both.getSample (1, 99), stereo.getSample (1, 99));
    EXPECT_EQ (both.getMagnitude (100, 50), 0.0f); // beyond the image: silence

    // With the last argument false, both output channels carry the image's first channel, cut to
    // the 50 samples asked for.
    const StereoSource left (bytes, (int) image.getSize(), 50, false);
    ASSERT_EQ (left.getNumSamples(), 50);

    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ (left.getSample (0, i), stereo.getSample (0, i));
        EXPECT_EQ (left.getSample (1, i), stereo.getSample (0, i));
    }

    juce::AudioBuffer<float> mono (1, 10);
    mono.clear();
    mono.setSample (0, 3, 0.5f);
    const auto monoImage = makeWavImage (mono, 44100.0);
    const StereoSource monoAsStereo (static_cast<const char*> (monoImage.getData()), (int) monoImage.getSize(), 10, true);
    // A mono image read as stereo repeats its only channel in channel 1.
    EXPECT_EQ (monoAsStereo.getSample (1, 3), 0.5f);

    const char garbage[] = "RIFF\x10\0\0\0WAVEnot a wave image at all";
    const StereoSource unreadable (garbage, (int) sizeof (garbage), 64, true);
    const StereoSource missing (nullptr, 0, 64, false);
    // Only the first 60 bytes of the valid image are passed in.
    const StereoSource truncated (bytes, 60, 64, true);

    // Each unreadable source still gives two channels of the requested 64 samples, all of them
    // silent.
    for (const auto* buffer : { &unreadable, &missing, &truncated })
    {
        EXPECT_EQ (buffer->getNumChannels(), 2);
        EXPECT_EQ (buffer->getNumSamples(), 64);
        EXPECT_EQ (buffer->getMagnitude (0, 64), 0.0f);
    }
}
