/*
 * Measures loudness by weighting a copy of each block through two biquads in series, squaring it
 * and summing the squares per channel into a ring of equal bins and a finer ring of 400 ms. Each
 * completed bin recomputes the 3 s and 400 ms windows. Every 100 ms of bins, the 400 ms and 3 s
 * energies go into two gated histograms, from which the integrated loudness and the loudness range
 * are read. The filters re-derive their 48 kHz coefficients for the prepared rate. prepareToPlay,
 * which the constructor runs once at 44.1 kHz, sizes every ring and the scratch buffer, and reset
 * clears the measurement without reallocating.
 */
#include "engine/Ebu128LoudnessMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

//==============================================================================
SecondOrderIIRFilter::SecondOrderIIRFilter (double b0At48k, double b1At48k, double b2At48k,
                                            double a1At48k, double a2At48k)
    : at48k { b0At48k, b1At48k, b2At48k, a1At48k, a2At48k },
      current (at48k)
{
    // Undo the bilinear transform of the 48 kHz design to recover its analog prototype.
    const auto& c = at48k;
    // k is the tangent the 48 kHz design was made with; storing its arctangent lets prepareToPlay
    // scale the angle by 48000 / rate, so at 96 kHz the angle halves before the tangent is taken
    // again.
    const double k = std::sqrt ((c.a1 + c.a2 + 1.0) / (c.a2 - c.a1 + 1.0));
    arctanK = std::atan (k);
    q = k / ((2.0 - 2.0 * c.a2) / (c.a2 - c.a1 + 1.0));
    // vh and vl are the design's gains at z = -1 and z = 1 (the same numerator and denominator
    // sums with alternating and equal signs); vb is the band term between them.
    vh = (c.b0 - c.b1 + c.b2) / (c.a2 - c.a1 + 1.0);
    vb = (c.b0 - c.b2) / (1.0 - c.a2);
    vl = (c.b0 + c.b1 + c.b2) / (c.a1 + c.a2 + 1.0);
}

void SecondOrderIIRFilter::prepareToPlay (double sampleRate, int numberOfChannels)
{
    numChannels = std::max (0, numberOfChannels);
    z1.assign ((size_t) numChannels, 0.0);
    z2.assign ((size_t) numChannels, 0.0);

    // An exact 48 kHz rate keeps the design set as given instead of sending it through the
    // prototype and back.
    if (sampleRate == 48000.0)
    {
        current = at48k;
        return;
    }

    // The same prototype mapped back at the new rate; dividing by d normalises the set so that a0
    // is 1.
    const double k = std::tan (arctanK * 48000.0 / sampleRate);
    const double kk = k * k;
    const double d = 1.0 + k / q + kk;
    current.b0 = (vh + vb * k / q + vl * kk) / d;
    current.b1 = 2.0 * (vl * kk - vh) / d;
    current.b2 = (vh - vb * k / q + vl * kk) / d;
    current.a1 = 2.0 * (kk - 1.0) / d;
    current.a2 = (1.0 - k / q + kk) / d;
}

void SecondOrderIIRFilter::releaseResources() {}

void SecondOrderIIRFilter::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

namespace
{
// One channel's recursion is a chain of dependent multiply-adds; running four channels side by
// side keeps the FPU busy instead of waiting on that chain.
template <size_t group>
void filterChannels (float* const* channels, double* z1, double* z2, int numSamples,
                     const SecondOrderIIRFilter::Coefficients& c) noexcept
{
    // Works on local copies of each lane's state and writes them back once after the block, so z1
    // and z2 carry the recursion into the next block.
    std::array<double, group> s1, s2;
    std::array<float*, group> samples;

    for (size_t g = 0; g < group; ++g)
    {
        s1[g] = z1[g];
        s2[g] = z2[g];
        samples[g] = channels[g];
    }

    for (int i = 0; i < numSamples; ++i)
    {
#pragma GCC unroll 4
        for (size_t g = 0; g < group; ++g)
        {
            // Direct form II: w is the new state and y the output, and the state shifts s2 <- s1
            // <- w. Only the output is flushed, so the state keeps its full precision.
            const double w = (double) samples[g][i] - c.a1 * s1[g] - c.a2 * s2[g];
            const double y = c.b0 * w + c.b1 * s1[g] + c.b2 * s2[g];
            s2[g] = s1[g];
            s1[g] = w;
            // Flushing the tail keeps silence exactly silent, so a silent block reads -300.
            samples[g][i] = std::abs (y) > 1.0e-8 ? (float) y : 0.0f;
        }
    }

    for (size_t g = 0; g < group; ++g)
    {
        z1[g] = s1[g];
        z2[g] = s2[g];
    }
}
} // namespace

