#include "engine/ChannelManager.h"

#include "engine/platform/HrirResampler.h"

#include <algorithm>

//==============================================================================
void Delay::prepare (const juce::dsp::ProcessSpec& spec)
{
    processSpec = spec;
    delayInSamples = spec.sampleRate > 0.0 ? juce::jmax (0, (int) ((double) delayTime * spec.sampleRate)) : 0;

    const int lineLength = spec.maximumBlockSize > 0 ? delayInSamples + (int) spec.maximumBlockSize : 0;
    line.setSize ((int) spec.numChannels, lineLength, false, false, true);
    line.clear();
    writePosition = 0;
}

void Delay::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    const int lineLength = line.getNumSamples();

    if (off || lineLength == 0)
        return;

    auto& block = context.getOutputBlock();
    const int numSamples = juce::jmin ((int) block.getNumSamples(), lineLength);
    const int numChannels = juce::jmin ((int) processSpec.numChannels, (int) block.getNumChannels(),
                                        line.getNumChannels());
    const int readStart = ((writePosition - delayInSamples) % lineLength + lineLength) % lineLength;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = block.getChannelPointer ((size_t) channel);
        auto* ring = line.getWritePointer (channel);

        const int firstWrite = juce::jmin (numSamples, lineLength - writePosition);
        std::copy (samples, samples + firstWrite, ring + writePosition);
        std::copy (samples + firstWrite, samples + numSamples, ring);

        const int firstRead = juce::jmin (numSamples, lineLength - readStart);
        std::copy (ring + readStart, ring + readStart + firstRead, samples);
        std::copy (ring, ring + (numSamples - firstRead), samples + firstRead);
    }

    writePosition = (writePosition + numSamples) % lineLength;
}

void Delay::setDelayTimeSeconds (float seconds) noexcept
{
    delayTime = seconds;
    off = ! (seconds > 0.0f);
}

//==============================================================================
ChannelManager::ChannelManager (juce::dsp::ConvolutionMessageQueue& queue)
    : hrtfConvolver (juce::dsp::Convolution::Latency { 0 }, queue),
      speakerConvolver (juce::dsp::Convolution::NonUniform { longResponseHeadSize }, queue),
      roomConvolver (juce::dsp::Convolution::NonUniform { longResponseHeadSize }, queue)
{
}

namespace
{
    juce::AudioBuffer<float> makeUnitImpulse()
    {
        juce::AudioBuffer<float> impulse (2, 1);
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        return impulse;
    }
}

