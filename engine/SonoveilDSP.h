#pragma once

#include "engine/ChannelManager.h"
#include "engine/SonoveilDSPBase.h"

#include <array>
#include <atomic>

/** The concrete renderer: each input channel through the speaker strip of its loudspeaker
    position (HRIRs, loudspeaker and room responses, delay, position gain), the LFE through a
    12th-order Butterworth low-pass into both ears, then the overall room EQ and the headphone EQ
    on the summed pair, which is left in the block's first two channels.

    Every convolver shares one loader, whose thread makes new filters while the audio thread
    keeps convolving with the old ones; all are zero-latency for any block length, so the
    renderer adds no latency. The strips but the centre carry their position gain on their
    inputs and are summed in the frequency domain by one mix (one inverse transform per path,
    ear and partition size for all of them); the centre, which the balance moves apart in the
    surround layouts, renders on its own. A strip the routing leaves out rings out on silence. Threads as for `SonoveilDSPBase`; the block path allocates nothing (the LFE
    low-passes are redesigned in place, and only when the cut-off changes).

    Changes the user makes during playback do not step: the balance moves over a short ramp, the
    headphone EQ (which runs while bypassed) is crossfaded with the unequalised pair, and a new
    layout or channel order takes over at the bottom of a short fade-out of the pair and of the
    inputs it changes, which then fade in again (at once when input and pair were silent in the
    block before, and in the first block after `initialize`), so that no strip's input jumps; a
    strip fed as before keeps its input, so its room does not replay the fade; the strips ramp the
    ambience and crossfade their delays themselves. The LFE's bypass crossfades the filtered and
    the unfiltered LFE, and a new cut-off crossfades to a second low-pass. */
class SonoveilDSP : public SonoveilDSPBase
{
public:
    explicit SonoveilDSP (int numChannels);
    ~SonoveilDSP() override;

    void loadRoomSurroundImplementation (const Asset& overallEq, const std::vector<Asset>& speakers,
                                         const std::vector<Asset>& rooms) override;
    void loadRoomAmbisonicImplementation (const std::vector<const double*>& responses) override;
    void setHRTFSurroundImplementation() override;
    void initializeImplementation (const juce::dsp::ProcessSpec& spec) override;
    void processBlockImplementation (juce::AudioBuffer<float>& buffer, int numSamples,
                                     const BlockSettings& settings) override;
    void setHeadphoneEQImplementation (const Asset& response) override;
    void setSurroundLayout (int layout, bool reapply, const std::vector<int>& customOrder) override;
    using SonoveilDSPBase::setSurroundLayout;

    /** Reads "lfeCutoff" (Hz, 120 without it) and "lfeBypass" (>= 0.5, off without it). A new
        bypass state crossfades the filtered and the unfiltered LFE; a new cut-off is designed
        into the second low-pass, which is brought up to date on the last input and then
        crossfaded in (a later cut-off waits for that fade). In the first block after preparing,
        on a new rate and while everything is silent, both take effect at once, the cut-off
        designed in place. Audio thread or `initializeImplementation`; never allocates. */
    void updateLowpassFilter() noexcept;

    /** Where the processor keeps the two LFE parameters' values (null: use the defaults). Set
        before processing starts. */
    void setLfeParameters (const std::atomic<float>* cutoffHz, const std::atomic<float>* bypass) noexcept;

    int getNumStrips() const noexcept { return (int) strips.size(); }
    ChannelManager& getStrip (int index) noexcept { return *strips[(size_t) index]; }

    ConvolutionLoader convolutionQueue;

private:
    // Double precision: a 12th-order low-pass at 20-1000 Hz sits at a tiny fraction of the
    // sample rate, where single-precision sections lose tenths of a decibel in the pass band.
    using LowPassSection = juce::dsp::IIR::Filter<double>;
    using LowPass = juce::dsp::ProcessorChain<LowPassSection, LowPassSection, LowPassSection,
                                              LowPassSection, LowPassSection, LowPassSection>;