void SecondOrderIIRFilter::process (float* const* channels, int numChannelsToProcess, int numSamples) noexcept
{
    // Channels beyond those prepared have no state and are left untouched. Six channels run as one
    // group of four followed by two single lanes.
    const int channelsToFilter = std::min (numChannels, numChannelsToProcess);
    int ch = 0;

    for (; ch + 4 <= channelsToFilter; ch += 4)
        filterChannels<4> (channels + ch, z1.data() + ch, z2.data() + ch, numSamples, current);

    for (; ch < channelsToFilter; ++ch)
        filterChannels<1> (channels + ch, z1.data() + ch, z2.data() + ch, numSamples, current);
}

void SecondOrderIIRFilter::reset() noexcept
{
    // Only the state is cleared; the coefficients and channel count stay as prepared.
    std::fill (z1.begin(), z1.end(), 0.0);
    std::fill (z2.begin(), z2.end(), 0.0);
}

//==============================================================================
void Ebu128LoudnessMeter::GatedHistogram::allocate()
{
    // One count per 0.1 LU from -100.0 to +100.0, which makes 2001 keys.
    counts.assign ((size_t) (highestKey - lowestKey + 1), 0);
    clear();
}

void Ebu128LoudnessMeter::GatedHistogram::clear() noexcept
{
    std::fill (counts.begin(), counts.end(), 0);
    total = 0;
    // A total of 0 means empty. The relative gate stays at the absolute threshold until a block
    // passes that threshold.
    largestKey = lowestKey;

    blocksAboveAbsoluteGate = 0;
    energyAboveAbsoluteGate = 0.0;
    relativeGate = absoluteThreshold;
}

void Ebu128LoudnessMeter::GatedHistogram::add (double energy, double loudness) noexcept
{
    if (loudness > absoluteThreshold)
    {
        ++blocksAboveAbsoluteGate;
        energyAboveAbsoluteGate += energy;
        // A running mean over the blocks above -70. Mean energy 0.01 gives 10 log10 = -20, and
        // with an offset of 10.691 the gate sits at -30.691, which is 10 LU below the mean's
        // loudness of -20.691.
        relativeGate = 10.0 * std::log10 (energyAboveAbsoluteGate / blocksAboveAbsoluteGate) - gateOffset;
    }

    // The negated comparison also rejects NaN.
    if (! (loudness > lowestBlockLoudnessToConsider))
        return;

    // Clamping before the cast keeps the conversion in range, so a block above +100 counts at key
    // 1000. A loudness of -23.04 becomes -230.4 and then key -230.
    const double tenths = std::clamp (loudness * 10.0, (double) lowestKey, (double) highestKey);
    const int key = std::clamp (Ebu128LoudnessMeter::round (tenths), lowestKey, highestKey);
    ++counts[(size_t) (key - lowestKey)];
    ++total;
    largestKey = std::max (largestKey, key);
}

bool Ebu128LoudnessMeter::GatedHistogram::getGatedKeys (int& firstKey, int& lastKey) const noexcept
{
    // The absolute gate holds even when the relative one falls below it (quiet programme).
    const double gate = std::max (relativeGate, absoluteThreshold);

    // Returns false with the keys unwritten when the histogram is empty or the gate is not below
    // the loudest key, so callers keep their previous reading.
    if (total == 0 || ! (gate < largestKey / 10.0))
        return false;

    const double tenths = std::clamp (gate * 10.0, (double) lowestKey, (double) highestKey);
    int key = std::max (lowestKey, (int) tenths); // truncation toward zero, as the gate's resolution

    // Skips empty keys so that firstKey is one in use. With a gate of -30.691 the search starts at
    // key -306.
    while (key <= largestKey && countAt (key) == 0)
        ++key;

    firstKey = key;
    lastKey = largestKey;
    return true;
}

//==============================================================================
Ebu128LoudnessMeter::Ebu128LoudnessMeter()
{
    // Defaults until the host prepares: 44.1 kHz, stereo, blocks of 512 and 20 readings a second.
    prepareToPlay (44100.0, 2, 512, 20);
}

