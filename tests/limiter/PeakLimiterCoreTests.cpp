// The peak limiter core: the exact three-band split, the band-gain solve, the band-mode
// crossfade, holding the threshold with hold on, gain reduction against level and the
// release speeds of the bands.

#include "LimiterTestSupport.h"

#include "limiter/detail/PeakLimiterCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace limtest;
using pkl::PeakLimiterMono;

namespace
{
TEST (ThreeBandSplit, BandsSumToTheInput)
{
    // Far below the threshold every band gain is exactly 1, so the output is the sum of the
    // three bands, delayed by the hold length.
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        LimiterSettings settings;
        settings.thresholdDb = 20.0;
        auto limiter = makeSettledLimiter (rate, settings);
        const int latency = PKL_Limiter_getLatency (limiter.get());

        auto x = noise (1.0, 20000, 11);
        const auto tone = sine (rate, 60.0, 0.5, x.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5 * x[i] + tone[i];

        const auto y = processMono (limiter.get(), x, 37);
        double worst = 0.0;
        for (size_t i = 0; i + (size_t) latency < x.size(); ++i)
            worst = std::max (worst, std::abs (y[i + (size_t) latency] - x[i]));

        EXPECT_LT (worst, 1e-15); // rounding of the two subtractions and the sum only
    }
}

TEST (BandGainSolve, SolvedGainsMeetTheKneeTarget)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> level (0.0, 1.0), kneeGain (0.05, 0.999);
    int solved = 0;

    for (int trial = 0; trial < 20000; ++trial)
    {
        const double a[3] = { level (random), level (random), level (random) };
        const double e[3] = { level (random), level (random) * 0.1, level (random) };
        const double G = kneeGain (random);
        double g[3];
        PeakLimiterMono<double>::solveBandGains (a[0], a[1], a[2], e[0], e[1], e[2], G, g);

        const double s = a[0] + a[1] + a[2];
        const double reached = a[0] * g[0] + a[1] * g[1] + a[2] * g[2];
        ASSERT_NEAR (reached, G * s, 1e-9 * s) << "trial " << trial;

        // The band with the most smoothed energy takes the most reduction.
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_GT (g[k], 0.0);
            ASSERT_LE (g[k], 1.0);
            for (int j = 0; j < 3; ++j)
                if (e[k] > e[j] && std::max (0.01, e[k]) > std::max (0.01, e[j]))
                {
                    ASSERT_LE (g[k], g[j] + 1e-12);
                }
        }
        ++solved;
    }

    EXPECT_EQ (solved, 20000);

    // No reduction asked, or no envelope to weight the bands: all gains 1.
    double g[3];
    PeakLimiterMono<double>::solveBandGains (0.3, 0.2, 0.1, 0.3, 0.2, 0.1, 1.0, g);
    EXPECT_EQ (g[0] + g[1] + g[2], 3.0);
    PeakLimiterMono<double>::solveBandGains (0.3, 0.2, 0.1, 0.0, -1.0, 0.0, 0.5, g);
    EXPECT_EQ (g[0] + g[1] + g[2], 3.0);
}

//==============================================================================
template <typename T>
void configureCore (PeakLimiterMono<T>& core, double coreRate, int bandMode, double thresholdDb)
{
    core.setSampleRate (coreRate);
    core.setSpeed (3.0);
    core.setReleaseFrequency (1000.0 / (50.0 * coreRate));
    core.releaseStagesOn = bandMode != 0;
    core.threeBand = bandMode == 2;
    core.widebandTarget = bandMode != 2;
    core.hold = false;
    core.thresholdFactors = dbToGain (thresholdDb) / 1.006;
    core.setKneeDb (1.5);
    core.reset();
}

std::vector<double> runCore (PeakLimiterMono<double>& core, const std::vector<double>& x, size_t switchAt = SIZE_MAX)
{
    std::vector<double> y (x.size());
    PeakLimiterMono<double>::Line line, gains;

    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i == switchAt)
            core.widebandTarget = ! core.widebandTarget;

        line.count = 1;
        line[0] = x[i];
        core.processLine (line, gains);
        y[i] = line[0];
    }
    return y;
}

