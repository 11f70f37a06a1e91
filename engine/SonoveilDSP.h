#pragma once

#include "engine/ChannelManager.h"
#include "engine/SonoveilDSPBase.h"

#include <atomic>

/** The concrete renderer: each input channel through the speaker strip of its loudspeaker
    position (HRIRs, loudspeaker and room responses, delay, position gain), the LFE through a
    12th-order Butterworth low-pass into both ears, then the overall room EQ and the headphone EQ
    on the summed pair, which is left in the block's first two channels.

    Every convolver shares one loader, whose thread makes new filters while the audio thread
    keeps convolving with the old ones; all are zero-latency for any block length, so the
    renderer adds no latency. Threads as for `SonoveilDSPBase`; the block path allocates nothing (the LFE
    low-pass is redesigned in place, and only when its cut-off changes). */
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

    /** Reads "lfeCutoff" (Hz, 120 without it) and "lfeBypass" (>= 0.5, off without it) and
        redesigns the low-pass in place when the cut-off or the rate changed. Audio thread or
        `initializeImplementation`; never allocates. */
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

    std::vector<std::unique_ptr<ChannelManager>> strips;

public:
    StereoConvolver headphoneEqConvolver { convolutionQueue };
    StereoConvolver overallEqConvolver { convolutionQueue };
    std::atomic<bool> overallEqMissing { true };

private:
    juce::AudioBuffer<float> sumBuffer;
    juce::dsp::ProcessorChain<LowPassSection, LowPassSection, LowPassSection,
                              LowPassSection, LowPassSection, LowPassSection> lfeFilter;
    bool lfeBypassed = false;
    juce::AudioBuffer<double> lfeBuffer { 1, 512 };
    const std::atomic<float>* lfeCutoffParameter = nullptr;
    const std::atomic<float>* lfeBypassParameter = nullptr;

    float designedCutoff = -1.0f;
    double designedSampleRate = -1.0;

    void addToSum (const juce::dsp::AudioBlock<float>& block, int numSamples, float leftGain, float rightGain) noexcept;
    void renderLfe (const float* input, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonoveilDSP)
};
