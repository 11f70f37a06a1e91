/*
 * Builds inputs for the renderer tests (an in-memory WAV image, impulses, seeded noise) and
 * measures their outputs (relative error energy in dB, the largest-magnitude sample). processUntil
 * polls a condition while stepping, sleeping 200 µs between steps so another thread can progress.
 */
#include "RendererTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <thread>

namespace sonoveil::test
{
    juce::MemoryBlock makeWavImage (const juce::AudioBuffer<float>& samples, double sampleRate)
    {
        juce::MemoryBlock image;

        {
            // The unique_ptr owns the stream until a writer exists, so a failed createWriterFor
            // still deletes it.
            auto stream = std::make_unique<juce::MemoryOutputStream> (image, false);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), 32, {}, 0));

            if (writer == nullptr)
                return {};

            // Once the writer exists it owns the stream, so the unique_ptr lets go to avoid a
            // second delete.
            stream.release();
            writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        }

        // The inner scope destroys the writer first, which finishes the WAV header in the block.
        return image;
    }

    juce::AudioBuffer<float> makeImpulse (int numChannels, int length, int position, float gain)
    {
        juce::AudioBuffer<float> buffer (numChannels, length);
        buffer.clear();

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, position, gain);

        return buffer;
    }

    juce::AudioBuffer<float> makeNoise (int numChannels, int length, float amplitude, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (numChannels, length);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < length; ++i)
                buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    bool processUntil (const std::function<bool()>& done, const std::function<void()>& step, int maxSteps)
    {
        for (int i = 0; i < maxSteps; ++i)
        {
            // done is checked before each step and once more after the loop, so at most maxSteps
            // steps run; with maxSteps 0 the result is just done().
            if (done())
                return true;

            step();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        return done();
    }

    double relativeErrorDb (const float* reference, const float* difference, int numSamples)
    {
        double referenceEnergy = 0.0, differenceEnergy = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            referenceEnergy += (double) reference[i] * reference[i];
            differenceEnergy += (double) difference[i] * difference[i];
        }

        if (differenceEnergy == 0.0)
            return -400.0;

        return 10.0 * std::log10 (differenceEnergy / referenceEnergy);
    }

    Peak findPeak (const float* samples, int numSamples)
    {
        Peak peak;

        for (int i = 0; i < numSamples; ++i)
        {
            // The index check accepts the first sample even when it is zero. Strict > keeps the
            // earliest of equal magnitudes: for {0.5, -0.5} the peak is index 0. An empty input
            // yields index -1.
            if (std::abs (samples[i]) > std::abs (peak.value) || peak.index < 0)
            {
                peak.index = i;
                peak.value = samples[i];
            }
        }

        return peak;
    }
}