void Ebu128LoudnessMeter::prepareToPlay (double sampleRate, int numberOfInputChannels,
                                         int estimatedSamplesPerBlock, int expectedRequestRate)
{
    numberOfChannels = std::max (0, numberOfInputChannels);

    // processBlock measures longer blocks in pieces of this size, so it never has to grow it.
    measurementBuffer.setSize (numberOfChannels, std::max (1, estimatedSamplesPerBlock));
    preFilter.prepareToPlay (sampleRate, numberOfChannels);
    lowFrequencyFilter.prepareToPlay (sampleRate, numberOfChannels);

    // Bins per second: a multiple of 10 (so 100 ms is a whole number of bins) that divides the
    // rate (so every bin holds the same number of samples).
    const auto integerRate = (std::int64_t) sampleRate;
    // Returns 0 when no multiple of 10 up to half the rate divides it. At 11025 Hz, which is odd,
    // every candidate fails. At 44100 Hz a request of 40 becomes 50, because 44100 % 40 = 20.
    const auto binRate = [integerRate, sampleRate] (int requested) -> std::int64_t
    {
        // Rounds the request up to a multiple of 10: 25 becomes 30, 20 stays 20, and anything
        // below 10 becomes 10.
        std::int64_t rate = requested < 10 ? 10 : ((std::int64_t) requested - 1) / 10 * 10 + 10;

        while (rate != 0 && integerRate % rate != 0)
        {
            rate += 10;

            if ((double) rate > sampleRate / 2.0)
                return 0;
        }

        return rate;
    };

    std::int64_t rate = binRate (expectedRequestRate);

    // With no dividing multiple, the rate falls back to 10 bins a second.
    if (rate == 0)
        rate = 10;

    // The maximum momentary loudness looks at windows at most 10 ms apart; at a rate that no
    // multiple of 100 bins divides, 400 ms is taken as forty bins of the nearest whole length.
    if (const auto fineRate = binRate (100); fineRate != 0)
    {
        // At 44100 Hz the fine rate is 100, giving 40 fine bins of 441 samples; at 48000 Hz it
        // gives 40 bins of 480.
        numberOfFineBins = (int) (4 * fineRate / 10);
        samplesPerFineBin = std::max (1, (int) (integerRate / fineRate));
    }
    else
    {
        numberOfFineBins = 40;
        samplesPerFineBin = std::max (1, (int) std::floor (sampleRate / 100.0));
    }

    const int binsPerSecond = (int) rate;
    // At 48 kHz with 20 requests a second, this makes 60 bins of 2400 samples (3 s), 2 bins per
    // 100 ms, and 8 bins or 19200 samples per 400 ms.
    numberOfBins = 3 * binsPerSecond;
    samplesPerBin = std::max (1, (int) (sampleRate / binsPerSecond));
    samplesInAllBins = numberOfBins * samplesPerBin;
    numberOfBinsToCover100ms = binsPerSecond / 10;
    numberOfBinsToCover400ms = 4 * binsPerSecond / 10;
    numberOfSamplesIn400ms = numberOfBinsToCover400ms * samplesPerBin;

    currentBin = 0;
    numberOfSamplesInTheCurrentBin = 0;
    // The counter starts at 1, so a gate evaluation falls on every numberOfBinsToCover100ms-th
    // completed bin.
    numberOfBinsSinceLastGateEvaluation = 1;

    bins.assign ((size_t) numberOfChannels * (size_t) numberOfBins, 0.0);
    fineBins.assign ((size_t) numberOfChannels * (size_t) numberOfFineBins, 0.0);
    averageOfTheLast3s.assign ((size_t) numberOfChannels, 0.0);
    averageOfTheLast400ms.assign ((size_t) numberOfChannels, 0.0);

    // BS.1770 weights the surround pair (channels 3 and 4) by +1.5 dB.
    channelWeighting.assign ((size_t) numberOfChannels, 1.0);
    for (int ch = 3; ch <= 4 && ch < numberOfChannels; ++ch)
        channelWeighting[(size_t) ch] = 1.41;

    momentaryLoudnessForIndividualChannels.assign ((size_t) numberOfChannels, minimalReturnValue);

    integratedGating.allocate();
    loudnessRangeGating.allocate();

    energyOfHistogramKey.resize ((size_t) (GatedHistogram::highestKey - GatedHistogram::lowestKey + 1));
    // Inverts toLoudness for each key's loudness. Key -230 (-23.0 LUFS) maps to 10^(-2.2309),
    // about 0.00588.
    for (int key = GatedHistogram::lowestKey; key <= GatedHistogram::highestKey; ++key)
        energyOfHistogramKey[(size_t) (key - GatedHistogram::lowestKey)] = std::pow (10.0, (key * 0.1 + 0.691) * 0.1);

    // Starts the measurement from zeroed rings and readings at -300.
    reset();
}