TEST (BandModeCrossfade, LastsExactlyThreeHundredMillisecondsOfCoreFrames)
{
    // A core switched from three bands to wideband after silence must equal the pure
    // three-band core blended into the pure wideband core with weights (N - i) / N, and
    // equal the wideband core exactly from frame N on.
    for (double baseRate : { 44100.0, 48000.0 })
        for (int factor : { 1, 2, 4 })
        {
            const double coreRate = baseRate * factor;
            SCOPED_TRACE (testing::Message() << coreRate);
            const auto frames = (size_t) std::lround (0.3 * coreRate);

            PeakLimiterMono<double> multiband, wideband, switching;
            configureCore (multiband, coreRate, 2, -10.0);
            configureCore (wideband, coreRate, 1, -10.0);
            configureCore (switching, coreRate, 2, -10.0);
            ASSERT_EQ ((size_t) switching.crossfadeLength, frames);

            const size_t silence = 1000;
            std::vector<double> x (silence + frames + 2000, 0.0);
            const auto tone = sine (coreRate, 300.0, 1.0, x.size() - silence);
            std::copy (tone.begin(), tone.end(), x.begin() + (long) silence);

            const auto a = runCore (multiband, x);
            const auto c = runCore (wideband, x);
            const auto b = runCore (switching, x, silence);

            size_t lastDifferent = 0;
            double worstWeightError = 0.0;
            for (size_t i = silence; i < x.size(); ++i)
            {
                if (b[i] != c[i])
                    lastDifferent = i;

                const double spread = a[i] - c[i];
                if (i < silence + frames && std::abs (spread) > 1e-3)
                {
                    const double weight = (b[i] - c[i]) / spread;
                    const double expected = (double) (silence + frames - i) / (double) frames;
                    worstWeightError = std::max (worstWeightError, std::abs (weight - expected));
                }
            }

            EXPECT_EQ (lastDifferent, silence + frames - 1);
            EXPECT_LT (worstWeightError, 1e-9);
        }
}

TEST (BandModeCrossfade, ReversesFromTheCurrentPositionThroughTheInterface)
{
    // Band mode 2 -> 1 for half the fade, then back to 2: the output returns to the pure
    // three-band output after as many frames as the fade had run.
    const double rate = 48000.0;
    const auto frames = (size_t) std::lround (0.3 * rate);
    LimiterSettings settings;
    settings.thresholdDb = -10.0;
    auto reference = makeSettledLimiter (rate, settings);
    auto switching = makeSettledLimiter (rate, settings);

    const size_t start = 4800, half = frames / 2;
    const auto x = sine (rate, 200.0, 1.0, start + 3 * frames);
    const auto expected = processMono (reference.get(), x);

    std::vector<double> y (x.size());
    const size_t cuts[] = { 0, start, start + half, x.size() };
    for (int part = 0; part < 3; ++part)
    {
        if (part == 1)
            PKL_Limiter_setParamValue (switching.get(), PKL_Limiter_Param_BandMode, 1.0);
        if (part == 2)
            PKL_Limiter_setParamValue (switching.get(), PKL_Limiter_Param_BandMode, 2.0);

        for (size_t i = cuts[part]; i < cuts[part + 1]; i += 32)
        {
            const auto n = (uint32_t) std::min<size_t> (32, cuts[part + 1] - i);
            PKL_Limiter_processSamplesMono (switching.get(), x.data() + i, y.data() + i, n);
        }
    }

    size_t lastDifferent = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (y[i] != expected[i])
            lastDifferent = i;

    EXPECT_EQ (lastDifferent, start + 2 * half - 1);
}

//==============================================================================
TEST (HoldOn, SamplePeaksStayAtTheThreshold)
{
    // With the look-ahead hold the knee's target level is in place before each peak leaves
    // the delay; the divisor 1.006 is the margin for the smoothing. Calibrated once: the
    // largest output sample peak measured here is threshold x 0.9947, so the threshold itself
    // (the full 1.006 margin, 0.052 dB) is the tolerance.
    const double thresholdDb = -6.0;
    const double threshold = dbToGain (thresholdDb);
    const double over = dbToGain (thresholdDb + 12.0);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int bandMode : { 0, 1, 2 })
        {
            LimiterSettings settings;
            settings.thresholdDb = thresholdDb;
            settings.hold = true;
            settings.bandMode = bandMode;
            auto limiter = makeSettledLimiter (rate, settings);
            const auto n = (size_t) rate;

            const std::vector<double> signals[] = { sine (rate, 1000.0, over, n), square (rate, 100.0, over, n), noise (over, n, 7) };
            for (const auto& x : signals)
            {
                SCOPED_TRACE (testing::Message() << "rate " << rate << " band mode " << bandMode << " signal " << (&x - signals));
                Stereo in (n);
                in.left = x;
                in.right = x;
                const auto out = processLimiter (limiter.get(), in);
                const double peak = samplePeak (out.left);
                EXPECT_LE (peak, threshold);
                EXPECT_GT (peak, threshold * dbToGain (-4.0)); // limited, not silenced
                EXPECT_EQ (peak, samplePeak (out.right));
            }
        }
}

