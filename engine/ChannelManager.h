#pragma once

#include <juce_dsp/juce_dsp.h>

namespace sonoveil::platform { class HrirResampler; }

/** Loads a stereo unit impulse declared at `sampleRate`: a convolver's identity at that rate. */
void loadUnitImpulse (juce::dsp::Convolution& convolver, double sampleRate);

/** A loudspeaker's delay: a ring of (delay + maximum block) samples per channel. The input is
    written before the output is read, so a delay of 0 samples copies.

    `prepare` sizes the ring (it reuses the storage when the size is unchanged); `process`
    allocates nothing. Audio thread for process; prepare wherever the strip is prepared or its
    room is loaded. */
class Delay : private juce::dsp::ProcessorBase
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override {}

    /** Sets the delay time; 0 or less switches the delay off. Takes effect at the next prepare. */
    void setDelayTimeSeconds (float seconds) noexcept;

    bool isOff() const noexcept              { return off; }
    int getDelayInSamples() const noexcept   { return delayInSamples; }
    const juce::dsp::ProcessSpec& getSpec() const noexcept { return processSpec; }

private:
    juce::dsp::ProcessSpec processSpec { -1.0, 0, 0 };
    float delayTime = 0.0f;
    int delayInSamples = 0;
    bool off = false;
    int writePosition = 0;
    juce::AudioBuffer<float> line;
};

/** One loudspeaker position of the renderer: the mono input through the position's HRIR pair,
    its loudspeaker response and, scaled by the ambience, its room response, then its delay:
    D (S + a Room (S)) with S = Speaker (0.70710677 HRTF (x)).

    Every convolver is zero-latency and shares the renderer's convolution queue, whose thread
    prepares new responses while the audio thread keeps the old ones. The long responses use a
    non-uniform partition (a short head at the host block size, a longer tail partition).

    `initialize` allocates; `process` runs on the audio thread and allocates nothing. The
    convolvers and the delay are public so the renderer can load the position's responses. */
class ChannelManager
{
public:
    /** Head partition of the loudspeaker, room and EQ convolvers: the tail beyond it is
        convolved in blocks of this size, which keeps long responses cheap at small host blocks. */
    static constexpr int longResponseHeadSize = 2048;

    explicit ChannelManager (juce::dsp::ConvolutionMessageQueue& queue);

    /** Prepares the convolvers and the delay for the processing spec (2 channels) and sizes the
        work buffers and the resampled-HRIR scratch (2 x resampledHrirLength). */
    void initialize (const juce::dsp::ProcessSpec& spec, int resampledHrirLength);

    /** Renders `numSamples` of a mono input into the strip's two-channel result, which stays
        valid until the next call. Blocks longer than the prepared maximum are cut to it. */
    juce::dsp::AudioBlock<float> process (const float* input, int numSamples, bool ambienceBypassed,
                                          float ambience, bool speakerDelaysBypassed) noexcept;

    /** Resamples each ear of an HRIR pair (its first samples, up to the resampler's input
        length) into the scratch buffer, scales it by `attenuation` and loads a copy into the
        HRTF convolver at the strip's rate. Allocates the copy. */
    void resampleAndLoadSofa (const sonoveil::platform::HrirResampler& resampler,
                              const juce::AudioBuffer<float>& hrirPair, float attenuation);

    /** Loads a response into one of the strip's convolvers and remembers that it has one. */
    void loadResponse (juce::dsp::Convolution& convolver, juce::AudioBuffer<float>&& response);

    double sampleRate = 44100.0;
    juce::dsp::Convolution hrtfConvolver;
    juce::dsp::Convolution speakerConvolver;
    juce::dsp::Convolution roomConvolver;
    juce::AudioBuffer<float> hrtfOutput;
    juce::AudioBuffer<float> speakerOutput;
    juce::AudioBuffer<float> roomOutput;
    Delay delay;
    juce::AudioBuffer<float> resamplingScratch { 2, 200 };

    /** Marks a convolver as holding a real response (the room convolver loads WAV images
        directly). Until then `initialize` gives it a unit impulse at the strip's rate: JUCE's
        built-in placeholder response is declared at 44.1 kHz and is no identity elsewhere. */
    void markLoaded (const juce::dsp::Convolution& convolver) noexcept;

private:
    bool hrtfLoaded = false, speakerLoaded = false, roomLoaded = false;
    bool speakerIsMono = true; // both channels of the loudspeaker response are the same

    bool& loadedFlag (const juce::dsp::Convolution& convolver) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelManager)
};