void Ebu128LoudnessMeter::reset() noexcept
{
    std::fill (bins.begin(), bins.end(), 0.0);
    std::fill (fineBins.begin(), fineBins.end(), 0.0);
    std::fill (averageOfTheLast3s.begin(), averageOfTheLast3s.end(), 0.0);
    std::fill (averageOfTheLast400ms.begin(), averageOfTheLast400ms.end(), 0.0);
    std::fill (momentaryLoudnessForIndividualChannels.begin(), momentaryLoudnessForIndividualChannels.end(), minimalReturnValue);

    // The bin ring's position and partial count stay where they are; only contents and readings
    // are cleared. Setting measurementDuration to 0 keeps gating blocks out until 400 ms and 3 s
    // of new audio have passed.
    numberOfBinsSinceLastGateEvaluation = 1;
    measurementDuration = 0;
    currentFineBin = 0;
    numberOfSamplesInTheCurrentFineBin = 0;

    integratedGating.clear();
    loudnessRangeGating.clear();

    integratedLoudness = minimalReturnValue;
    shortTermLoudness = maximumShortTermLoudness = minimalReturnValue;
    momentaryLoudness = maximumMomentaryLoudness = minimalReturnValue;
    loudnessRangeStart = loudnessRangeEnd = minimalReturnValue;
}

int Ebu128LoudnessMeter::round (double d) noexcept
{
    // The cast truncates toward zero, so adding ±0.5 first rounds half away from it: 2.5 gives 3,
    // -2.5 gives -3, and -2.4 gives -2.
    return (int) (d > 0.0 ? d + 0.5 : d - 0.5);
}

float Ebu128LoudnessMeter::toLoudness (double weightedMeanSquare) noexcept
{
    // Zero, negative and NaN all read as -300. A mean square of 1e-31 gives -310.7, which is
    // raised to -300.
    if (! (weightedMeanSquare > 0.0))
        return minimalReturnValue;

    return std::max (minimalReturnValue, (float) (10.0 * std::log10 (weightedMeanSquare) - 0.691));
}

double Ebu128LoudnessMeter::weightedSum (const std::vector<double>& averages) const noexcept
{
    double sum = 0.0;

    // averages and channelWeighting both hold numberOfChannels entries, as prepareToPlay sizes
    // them.
    for (size_t ch = 0; ch < averages.size(); ++ch)
        sum += channelWeighting[ch] * averages[ch];

    return sum;
}

const std::vector<float>& Ebu128LoudnessMeter::getMomentaryLoudnessForIndividualChannels() noexcept
{
    // Recomputed on each call from the 400 ms averages of the last completed bin; a channel with
    // no energy reads -300.
    for (size_t ch = 0; ch < momentaryLoudnessForIndividualChannels.size(); ++ch)
        momentaryLoudnessForIndividualChannels[ch] = toLoudness (averageOfTheLast400ms[ch]);

    return momentaryLoudnessForIndividualChannels;
}

//==============================================================================
void Ebu128LoudnessMeter::processBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numInputChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // Only computed while the freeze is on. The magnitude spans every channel of the block, and
    // every gate evaluation inside this call uses the result.
    currentBlockIsSilent = freezeLoudnessRangeOnSilence
                        && (buffer.hasBeenCleared() || numInputChannels == 0
                            || buffer.getMagnitude (0, numSamples) < 1.0e-12f);

    const int channelsToMeasure = std::min (numInputChannels, numberOfChannels);
    const int pieceCapacity = measurementBuffer.getNumSamples();
    float* const* squares = measurementBuffer.getArrayOfWritePointers();

    // The input is const, so it is measured on a copy in pieces no longer than the scratch buffer:
    // a block of 1200 with a capacity of 512 runs as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += pieceCapacity)
    {
        const int n = std::min (pieceCapacity, numSamples - start);

        for (int ch = 0; ch < channelsToMeasure; ++ch)
        {
            // A buffer flagged as cleared gives zeros without its data being read.
            if (buffer.hasBeenCleared())
                juce::FloatVectorOperations::clear (squares[ch], n);
            else
                juce::FloatVectorOperations::copy (squares[ch], buffer.getReadPointer (ch, start), n);
        }

        // Both filters keep their state across pieces and blocks, so splitting a block does not
        // change the result. The samples are squared only after both have run.
        preFilter.process (squares, channelsToMeasure, n);
        lowFrequencyFilter.process (squares, channelsToMeasure, n);

        for (int ch = 0; ch < channelsToMeasure; ++ch)
            juce::FloatVectorOperations::multiply (squares[ch], squares[ch], n);

        // The squares always start at sample 0 of the scratch buffer.
        addSquares (channelsToMeasure, 0, n);
    }
}