void loadUnitImpulse (juce::dsp::Convolution& convolver, double sampleRate)
{
    convolver.loadImpulseResponse (makeUnitImpulse(), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                   juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
}

bool& ChannelManager::loadedFlag (const juce::dsp::Convolution& convolver) noexcept
{
    if (&convolver == &hrtfConvolver)
        return hrtfLoaded;

    return &convolver == &speakerConvolver ? speakerLoaded : roomLoaded;
}

void ChannelManager::markLoaded (const juce::dsp::Convolution& convolver) noexcept
{
    loadedFlag (convolver) = true;
}

void ChannelManager::loadResponse (juce::dsp::Convolution& convolver, juce::AudioBuffer<float>&& response)
{
    if (&convolver == &speakerConvolver)
    {
        const int length = response.getNumSamples();
        speakerIsMono = response.getNumChannels() < 2
                        || std::equal (response.getReadPointer (0), response.getReadPointer (0) + length,
                                       response.getReadPointer (1));
    }

    convolver.loadImpulseResponse (std::move (response), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                   juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    markLoaded (convolver);
}

void ChannelManager::initialize (const juce::dsp::ProcessSpec& spec, int resampledHrirLength)
{
    sampleRate = spec.sampleRate;

    for (auto* convolver : { &hrtfConvolver, &speakerConvolver, &roomConvolver })
    {
        if (! loadedFlag (*convolver))
            loadUnitImpulse (*convolver, sampleRate);

        convolver->prepare (spec);
        convolver->reset();
    }

    const int maximumBlock = (int) spec.maximumBlockSize;

    for (auto* buffer : { &hrtfOutput, &speakerOutput, &roomOutput })
    {
        buffer->setSize (2, maximumBlock);
        buffer->clear();
    }

    delay.prepare (spec);
    resamplingScratch.setSize (2, juce::jmax (1, resampledHrirLength));
    resamplingScratch.clear();
}

juce::dsp::AudioBlock<float> ChannelManager::process (const float* input, int numSamples, bool ambienceBypassed,
                                                       float ambience, bool speakerDelaysBypassed) noexcept
{
    const auto n = (size_t) juce::jlimit (0, speakerOutput.getNumSamples(), numSamples);

    juce::dsp::AudioBlock<float> hrtf = juce::dsp::AudioBlock<float> (hrtfOutput).getSubBlock (0, n);
    juce::dsp::AudioBlock<float> speaker = juce::dsp::AudioBlock<float> (speakerOutput).getSubBlock (0, n);

    if (n == 0)
        return speaker;

    if (speakerIsMono)
    {
        // Both ears get the same loudspeaker response, and every stage is linear and
        // time-invariant per ear, so convolving the mono input with it before the HRIRs gives
        // the same result with one long convolution instead of two.
        auto mono = speaker.getSingleChannelBlock (0);
        speakerOutput.copyFrom (0, 0, input, (int) n);
        speakerConvolver.process (juce::dsp::ProcessContextReplacing<float> (mono));
        hrtfOutput.copyFrom (0, 0, speakerOutput, 0, 0, (int) n);
        hrtfOutput.copyFrom (1, 0, speakerOutput, 0, 0, (int) n);
        hrtfConvolver.process (juce::dsp::ProcessContextReplacing<float> (hrtf));
        speaker.replaceWithProductOf (hrtf, 0.70710677f);
    }
    else
    {
        hrtfOutput.copyFrom (0, 0, input, (int) n);
        hrtfOutput.copyFrom (1, 0, input, (int) n);
        hrtfConvolver.process (juce::dsp::ProcessContextReplacing<float> (hrtf));
        hrtf.multiplyBy (0.70710677f);
        speakerConvolver.process (juce::dsp::ProcessContextNonReplacing<float> (hrtf, speaker));
    }

    if (! ambienceBypassed)
    {
        juce::dsp::AudioBlock<float> room = juce::dsp::AudioBlock<float> (roomOutput).getSubBlock (0, n);
        roomConvolver.process (juce::dsp::ProcessContextNonReplacing<float> (speaker, room));
        speaker.addProductOf (room, ambience);
    }

    if (! delay.isOff() && delay.getDelayInSamples() != 0 && ! speakerDelaysBypassed)
        delay.process (juce::dsp::ProcessContextReplacing<float> (speaker));

    return speaker;
}

void ChannelManager::resampleAndLoadSofa (const sonoveil::platform::HrirResampler& resampler,
                                          const juce::AudioBuffer<float>& hrirPair, float attenuation)
{
    const int outputLength = resampler.getMaxOutputLength();

    if (resamplingScratch.getNumSamples() != outputLength)
        resamplingScratch.setSize (2, outputLength);

    for (int ear = 0; ear < 2; ++ear)
    {
        if (ear < hrirPair.getNumChannels())
            resampler.process (hrirPair.getReadPointer (ear), hrirPair.getNumSamples(),
                               resamplingScratch.getWritePointer (ear));
        else
            resamplingScratch.clear (ear, 0, outputLength);
    }

    if (attenuation == 0.0f)
        resamplingScratch.clear();
    else if (attenuation != 1.0f)
        resamplingScratch.applyGain (attenuation);

    juce::AudioBuffer<float> copy (resamplingScratch);
    loadResponse (hrtfConvolver, std::move (copy));
}
