// The tests' true-peak meter against exact references: the crests of sines of known phase up to
// 0.45 times the rate, and the band-limited waveform of full-band bursts summed sample by sample.

#include "LimiterTestSupport.h"
#include "TruePeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace limtest;

namespace
{
/** The band-limited waveform of `x` (silence around it) at time t, summed over every sample. */
double bandLimitedValue (const std::vector<double>& x, double t)
{
    double sum = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        if (x[n] == 0.0)
            continue;

        const double u = pi * (t - (double) n);
        sum += x[n] * (u == 0.0 ? 1.0 : std::sin (u) / u);
    }
    return sum;
}

/** The largest magnitude of that waveform over [from, to): a grid of 64 points per sample, then
    a golden-section search around the largest point. */
double bandLimitedPeak (const std::vector<double>& x, double from, double to)
{
    const double step = 1.0 / 64.0;
    double bestT = from, best = 0.0;
    for (double t = from; t < to; t += step)
        if (const double v = std::abs (bandLimitedValue (x, t)); v > best)
        {
            best = v;
            bestT = t;
        }

    const double ratio = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = bestT - step, b = bestT + step;
    for (int i = 0; i < 60; ++i)
    {
        const double c = b - ratio * (b - a), d = a + ratio * (b - a);
        if (std::abs (bandLimitedValue (x, c)) > std::abs (bandLimitedValue (x, d)))
            b = d;
        else
            a = c;
    }
    return std::max (best, std::abs (bandLimitedValue (x, 0.5 * (a + b))));
}

TEST (TruePeakMeter, ReadsTheCrestOfSinesUpToNearlyHalfTheRate)
{
    // Every stretch read is longer than a period, so it holds a crest: the reading is the
    // amplitude. The sines fade in and out over 4096 samples (a raised cosine) outside the
    // stretch read, so that no cut end spreads them beyond half the rate.
    const TruePeakMeter meter;
    std::mt19937 random (1);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * pi);
    double worst = 0.0;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<double> frequencies { rate / 4.0, 0.45 * rate, 0.4 * rate, 20000.0 };
        for (double f = 50.0; f < 0.45 * rate; f *= 1.13)
            frequencies.push_back (f);

        for (double f : frequencies)
            for (int k = 0; k < 4; ++k)
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << f << " Hz");
                const double amplitude = 0.8;
                auto x = sine (rate, f, amplitude, 16384, phase (random));
                for (size_t i = 0; i < 4096; ++i)
                {
                    const double fade = 0.5 - 0.5 * std::cos (pi * (double) i / 4096.0);
                    x[i] *= fade;
                    x[x.size() - 1 - i] *= fade;
                }

                const double errorDb = gainToDb (meter.measure (x, 4096, 12288) / amplitude);
                EXPECT_NEAR (errorDb, 0.0, 0.002);
                worst = std::max (worst, std::abs (errorDb));
            }
    }

    std::printf ("[ meter    ] sines up to 0.45 fs: largest error %.4f dB\n", worst);
}

TEST (TruePeakMeter, ReadsTheBandLimitedPeakOfFullBandBursts)
{
    // Short bursts of white noise and of samples of alternating sign (energy close to half the rate,
    // where peaks fall between samples) in silence: the waveform is exactly the sum of one sinc
    // per sample.
    const TruePeakMeter meter;
    std::mt19937 random (2);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    double worst = 0.0;

    for (int burst = 0; burst < 12; ++burst)
    {
        SCOPED_TRACE (burst);
        std::vector<double> x (8192, 0.0);
        const size_t start = 4000, length = 96;

        for (size_t i = 0; i < length; ++i)
            x[start + i] = burst % 2 == 0 ? uniform (random) : ((i & 1) ? -1.0 : 1.0) * (0.6 + 0.4 * uniform (random));

        const double reference = bandLimitedPeak (x, (double) start - 16.0, (double) (start + length) + 16.0);
        const double errorDb = gainToDb (meter.measure (x, 1000, 7000) / reference);
        EXPECT_NEAR (errorDb, 0.0, 0.002);
        EXPECT_GT (reference, samplePeak (x)); // the peak lies between samples
        worst = std::max (worst, std::abs (errorDb));
    }

    std::printf ("[ meter    ] full-band bursts: largest error %.4f dB\n", worst);
}

} // namespace