void Ebu128LoudnessMeter::addSquares (int numChannelsToAdd, int startSample, int numSamples) noexcept
{
    int position = startSample;
    const int end = startSample + numSamples;

    while (position < end)
    {
        // A piece stops at the nearest bin boundary, fine-bin boundary or the end. At 48 kHz, bins
        // of 2400 and fine bins of 480 make every fifth fine completion coincide with a bin
        // completion, and the fine bin is completed first.
        const int piece = std::min ({ samplesPerBin - numberOfSamplesInTheCurrentBin,
                                      samplesPerFineBin - numberOfSamplesInTheCurrentFineBin, end - position });

        for (int ch = 0; ch < numChannelsToAdd; ++ch)
        {
            const float* squares = measurementBuffer.getReadPointer (ch, position);
            double sum = 0.0;

            for (int i = 0; i < piece; ++i)
                sum += (double) squares[i];

            bins[(size_t) ch * (size_t) numberOfBins + (size_t) currentBin] += sum;
            fineBins[(size_t) ch * (size_t) numberOfFineBins + (size_t) currentFineBin] += sum;
        }

        position += piece;
        numberOfSamplesInTheCurrentBin += piece;
        numberOfSamplesInTheCurrentFineBin += piece;

        if (numberOfSamplesInTheCurrentFineBin == samplesPerFineBin)
            completeFineBin();

        if (numberOfSamplesInTheCurrentBin < samplesPerBin)
            continue;

        completeBin();

        // The slot moved into held the oldest bin. Zeroing it keeps the ring's sum to the last
        // numberOfBins bins.
        currentBin = (currentBin + 1) % numberOfBins;
        numberOfSamplesInTheCurrentBin = 0;

        // Every prepared channel moves on, so one missing from a block reads as silent.
        for (int ch = 0; ch < numberOfChannels; ++ch)
            bins[(size_t) ch * (size_t) numberOfBins + (size_t) currentBin] = 0.0;
    }
}

void Ebu128LoudnessMeter::completeFineBin() noexcept
{
    double weighted = 0.0;
    // 40 × 441 = 17640 samples, which is 400 ms at 44.1 kHz. The sum includes the bin just
    // completed, and before 400 ms have passed the zeroed slots count as silence.
    const double samplesIn400ms = (double) numberOfFineBins * (double) samplesPerFineBin;

    for (int ch = 0; ch < numberOfChannels; ++ch)
    {
        const double* ring = fineBins.data() + (size_t) ch * (size_t) numberOfFineBins;
        double sum = 0.0;

        for (int b = 0; b < numberOfFineBins; ++b)
            sum += ring[b];

        weighted += channelWeighting[(size_t) ch] * sum / samplesIn400ms;
    }

    maximumMomentaryLoudness = std::max (maximumMomentaryLoudness, toLoudness (weighted));

    // Advances to the oldest fine bin and clears it, as addSquares does for the main ring.
    currentFineBin = (currentFineBin + 1) % numberOfFineBins;
    numberOfSamplesInTheCurrentFineBin = 0;

    for (int ch = 0; ch < numberOfChannels; ++ch)
        fineBins[(size_t) ch * (size_t) numberOfFineBins + (size_t) currentFineBin] = 0.0;
}

