#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A biquad per channel in direct form II, run in double precision.

    Built from a coefficient set designed for 48 kHz; at any other rate the set is re-derived
    from the analog prototype that the 48 kHz set implies, so one design serves every host rate.
    prepareToPlay allocates; processBlock and reset run on the audio thread and never allocate. */
class SecondOrderIIRFilter
{
public:
    SecondOrderIIRFilter (double b0At48k, double b1At48k, double b2At48k, double a1At48k, double a2At48k);
    virtual ~SecondOrderIIRFilter() = default;

    /** Zeroes the state of `numberOfChannels` channels and sets the coefficients for the rate. */
    virtual void prepareToPlay (double sampleRate, int numberOfChannels);
    virtual void releaseResources();

    /** Filters in place the channels that were prepared and that the buffer has. */
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    void reset() noexcept;

    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };

    /** The set in use for the last prepared rate (the 48 kHz set before any prepare). */
    Coefficients getCoefficients() const noexcept { return current; }

private:
    Coefficients at48k;
    Coefficients current;

    // Analog prototype: quality, high/band/low gains and the pre-warped centre angle.
    double q = 0.0, vh = 0.0, vb = 0.0, vl = 0.0, arctanK = 0.0;

    int numChannels = 0;
    std::vector<double> z1, z2;
};

/** Loudness after ITU-R BS.1770 (K-weighting, channel weights, absolute and relative gates) with
    the EBU R128 readings: momentary (400 ms), short-term (3 s), integrated, their maxima and the
    loudness range.

    Squared K-weighted samples are summed into bins of equal length; the windows are recomputed
    whenever a bin is full, and every 100 ms a gating block feeds the integrated loudness and the
    loudness range, both taken from histograms at 0.1 LU resolution. The bins follow the request
    rate, so the readings change at that rate; the maximum momentary loudness is tracked apart on
    bins of 10 ms or less, so that a short loud passage is caught whatever the request rate.

    prepareToPlay allocates everything; processBlock, reset and the getters run on the audio
    thread and never allocate or lock. Nothing measured reads as minimalReturnValue. */
class Ebu128LoudnessMeter
{
public:
    static constexpr float minimalReturnValue = -300.0f;
    static constexpr double absoluteThreshold = -70.0;
    static constexpr double lowestBlockLoudnessToConsider = -100.0;

    Ebu128LoudnessMeter();

    /** Sizes the bins for the rate: the request rate (readings per second) is rounded up to a
        multiple of 10 that divides the rate, or falls back to 10. Ends with reset. */
    void prepareToPlay (double sampleRate, int numberOfInputChannels, int estimatedSamplesPerBlock,
                        int expectedRequestRate);

    /** Measures one block without changing it. Channels beyond the prepared ones are ignored;
        prepared channels that the block lacks count as silent. */
    void processBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Forgets everything measured; all readings return to minimalReturnValue. */
    void reset() noexcept;

    float getShortTermLoudness() const noexcept { return shortTermLoudness; }
    float getMaximumShortTermLoudness() const noexcept { return maximumShortTermLoudness; }
    float getMomentaryLoudness() const noexcept { return momentaryLoudness; }
    /** The largest momentary loudness since the reset: windows 10 ms or less apart, and every
        value `getMomentaryLoudness` gave. */
    float getMaximumMomentaryLoudness() const noexcept { return maximumMomentaryLoudness; }
    float getIntegratedLoudness() const noexcept { return integratedLoudness; }
    float getLoudnessRangeStart() const noexcept { return loudnessRangeStart; }
    float getLoudnessRangeEnd() const noexcept { return loudnessRangeEnd; }
    float getLoudnessRange() const noexcept { return loudnessRangeEnd - loudnessRangeStart; }

    /** Seconds measured since the last reset, in steps of 100 ms. */
    float getMeasurementDuration() const noexcept { return (float) measurementDuration * 0.1f; }

    /** Momentary loudness of each prepared channel on its own, without channel weight. */
    const std::vector<float>& getMomentaryLoudnessForIndividualChannels() noexcept;

    /** While set, silent blocks leave the loudness range bounds as they are. */
    void setFreezeLoudnessRangeOnSilence (bool freeze) noexcept { freezeLoudnessRangeOnSilence = freeze; }

