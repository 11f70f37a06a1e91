// The output limiter: plain clipping, true-peak limiting measured by the exact reference meter,
// DC settling, the ceiling parameter, the crossfade between modes and the whole chain as the
// engine runs it (peak limiter, then output limiter).

#include "LimiterTestSupport.h"
#include "TruePeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

using namespace limtest;

namespace
{
struct TestSignal
{
    std::string name;
    std::vector<double> samples;
    double toleranceDb; ///< allowed true peak above the ceiling
};

/** Signals 20 dB over the ceiling (the fs/4 tones also at and just over it). Tolerances are
    what the band-limited reference reads, with a margin. Tones and impulses: at most +0.012 dB
    (a 100 Hz tone at 48 kHz), allowed 0.02. Naive (aliased) square waves: at most +0.043 dB,
    allowed 0.06. White noise: the clipper estimates each peak from four sub-samples per sample,
    which misses peaks near half the rate; over seeds 1 to 40 the output limiter alone reads up
    to +0.24 dB and the whole chain up to +0.34 dB at 44.1 and 48 kHz and +0.42 dB at 96 kHz,
    allowed 0.40 and 0.47. */
std::vector<TestSignal> ceilingSignals (double rate, double ceiling, size_t n)
{
    const double over = ceiling * dbToGain (20.0);
    const double noiseTolerance = rate < 80000.0 ? 0.40 : 0.47;
    std::vector<TestSignal> signals;

    for (double f : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 19000.0, 20000.0 })
        signals.push_back ({ "sine " + std::to_string ((int) f), sine (rate, f, over, n, 0.3), 0.02 });

    // fs/4 at 45 degrees: the samples sit 3 dB below the true peak.
    for (double levelDb : { 0.0, 3.0, 6.0, 20.0 })
        signals.push_back ({ "fs/4 45deg +" + std::to_string ((int) levelDb), sine (rate, rate / 4.0, ceiling * dbToGain (levelDb), n, pi / 4.0), 0.02 });

    for (double f : { 100.0, 1000.0, 3000.0 })
        signals.push_back ({ "square " + std::to_string ((int) f), square (rate, f, over, n), 0.06 });

    signals.push_back ({ "impulses", impulses (over, n, 1000), 0.02 });
    signals.push_back ({ "noise a", noise (over, n, 5), noiseTolerance });
    signals.push_back ({ "noise b", noise (over, n, 6), noiseTolerance });
    return signals;
}

/** The end of a finite output is cut off, and the band-limited waveform rings around the cut by
    up to the last sample over pi times the distance: 400 samples keep that under 0.007 dB. */
constexpr size_t edge = 400;

TEST (OutputLimiter, LatencyFollowsTheRate)
{
    const int expected[] = { 157, 164, 217, 220, 241, 246 };
    for (size_t i = 0; i < std::size (engineRates); ++i)
    {
        auto limiter = makeOutputLimiter (engineRates[i], -1.0, true);
        EXPECT_EQ (PKL_OutputLimiter_getLatency (limiter.get()), expected[i]) << engineRates[i];
    }
}

TEST (OutputLimiter, ClippingModeNeverExceedsTheCeilingAndPassesWhatIsBelow)
{
    for (double rate : { 44100.0, 96000.0 })
        for (double ceilingDb : { -1.0, -6.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << ceilingDb << " dB");
            const double ceiling = dbToGain (ceilingDb);
            const size_t n = 20000;

            for (const auto& signal : ceilingSignals (rate, ceiling, n))
            {
                auto limiter = makeOutputLimiter (rate, ceilingDb, false);
                const int latency = PKL_OutputLimiter_getLatency (limiter.get());
                Stereo in (n);
                in.left = signal.samples;
                for (size_t i = 0; i < n; ++i)
                    in.right[i] = 0.5 * ceiling * std::sin (0.01 * (double) i);

                const auto out = processOutputLimiter (limiter.get(), in);
                EXPECT_LE (samplePeak (out.left), ceiling) << signal.name;

                for (size_t i = 0; i + (size_t) latency < n; ++i)
                    ASSERT_EQ (out.right[i + (size_t) latency], in.right[i]) << signal.name;
            }
        }
}

TEST (OutputLimiter, TruePeakModeHoldsTheCeiling)
{
    const TruePeakMeter meter;

    // The clipper scales with its ceiling, so one ceiling shows them all.
    for (double rate : engineRates)
        for (double ceilingDb : { -1.0 })
        {
            const double ceiling = dbToGain (ceilingDb);
            const auto n = std::min<size_t> ((size_t) (0.25 * rate), 16384);

            for (const auto& signal : ceilingSignals (rate, ceiling, n))
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, ceiling " << ceilingDb << " dB, " << signal.name);
                auto limiter = makeOutputLimiter (rate, ceilingDb, true, true);
                Stereo in (n);
                in.left = signal.samples;
                in.right = signal.samples;
                const auto out = processOutputLimiter (limiter.get(), in);

                const double overDb = gainToDb (meter.measure (out.left, 0, n - edge) / ceiling);
                EXPECT_LE (overDb, signal.toleranceDb);
                EXPECT_GT (overDb, -3.0); // limited, not silenced
                EXPECT_EQ (out.left, out.right);
            }
        }
}