void Ebu128LoudnessMeter::completeBin() noexcept
{
    for (int ch = 0; ch < numberOfChannels; ++ch)
    {
        const double* ring = bins.data() + (size_t) ch * (size_t) numberOfBins;

        double sumOfAllBins = 0.0;
        for (int b = 0; b < numberOfBins; ++b)
            sumOfAllBins += ring[b];

        double sumOf400ms = 0.0;
        // Walks back from the bin just filled with wrap-around. With 60 bins, currentBin 3 and 8
        // bins, it reads bins 3, 2, 1, 0, 59, 58, 57 and 56.
        for (int b = 0, index = currentBin; b < numberOfBinsToCover400ms; ++b)
        {
            sumOf400ms += ring[index];
            index = (index == 0 ? numberOfBins : index) - 1;
        }

        averageOfTheLast3s[(size_t) ch] = sumOfAllBins / samplesInAllBins;
        averageOfTheLast400ms[(size_t) ch] = sumOf400ms / numberOfSamplesIn400ms;
    }

    // Both windows are read only once every channel is up to date, so a maximum is always a
    // loudness the signal really had.
    shortTermLoudness = toLoudness (weightedSum (averageOfTheLast3s));
    maximumShortTermLoudness = std::max (maximumShortTermLoudness, shortTermLoudness);
    momentaryLoudness = toLoudness (weightedSum (averageOfTheLast400ms));
    maximumMomentaryLoudness = std::max (maximumMomentaryLoudness, momentaryLoudness);

    if (numberOfBinsSinceLastGateEvaluation == numberOfBinsToCover100ms)
    {
        // Each evaluation adds 100 ms. With 2 bins per 100 ms, this happens on every second
        // completed bin.
        ++measurementDuration;
        numberOfBinsSinceLastGateEvaluation = 1;
        updateIntegratedLoudness();
        updateLoudnessRange (currentBlockIsSilent);
    }
    else
    {
        ++numberOfBinsSinceLastGateEvaluation;
    }
}

void Ebu128LoudnessMeter::updateIntegratedLoudness() noexcept
{
    const double energy = weightedSum (averageOfTheLast400ms);
    // An energy of 0 gives -infinity, which the isfinite test below leaves out of the histogram.
    const double loudness = 10.0 * std::log10 (energy) - 0.691;

    // A gating block counts once it lies wholly inside the measurement: earlier windows still
    // hold the silence from before the reset.
    const bool blockIsComplete = measurementDuration * numberOfBinsToCover100ms >= numberOfBinsToCover400ms;

    // The block is complete from the fourth evaluation on, once measurementDuration reaches 4 (400
    // ms).
    if (blockIsComplete && std::isfinite (loudness))
        integratedGating.add (energy, loudness);

    int firstKey = 0, lastKey = 0;

    if (! integratedGating.getGatedKeys (firstKey, lastKey))
        return;

    double energySum = 0.0;
    double countSum = 0.0;

    // Averages the keys' representative energies rather than the raw block energies, so the result
    // moves in 0.1 LU steps.
    for (int key = firstKey; key <= lastKey; ++key)
    {
        const int count = integratedGating.countAt (key);
        energySum += count * energyOfHistogramKey[(size_t) (key - GatedHistogram::lowestKey)];
        countSum += count;
    }

    // An empty range gives -300.
    integratedLoudness = countSum < 1.0 ? minimalReturnValue
                                        : (float) (10.0 * std::log10 (energySum / countSum) - 0.691);
}

void Ebu128LoudnessMeter::updateLoudnessRange (bool blockIsSilent) noexcept
{
    const double energy = weightedSum (averageOfTheLast3s);
    const double loudness = 10.0 * std::log10 (energy) - 0.691;

    // Short-term values before the first full 3 s would widen the range by the fade-in from
    // the silence before the reset.
    const bool windowIsComplete = measurementDuration * numberOfBinsToCover100ms >= numberOfBins;

    // Counts short-term values only from the thirtieth evaluation (3 s) on, since numberOfBins is
    // 30 steps of numberOfBinsToCover100ms.
    if (windowIsComplete && std::isfinite (loudness))
        loudnessRangeGating.add (energy, loudness);

    int firstKey = 0, largestKey = 0;

    if (! loudnessRangeGating.getGatedKeys (firstKey, largestKey))
        return;

    const auto& histogram = loudnessRangeGating;

    long long total = 0;
    for (int key = firstKey; key <= largestKey; ++key)
        total += histogram.countAt (key);

    // The 10th and 95th percentiles of the gated short-term values.
    int lowerKey = firstKey;
    // For 100 gated values, the lower key is where the count from the bottom reaches 10 and the
    // upper key where the count from the top reaches 5.
    long long running = histogram.countAt (lowerKey);
    while ((double) total * 0.1 > (double) running && lowerKey < largestKey)
        running += histogram.countAt (++lowerKey);

    int upperKey = largestKey;
    running = histogram.countAt (upperKey);
    while ((double) running < (double) total * 0.05 && upperKey > firstKey)
        running += histogram.countAt (--upperKey);

    // The histogram took this block above; only the published bounds are held.
    if (freezeLoudnessRangeOnSilence && blockIsSilent)
        return;

    // Keys go back to LUFS in tenths, so key -230 reads -23.0.
    loudnessRangeStart = (float) (lowerKey * 0.1);
    loudnessRangeEnd = (float) (upperKey * 0.1);
}
