#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <functional>

namespace sonoveil::test
{
    /** -3 dB as a gain. */
    constexpr float minus3dB = 0.70710677f;

    /** A complete 32-bit float WAV image of the buffer's channels at the given rate, as the asset
        library hands them out. */
    juce::MemoryBlock makeWavImage (const juce::AudioBuffer<float>& samples, double sampleRate);

    /** A buffer of `numChannels` x `length` zeros with a unit impulse of `gain` at `position`
        in every channel. */
    juce::AudioBuffer<float> makeImpulse (int numChannels, int length, int position, float gain);

    /** Deterministic white noise in [-amplitude, amplitude]. */
    juce::AudioBuffer<float> makeNoise (int numChannels, int length, float amplitude, juce::int64 seed);

    /** Runs `step` (typically one silent block) until `done` holds, at most `maxSteps` times,
        yielding to the convolution queue's thread between steps. Returns whether `done` held. */
    bool processUntil (const std::function<bool()>& done, const std::function<void()>& step,
                       int maxSteps = 20000);

    /** Energy ratio in dB of `difference` to `reference` over their common length; -400 when the
        difference is exactly zero. */
    double relativeErrorDb (const float* reference, const float* difference, int numSamples);

    /** Index and value of the sample of largest magnitude. */
    struct Peak
    {
        int index = -1;
        float value = 0.0f;
    };

    Peak findPeak (const float* samples, int numSamples);
}