TEST (OutputLimiter, TruePeakModeHoldsTheCeilingOnFullBandNoise)
{
    // White noise spread evenly up to half the rate, 12 dB over a -0.2 dB ceiling: nearly
    // every sample is limited and many peaks lie between samples. The clipper estimates each
    // peak from four sub-samples per sample, which misses peaks near half the rate, so such noise
    // leaves the limiter a little over its ceiling. Over seeds 1 to 50 of each noise the
    // band-limited reference reads at most +0.31 dB at 44.1 and 48 kHz and +0.42 dB above
    // (uniform noise +0.26 and +0.31); allowed 0.05 dB more. A 997 Hz sine at the same level
    // must stay at the ceiling.
    const TruePeakMeter meter;
    const double ceilingDb = -0.2, ceiling = dbToGain (ceilingDb);

    for (double rate : engineRates)
    {
        const auto n = (size_t) (0.5 * rate);
        const double allowedDb = rate < 80000.0 ? 0.36 : 0.47;
        std::vector<std::pair<std::string, std::vector<double>>> signals;

        for (unsigned seed : { 1u, 2u })
        {
            std::mt19937 random (seed);
            std::uniform_real_distribution<double> uniform (-1.0, 1.0);
            std::vector<double> x (n);
            for (auto& v : x)
                v = ceiling * dbToGain (12.0) * uniform (random);
            signals.emplace_back ("uniform noise " + std::to_string (seed), std::move (x));
        }

        signals.emplace_back ("gaussian noise", noise (ceiling * dbToGain (12.0), n, 3));

        for (const auto& [name, x] : signals)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << name);
            auto limiter = makeOutputLimiter (rate, ceilingDb, true, true);
            Stereo in (n);
            in.left = x;
            in.right = x;
            const auto out = processOutputLimiter (limiter.get(), in);
            const double overDb = gainToDb (meter.measure (out.left, 0, n - edge) / ceiling);
            std::printf ("[ limiter  ] %6.0f Hz %-16s true peak %+.3f dB over the ceiling\n", rate, name.c_str(), overDb);
            EXPECT_LE (overDb, allowedDb);
            EXPECT_GT (overDb, -1.0);
        }

        SCOPED_TRACE (testing::Message() << rate << " Hz, 997 Hz");
        auto limiter = makeOutputLimiter (rate, ceilingDb, true, true);
        Stereo in (n);
        in.left = sine (rate, 997.0, ceiling * dbToGain (12.0), n, 0.3);
        in.right = in.left;
        const auto out = processOutputLimiter (limiter.get(), in);
        const double sineDb = gainToDb (meter.measure (out.left, n / 2, n - edge) / ceiling);
        EXPECT_LE (sineDb, 0.01);
        EXPECT_GT (sineDb, -0.05);
    }
}

