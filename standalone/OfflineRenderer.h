#pragma once

#include "engine/PartitionedConvolver.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

/** Renders a multichannel WAV or AIFF file through the binaural renderer of a processor, block
    by block and as fast as the machine allows, and writes the stereo result in the input's
    format, sample rate, bit depth and length.

    A plain record made on the stack for one render; message thread. `render` returns false with
    `errorMessage` set when nothing was written: an unsupported extension, an input that cannot
    be read or has fewer than 2 or more than 16 channels, a bit depth the format cannot write,
    responses that did not load in time, or an output that could not be written. The output
    replaces an existing file only once it is complete. */
class OfflineRenderer
{
public:
    /** What one render drives: the renderer of a processor and the settings it passes. */
    class Target
    {
    public:
        virtual ~Target() = default;

        /** Prepares the renderer for the block size and the file's rate and channel count,
            before anything is loaded for the render. */
        virtual void initialize (int blockSize, int sampleRate, int numChannels) = 0;

        /** True once every impulse response handed to the renderer so far is ready for use. */
        virtual bool responsesLoaded() = 0;

        /** "pklLimiterBypass" >= 0.5 (true without it) and "pklLimiterInputGain" in dB (0 without
            it), read once per render. */
        virtual bool isLimiterBypassed() = 0;
        virtual float getLimiterInputGainDb() = 0;

        /** Renders one block in place with the processor's other settings of the moment. */
        virtual void processBlock (juce::AudioBuffer<float>& buffer, int numSamples, bool limiterBypassed,
                                   float limiterInputGainDb) = 0;
    };

    /** Waits on a renderer's shared convolution loader: the loader runs its loads in order on one
        thread, so once a marker response loaded after them is in use, they are all prepared,
        and each convolver takes its new response at its next block. */
    class ConvolutionQueueWatcher
    {
    public:
        ConvolutionQueueWatcher (ConvolutionLoader& queue, double sampleRate);

        /** True once every load queued before this watcher was made has been prepared. */
        bool isDrained();

    private:
        StereoConvolver marker;
        juce::AudioBuffer<float> scratch { 1, 1 };
    };

    static constexpr int maximumChannels = 16;

    int blockSize = 512;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int numChannels = 0;
    int numSamples = 0;

    /** How long to wait for the impulse responses before giving up. */
    int responseTimeoutMs = 20000;

    /** Why the last render wrote nothing. */
    juce::String errorMessage;

    /** Picks the format from the input's extension (".wav", ".wave", ".aif", ".aiff", exactly in
        that case) and renders; the output's extension plays no part. */
    bool render (const juce::String& inputPath, const juce::String& outputPath, Target& target);

    bool processAudioFile (juce::AudioFormat& format, const juce::String& inputPath,
                           const juce::String& outputPath, Target& target);
    bool readAudioFile (juce::AudioFormat& format, const juce::String& path, juce::AudioBuffer<float>& buffer);
    bool writeAudioFile (juce::AudioFormat& format, const juce::String& path, const juce::AudioBuffer<float>& buffer,
                         int startSample);

private:
    bool waitForResponses (Target& target);
};