    /** Rounds half away from zero. */
    static int round (double d) noexcept;

private:
    // Gating blocks as BS.1770 gates them: a count per block loudness at 0.1 LU steps, from
    // lowestBlockLoudnessToConsider up to +100 LUFS (louder blocks are counted at the top), so
    // metering never allocates; an absolute gate at absoluteThreshold and a relative one below
    // the mean energy of the blocks above it. The integrated loudness and the loudness range
    // differ only in that relative gate.
    class GatedHistogram
    {
    public:
        static constexpr int lowestKey = -1000;
        static constexpr int highestKey = 1000;

        /** `relativeGateOffset`: the relative gate's distance below the mean in LU, plus the
            0.691 of the loudness formula. */
        explicit GatedHistogram (double relativeGateOffset) noexcept : gateOffset (relativeGateOffset) {}

        void allocate();
        void clear() noexcept;

        /** Counts one gating block: its weighted mean square and its loudness. */
        void add (double energy, double loudness) noexcept;

        /** The keys from the first in use at or above both gates to the largest in use; false,
            with nothing written, while no key lies above the gates. */
        bool getGatedKeys (int& firstKey, int& lastKey) const noexcept;

        int countAt (int key) const noexcept { return counts[(size_t) (key - lowestKey)]; }

    private:
        std::vector<int> counts;
        long long total = 0;
        int largestKey = lowestKey;

        double gateOffset;
        int blocksAboveAbsoluteGate = 0;
        double energyAboveAbsoluteGate = 0.0;
        double relativeGate = absoluteThreshold;
    };

    void addSquares (int numChannelsToAdd, int startSample, int numSamples) noexcept;
    void completeBin() noexcept;
    void completeFineBin() noexcept;
    void updateIntegratedLoudness() noexcept;
    void updateLoudnessRange (bool blockIsSilent) noexcept;
    double weightedSum (const std::vector<double>& averages) const noexcept;
    static float toLoudness (double weightedMeanSquare) noexcept;

    juce::AudioBuffer<float> measurementBuffer { 2, 2048 };
    SecondOrderIIRFilter preFilter { 1.53512485958697, -2.69169618940638, 1.19839281085285,
                                     -1.69065929318241, 0.73248077421585 };
    SecondOrderIIRFilter lowFrequencyFilter { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    int numberOfBins = 0, samplesPerBin = 0, samplesInAllBins = 0;
    int numberOfBinsToCover400ms = 0, numberOfSamplesIn400ms = 0, numberOfBinsToCover100ms = 0;
    int numberOfBinsSinceLastGateEvaluation = 1;
    int measurementDuration = 0;

    int numberOfChannels = 0;
    std::vector<double> bins; // numberOfChannels rings of numberOfBins, one after the other
    int currentBin = 0, numberOfSamplesInTheCurrentBin = 0;

    // The maximum momentary loudness's own bins: numberOfFineBins of them make 400 ms.
    int numberOfFineBins = 0, samplesPerFineBin = 0;
    std::vector<double> fineBins; // numberOfChannels rings of numberOfFineBins
    int currentFineBin = 0, numberOfSamplesInTheCurrentFineBin = 0;

    std::vector<double> averageOfTheLast3s, averageOfTheLast400ms;
    std::vector<double> channelWeighting;
    std::vector<float> momentaryLoudnessForIndividualChannels;

    GatedHistogram integratedGating { 10.691 };   // 10 LU below the mean
    std::vector<double> energyOfHistogramKey; // weighted mean square of each key's loudness

    float integratedLoudness = minimalReturnValue;
    float shortTermLoudness = minimalReturnValue, maximumShortTermLoudness = minimalReturnValue;
    float momentaryLoudness = minimalReturnValue, maximumMomentaryLoudness = minimalReturnValue;

    GatedHistogram loudnessRangeGating { 20.691 }; // 20 LU below the mean
    float loudnessRangeStart = minimalReturnValue, loudnessRangeEnd = minimalReturnValue;

    bool freezeLoudnessRangeOnSilence = false;
    bool currentBlockIsSilent = false;
};
