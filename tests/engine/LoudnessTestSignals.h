/*
 * Builds sine-tone test programmes for the loudness meter. A list of segments gives each stretch a
 * length and a peak level per channel. ToneProgramme turns those into sample-accurate start points
 * and linear gains, and can render any window of the programme from its absolute sample index.
 * play walks the whole programme through the meter block by block.
 */
#pragma once

#include "engine/Ebu128LoudnessMeter.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace loudness_test
{
// Negative infinity dB, which pow(10, dB / 20) turns into an amplitude of exactly zero.
constexpr double silent = -std::numeric_limits<double>::infinity();

/** A stretch of sine tone at a peak level (dBFS) per channel; `silent` leaves a channel empty. */
struct Segment
{
    double seconds;
    std::vector<double> dBFS;
};

inline std::vector<Segment> repeat (const std::vector<Segment>& pattern, int times)
{
    std::vector<Segment> result;
    for (int i = 0; i < times; ++i)
        result.insert (result.end(), pattern.begin(), pattern.end());
    return result;
}

/** Renders segments of a phase-continuous sine, each starting on a whole sample. */
class ToneProgramme
{
public:
    ToneProgramme (std::vector<Segment> segmentsToPlay, double sampleRateToUse, double frequencyHz)
        : segments (std::move (segmentsToPlay)), sampleRate (sampleRateToUse), frequency (frequencyHz)
    {
        long long start = 0;
        for (const auto& segment : segments)
        {
            starts.push_back (start);
            // Each segment's length is rounded to whole samples on its own, so every start lies on
            // a sample; e.g. 0.0001 s at 44100 Hz rounds 4.41 down to 4 samples.
            start += (long long) std::llround (segment.seconds * sampleRate);

            std::vector<double> gains;
            for (double dB : segment.dBFS)
                gains.push_back (std::pow (10.0, dB / 20.0));
            amplitudes.push_back (std::move (gains));
        }
        totalSamples = start;
    }

    long long getTotalSamples() const { return totalSamples; }

    void render (juce::AudioBuffer<float>& block, long long firstSample) const
    {
        // The search restarts at the first segment on every call and only moves forward, so
        // samples must be rendered in rising order; zero-length segments are stepped over because
        // their start equals the next one's.
        size_t segment = 0;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const long long n = firstSample + i;
            while (segment + 1 < segments.size() && n >= starts[segment + 1])
                ++segment;

            // The phase comes from the absolute sample index rather than a per-segment counter, so
            // the sine runs on without a jump across block and segment boundaries; only the
            // amplitude changes.
            const double phase = std::sin (juce::MathConstants<double>::twoPi * frequency * (double) n / sampleRate);
            const auto& gains = amplitudes[segment];
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.setSample (ch, i, ch < (int) gains.size() ? (float) (gains[(size_t) ch] * phase) : 0.0f);
        }
    }

private:
    std::vector<Segment> segments;
    std::vector<long long> starts;
    std::vector<std::vector<double>> amplitudes;
    double sampleRate, frequency;
    long long totalSamples = 0;
};

/** Feeds the whole programme to the meter in blocks of `blockSize`; after each block calls
    `afterBlock` with the seconds fed so far. */
inline void play (Ebu128LoudnessMeter& meter, const ToneProgramme& programme, double sampleRate,
                  int numChannels, int blockSize,
                  const std::function<void (double)>& afterBlock = {})
{
    // Allocated once at full size; setSize with avoidReallocating true shrinks it for a short
    // final block without a new allocation, and render overwrites every sample.
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (long long done = 0; done < programme.getTotalSamples();)
    {
        const int n = (int) std::min<long long> (blockSize, programme.getTotalSamples() - done);
        block.setSize (numChannels, n, false, false, true);
        programme.render (block, done);
        meter.processBlock (block);
        done += n;

        if (afterBlock)
            afterBlock ((double) done / sampleRate);
    }
}
} // namespace loudness_test