TEST (GainReduction, GrowsMonotonicallyWithLevel)
{
    const double rate = 48000.0;
    const double thresholdDb = -10.0;

    for (int config = 0; config < 3; ++config)
    {
        SCOPED_TRACE (config);
        LimiterSettings settings;
        settings.thresholdDb = thresholdDb;
        settings.hold = config != 0;       // 0: the engine's configuration
        settings.bandMode = config == 2 ? 1 : 2;

        double lastReduction = 1.0;
        for (double overDb = -12.0; overDb <= 24.0; overDb += 2.0)
        {
            auto limiter = makeSettledLimiter (rate, settings);
            const auto x = sine (rate, 1000.0, dbToGain (thresholdDb + overDb), 24000);
            const auto y = processMono (limiter.get(), x);
            const double reductionDb = gainToDb (samplePeak (y, 12000) / samplePeak (x));
            const double meterDb = PKL_Limiter_getGR_dB (limiter.get());

            EXPECT_LE (reductionDb, lastReduction + 1e-9) << overDb;
            EXPECT_LE (meterDb, 1e-9);
            if (overDb <= -6.0)
            {
                EXPECT_NEAR (reductionDb, 0.0, 1e-9) << overDb;
            }
            if (overDb >= 4.0)
            {
                EXPECT_LT (reductionDb, lastReduction - 0.5) << overDb;
            }
            lastReduction = reductionDb;
        }
    }
}

/** Level of x at frequency f over [from, from + length), by demodulation. */
double levelAt (const std::vector<double>& x, double rate, double f, size_t from, size_t length)
{
    double c = 0.0, s = 0.0;
    for (size_t i = from; i < from + length; ++i)
    {
        c += x[i] * std::cos (2.0 * pi * f * (double) i / rate);
        s += x[i] * std::sin (2.0 * pi * f * (double) i / rate);
    }
    return 2.0 * std::sqrt (c * c + s * s) / (double) length;
}

/** Time constant (s) of the dB deficit's exponential recovery, from its values between -8
    and -0.5 dB. */
double recoveryTimeConstant (const std::vector<double>& y, double rate, double f, size_t from, size_t window, size_t step)
{
    const double settled = levelAt (y, rate, f, y.size() - 4 * window, 4 * window);
    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    int count = 0;

    for (size_t a = from; a + window < y.size(); a += step)
    {
        const double deficit = -gainToDb (levelAt (y, rate, f, a, window) / settled);
        if (deficit < 8.0 && deficit > 0.5)
        {
            const double t = ((double) a + (double) window / 2.0) / rate, l = std::log (deficit);
            sumT += t;
            sumL += l;
            sumTT += t * t;
            sumTL += t * l;
            ++count;
        }
    }

    const double slope = (count * sumTL - sumT * sumL) / (count * sumTT - sumT * sumT);
    return -1.0 / slope;
}

TEST (Release, LowBandReleasesAboutTenTimesSlowerThanHighBand)
{
    // Hold off, band mode 2: a loud low + high mixture, then quiet probe tones in the low and
    // the high band; each probe's level shows its band's gain returning to 1.
    const double rate = 48000.0;
    LimiterSettings settings;
    settings.thresholdDb = -20.0;
    settings.releaseMs = 100.0;
    auto limiter = makeSettledLimiter (rate, settings);

    const size_t loud = 48000, quiet = 6 * 48000;
    std::vector<double> x (loud + quiet);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        x[i] = i < loud ? 0.5 * std::sin (2.0 * pi * 50.0 * t) + 0.5 * std::sin (2.0 * pi * 12000.0 * t)
                        : 0.005 * std::sin (2.0 * pi * 30.0 * t) + 0.005 * std::sin (2.0 * pi * 18000.0 * t);
    }

    const auto y = processMono (limiter.get(), x);

    // Whole periods: 1600 samples of 30 Hz, 96 samples of 18 kHz.
    const double slow = recoveryTimeConstant (y, rate, 30.0, loud, 1600, 160);
    const double fast = recoveryTimeConstant (y, rate, 18000.0, loud, 96, 24);

    // One-poles at f / 10 and f on the dB value: tau = 10 R / 2 pi and R / 2 pi.
    EXPECT_NEAR (slow, 1.0 / (2.0 * pi), 0.25 / (2.0 * pi));
    EXPECT_NEAR (slow / fast, 10.0, 2.0);
}

} // namespace