    std::vector<std::unique_ptr<ChannelManager>> strips;

public:
    StereoConvolver headphoneEqConvolver { convolutionQueue };
    StereoConvolver overallEqConvolver { convolutionQueue };
    std::atomic<bool> overallEqMissing { true };

private:
    juce::AudioBuffer<float> sumBuffer;
    // The low-pass heard (it runs while bypassed too) and the one a new cut-off is crossfaded to
    // (`lfeCutoffFade` 0 to 1; it runs only then). `lfeFilterMix` is 1 filtered, 0 bypassed.
    std::array<LowPass, 2> lfeFilters;
    int heardLfeFilter = 0;
    sonoveil::LinearRamp lfeCutoffFade, lfeFilterMix;
    bool snapLfe = true;
    juce::AudioBuffer<double> lfeBuffer { 3, 512 }; // input, heard filter, the other filter
    juce::AudioBuffer<double> lfeInputHistory { 1, 1 }; // the last input, to bring a new filter up to date
    int lfeHistoryPosition = 0, lfeHistoryFill = 0;
    const std::atomic<float>* lfeCutoffParameter = nullptr;
    const std::atomic<float>* lfeBypassParameter = nullptr;

    float designedCutoff = -1.0f, fadingToCutoff = -1.0f;
    double designedSampleRate = -1.0;

    void designLowPass (LowPass& filter, float cutoff) noexcept;
    void catchUpWithInput (LowPass& filter) noexcept;
    void rememberLfeInput (const double* input, int numSamples) noexcept;

    juce::AudioBuffer<float> equalisedBuffer;
    sonoveil::LinearRamp headphoneEqMix;
    bool snapHeadphoneEq = true;

    // What the audio thread renders: the layout, counts and channel order as `setSurroundLayout`
    // and the room load left them, taken over at the bottom of `routingGain`'s fade-out.
    struct Routing
    {
        int layout = -1, layoutSpeakerCount = 2, speakerCount = 2, orderSize = 0;
        std::array<int, 16> order {};

        bool operator== (const Routing& other) const noexcept;
        bool operator!= (const Routing& other) const noexcept { return ! (*this == other); }
    };

    // A switch fades only the inputs it changes, so that the rooms' long responses do not replay
    // a fade of inputs fed as before: by strip and `lfeTarget`, the input's gain at the bottom of
    // the fade, relative to the old routing's (0: faded out; 1: left alone; else the new gain).
    // The switch takes `pendingRouting` at the bottom; a request during the fade-in waits for it.
    static constexpr int lfeTarget = 16;
    struct Destination { int target = -1; float gain = 0.0f; };
    Destination destinationOf (const Routing& routing, int channel, int numChannels) const noexcept;
    void markFading (const Routing& from, const Routing& to, int numChannels) noexcept;

    Routing activeRouting, pendingRouting;
    std::array<float, 17> fadeFloors {};
    sonoveil::LinearRamp routingGain;
    bool routingChanging = false, snapRouting = true;
    float lastSumMagnitude = 0.0f, lastInputMagnitude = 0.0f, lastOutputMagnitude = 0.0f, lastRoomMagnitude = 0.0f;

    bool changesApplyAtOnce() const noexcept override;
    void wakeLoader() noexcept override { convolutionQueue.wake(); }

    // The samples of the block rendered in the stereo layout, whose pair takes the balance.
    int pairBalanceFrom = -1, pairBalanceTo = -1;
    juce::AudioBuffer<float> routingScratch; // the input fade's gains, one faded input, drain gains, silence

    // The strips but the centre, summed in the frequency domain: their gained inputs, the
    // mix's direct and room paths, and those the routing left out that still ring out.
    ConvolutionMix stripMix;
    juce::AudioBuffer<float> stripInputs, mixedPaths;
    std::array<bool, 16> ringing {};

    // A centre the new routing left out rings out over a fade instead of stopping dead: the gain
    // it had in the sum (0: not draining), faded by `drainRamp`.
    std::array<float, 16> drainGains {};
    sonoveil::LinearRamp drainRamp;

    // The room paths are summed apart and mixed in at the ambience, one ramp for all strips.
    sonoveil::LinearRamp ambienceGain;
    bool snapAmbience = true;

    Routing requestedRouting() const noexcept;
    /** The host channels a routing renders of a block of `numChannels` channels. */
    int renderedChannels (const Routing& routing, int numChannels) const noexcept;
    void takeRouting (const Routing& routing, int numChannels, bool ringOut) noexcept;
    void drainStrips (int start, int numSamples, bool speakerDelaysBypassed) noexcept;
    void renderPiece (const juce::AudioBuffer<float>& buffer, int start, int numSamples,
                      const BlockSettings& settings, const float* inputGains) noexcept;
    void addToSum (const juce::dsp::AudioBlock<float>& block, int start, int numSamples, float leftGain,
                   float rightGain, const float* leftRamp, const float* rightRamp) noexcept;
    void renderLfe (const float* input, int start, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonoveilDSP)
};
