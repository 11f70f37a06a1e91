#pragma once

#include "engine/LinearRamp.h"
#include "engine/PartitionedConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <limits>

namespace sonoveil::platform { class HrirResampler; }

/** A loudspeaker's delay: a ring of (delay + maximum block) samples per channel, with room for
    any delay up to `maximumRequestSeconds`. The input is written before the output is read, so
    a delay of 0 samples copies.

    `prepare` sizes the ring (it reuses the storage when the size is unchanged); `process`
    allocates nothing. Audio thread for process; prepare where the strip is prepared or, with
    processing stopped, where its room is loaded. While audio runs, another thread changes the
    delay with `requestDelayTimeSeconds`, which the audio thread takes at its next block. */
class Delay : private juce::dsp::ProcessorBase
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override {}

    /** Empties the ring (audio thread; no allocation). */
    void clear() noexcept;

    /** Sets the delay time; 0 or less switches the delay off. Takes effect at the next prepare. */
    void setDelayTimeSeconds (float seconds) noexcept;

    /** Longest delay `requestDelayTimeSeconds` can set without a prepare. */
    static constexpr float maximumRequestSeconds = 0.05f;

    /** Sets the delay time while audio runs (any thread but the audio thread; one at a time): the
        next `applyRequest` on the audio thread takes it, clearing the ring as a prepare does.
        Clamped to what the prepared ring holds. */
    void requestDelayTimeSeconds (float seconds) noexcept;

    /** Takes a requested delay time (audio thread, before `process`). */
    void applyRequest() noexcept;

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

    static constexpr int noRequest = std::numeric_limits<int>::min();
    std::atomic<int> requestedSamples { noRequest }; // -1 switches the delay off
};

/** One loudspeaker position of the renderer: the mono input through the position's HRIR pair,
    its loudspeaker response and, scaled by the ambience, its room response, each through its
    delay: D (S) + a D (Room (S)) = D (S + a Room (S)) with S = Speaker (0.70710677 HRTF (x)).

    Every stage is linear and time-invariant per ear, so the strip convolves its input with two
    filters per ear made when a response is loaded: 0.70710677 Speaker * HRTF, and Room convolved
    with that for the ambience. All four read one set of input transforms, and the delay runs on
    the input, where it commutes with them (so a renderer can sum several strips' convolvers in
    the frequency domain).

    The room path has outputs of its own and the delay is crossfaded, so that a change of the
    ambience, its bypass or the delay bypass during playback moves over a short ramp
    (`sonoveil::switchRampSeconds`; for the delay bypass `sonoveil::delaySwitchRampSeconds`)
    instead of stepping; the first block after `initialize` takes the settings at once. The room
    filters and the delay line run while bypassed, so that their return continues the current
    signal.

    Loads are queued on the renderer's loader, whose thread makes the filters while the audio
    thread keeps the old ones, then crossfades. `initialize` applies what is queued and allocates;
    `process` runs on the audio thread and allocates nothing. */
class ChannelManager : private ConvolutionLoader::Client
{
public:
    /** Head partition of the non-uniform reference the strip's long responses are compared with. */
    static constexpr int longResponseHeadSize = 2048;

    /** What a strip holds a response for; `getCurrentIRSize` gives the frames of the response in
        use (1 for the unit impulse a strip starts with). */
    class ResponseSlot
    {
    public:
        int getCurrentIRSize() const noexcept { return convolver.getTag (index); }

    private:
        friend class ChannelManager;
        ResponseSlot (const PartitionedConvolver& c, int i) noexcept : convolver (c), index (i) {}

        const PartitionedConvolver& convolver;
        const int index;
    };

    /** `stagger` spreads the large transforms of the renderer's strips over different blocks. */
    explicit ChannelManager (ConvolutionLoader& loader, int stagger = 0);
    ~ChannelManager() override;

    /** Applies the queued loads, prepares the convolver and the delay for the processing spec
        (2 channels) and sizes the output and the resampled-HRIR scratch (2 x resampledHrirLength). */
    void initialize (const juce::dsp::ProcessSpec& spec, int resampledHrirLength);

    /** Renders `numSamples` of a mono input into the strip's two-channel result, which stays
        valid until the next call. Blocks longer than the prepared maximum are cut to it. */
    juce::dsp::AudioBlock<float> process (const float* input, int numSamples, bool ambienceBypassed,
                                          float ambience, bool speakerDelaysBypassed) noexcept;

    /** The next block takes the ambience and the delay bypass at once, as after `initialize`
        (for a strip whose signal is silent, where a change cannot step). */
    void settle() noexcept { snapRoom = snapDelay = true; }

    /** Forgets the signal history (convolver and delay line), for a strip that starts to render
        another input than the one it last had. Audio thread; no allocation. */
    void clearHistory() noexcept;

    /** The same without the room mix: the direct pair in channels 0 and 1, the room path (not
        scaled by the ambience) in 2 and 3, both through the delay; the renderer mixes the room
        paths of all strips at once. */
    juce::dsp::AudioBlock<float> processPaths (const float* input, int numSamples, bool speakerDelaysBypassed) noexcept;

    /** The strip's input for `numSamples` (up to the prepared maximum): `input` scaled by `gain`
        through the loudspeaker delay (crossfaded on a change of its bypass). Valid until the next
        call; every rendered block of the strip takes this once, before its convolver runs. */
    const float* prepareInput (const float* input, int numSamples, float gain, bool speakerDelaysBypassed) noexcept;

    /** The strip's convolver (outputs: direct left and right, room left and right), for a mix of
        several strips' convolvers. */
    PartitionedConvolver& getConvolver() noexcept { return convolver; }

    /** Resamples each ear of an HRIR pair (its first samples, up to the resampler's input
        length) into the scratch buffer, scales it by `attenuation` and queues a copy for the
        HRTF slot at the strip's rate. Allocates the copy. */
    void resampleAndLoadSofa (const sonoveil::platform::HrirResampler& resampler,
                              const juce::AudioBuffer<float>& hrirPair, float attenuation);

    /** Queues a response (1 or 2 channels, at the strip's rate) for one of the strip's slots.
        Allocation-free: the buffer is handed to the loader. */
    void loadResponse (ResponseSlot& slot, juce::AudioBuffer<float>&& response) noexcept;

    /** Queues a room response read from a WAV image (not copied: it must outlive the load), up to
        `length` frames. */
    void loadRoomImage (const void* image, size_t bytes, int length) noexcept;

    /** Queues a loudspeaker response read on the loader thread from a WAV image of the asset
        library: exactly `length` frames (silence where the image has none), its first channel in
        both ears unless `stereo`, scaled by `gain`. */
    void loadSpeakerImage (const void* image, size_t bytes, int length, bool stereo, float gain) noexcept;

    double sampleRate = 44100.0;
    ResponseSlot hrtfConvolver { convolver, 0 };
    ResponseSlot speakerConvolver { convolver, 1 };
    ResponseSlot roomConvolver { convolver, 2 };
    Delay delay;
    juce::AudioBuffer<float> resamplingScratch { 2, 200 };

private:
    bool takeLoad (ConvolutionLoader::Load& load) override;
    void rebuild() override;
    void collectGarbage() override;
    void build (bool installNow);

    ConvolutionLoader& loader;
    const int stagger;
    PartitionedConvolver convolver;
    juce::AudioBuffer<float> output; // direct and room paths (two ears each), the input, the delayed input
    juce::AudioBuffer<float> responses[3]; // HRTF, loudspeaker and room, as loaded
    sonoveil::LinearRamp roomGain, delayMix;
    bool snapRoom = true, snapDelay = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelManager)
};