TEST (OutputLimiter, DcAboveTheCeilingSettlesAtTheCeiling)
{
    for (double rate : { 44100.0, 48000.0, 192000.0 })
        for (double dc : { 2.0, -2.0, 1.2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, dc " << dc);
            const double ceiling = dbToGain (-1.0);
            auto limiter = makeOutputLimiter (rate, -1.0, true, true);
            Stereo in ((size_t) (0.1 * rate));
            std::fill (in.left.begin(), in.left.end(), dc);
            std::fill (in.right.begin(), in.right.end(), -dc);
            const auto out = processOutputLimiter (limiter.get(), in);

            EXPECT_NEAR (out.left.back(), std::copysign (ceiling, dc), ceiling * 0.001);
            EXPECT_NEAR (out.right.back(), -std::copysign (ceiling, dc), ceiling * 0.001);
        }
}

TEST (OutputLimiter, CeilingAndInputGainParameters)
{
    struct Case
    {
        double thresholdDb;
        double expectedCeiling;
    };

    // Clipping a constant of 2 shows the installed ceiling exactly.
    const Case cases[] = { { 0.0, std::exp (-0.01 * 0.1151292546497023) }, { -0.5, std::exp (-0.5 * 0.1151292546497023) }, { -6.0, std::exp (-6.0 * 0.1151292546497023) } };

    for (const auto& c : cases)
    {
        auto limiter = makeOutputLimiter (44100.0, c.thresholdDb, false);
        Stereo in (400);
        std::fill (in.left.begin(), in.left.end(), 2.0);
        const auto out = processOutputLimiter (limiter.get(), in);
        EXPECT_EQ (out.left.back(), c.expectedCeiling) << c.thresholdDb;
    }
    EXPECT_NEAR (std::exp (-0.01 * 0.1151292546497023), 0.998849, 1e-6);

    // Input gain scales before the clippers; unknown parameters are ignored.
    auto limiter = makeOutputLimiter (48000.0, -1.0, false);
    PKL_OutputLimiter_setParamValue (limiter.get(), PKL_OutputLimiter_Param_InputGain, -6.0);
    PKL_OutputLimiter_setParamValue (limiter.get(), (PKL_OutputLimiter_Param) 3, 100.0);
    const int latency = PKL_OutputLimiter_getLatency (limiter.get());
    std::vector<double> x (1000, 0.0), y (1000);
    x[10] = 0.5;
    PKL_OutputLimiter_processSamplesMono (limiter.get(), x.data(), y.data(), 1000);
    EXPECT_NEAR (y[(size_t) (10 + latency)], 0.5 * dbToGain (-6.0), 1e-12);
}

TEST (OutputLimiter, SwitchingToClippingCrossfadesOverOneHundredFiftyMilliseconds)
{
    // A clipper switched from true peak to clipping is exactly the blend of a true-peak and a
    // clipping clipper with weights (N - i) / N, and exactly the clipping one from N on.
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto frames = (size_t) std::lround (0.15 * rate);
        auto truePeak = makeOutputLimiter (rate, -1.0, true, true);
        auto clipping = makeOutputLimiter (rate, -1.0, false, true);
        auto switching = makeOutputLimiter (rate, -1.0, true, true);

        const size_t at = 4096;
        const auto x = sine (rate, 440.0, 2.0, at + frames + 2000);
        std::vector<double> a (x.size()), c (x.size()), b (x.size());
        PKL_OutputLimiter_processSamplesMono (truePeak.get(), x.data(), a.data(), (uint32_t) x.size());
        PKL_OutputLimiter_processSamplesMono (clipping.get(), x.data(), c.data(), (uint32_t) x.size());
        PKL_OutputLimiter_processSamplesMono (switching.get(), x.data(), b.data(), (uint32_t) at);
        PKL_OutputLimiter_setParamValue (switching.get(), PKL_OutputLimiter_Param_TruePeak, 0.0);
        PKL_OutputLimiter_processSamplesMono (switching.get(), x.data() + at, b.data() + at, (uint32_t) (x.size() - at));

        size_t lastDifferent = 0;
        double worst = 0.0;
        for (size_t i = at; i < x.size(); ++i)
        {
            if (b[i] != c[i])
                lastDifferent = i;
            if (i < at + frames && std::abs (a[i] - c[i]) > 1e-3)
            {
                const double weight = (b[i] - c[i]) / (a[i] - c[i]);
                worst = std::max (worst, std::abs (weight - (double) (at + frames - i) / (double) frames));
            }
        }

        EXPECT_EQ (lastDifferent, at + frames - 1);
        EXPECT_LT (worst, 1e-9);
    }
}

TEST (WholeChain, PeakLimiterThenOutputLimiterHoldsTheCeiling)
{
    // As the engine runs it: float entry points in place, blocks of 512, the peak limiter's
    // parameters set after its reset, the output limiter in true-peak mode with a -1 dB
    // ceiling. Both start with their mode crossfades (300 ms and 150 ms), so the ceiling is
    // measured from 300 ms on.
    const TruePeakMeter meter;
    const double ceilingDb = -1.0, ceiling = dbToGain (ceilingDb);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto n = (size_t) (0.6 * rate);
        const auto settled = (size_t) (0.3 * rate);

        for (const auto& signal : ceilingSignals (rate, ceiling, n))
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << signal.name);
            auto limiter = makeEngineLimiter (rate, { -3.0, 50.0 });
            auto output = makeOutputLimiter (rate, ceilingDb, true);

            std::vector<float> left (signal.samples.begin(), signal.samples.end()), right = left;
            for (size_t start = 0; start < n; start += 512)
            {
                const auto count = (uint32_t) std::min<size_t> (512, n - start);
                PKL_Limiter_processSamplesStereo_float (limiter.get(), left.data() + start, right.data() + start, left.data() + start, right.data() + start, count);
                PKL_OutputLimiter_processSamplesStereo_float (output.get(), left.data() + start, right.data() + start, left.data() + start, right.data() + start, count);
            }

            const std::vector<double> out (left.begin(), left.end());
            const double overDb = gainToDb (meter.measure (out, settled, n - edge) / ceiling);
            EXPECT_LE (overDb, signal.toleranceDb);
            EXPECT_GT (overDb, -6.0);
        }
    }
}

} // namespace
