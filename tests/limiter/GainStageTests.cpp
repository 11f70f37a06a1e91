// Gain stages of the limiter: knee and soft-minimum spot values, the release stage in dB and
// the hold stage's look-ahead and bypass.

#include "LimiterTestSupport.h"

#include "limiter/detail/PeakLimiterCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace pkl;

namespace
{
using limtest::pi;

double db (double k) { return 20.0 * std::log10 (k); }
double gain (double d) { return std::pow (10.0, d / 20.0); }

TEST (SoftKnee, SpotValuesAtItsLimits)
{
    SoftKnee soft, hard, wide;
    soft.set (1.0, gain (-1.5));
    hard.set (1.0, 1.0);
    wide.set (1.0, gain (-6.0));

    EXPECT_NEAR (soft.start, 0.8413951416451951, 1e-12);
    EXPECT_NEAR (soft.end, 1.1586048583548049, 1e-12);

    struct Case
    {
        const SoftKnee* knee;
        double level;
        double expectedGain; // negative: expected output level (gain x level) instead
    };

    const Case cases[] = {
        { &soft, 0.0, 1.0 },
        { &soft, 0.8, 1.0 },
        { &soft, 0.8413951416451950, 1.0 }, // just below the start
        { &soft, 1.0, 0.9819314 },          // u = 1: -0.158 dB
        { &soft, 1.1586048583548049, -1.0 },
        { &soft, 1.2, -1.0 },
        { &soft, 10.0, -1.0 },
        { &soft, -10.0, -1.0 }, // the curve depends only on |x|
        { &hard, 0.999, 1.0 },
        { &hard, 1.0, 1.0 },
        { &hard, 2.0, 0.5 },
        { &wide, 0.5, 1.0 },
        { &wide, 1.4988127663727279, -1.0 }, // the end of a 6 dB knee
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        const double g = c.knee->gainForLevel (c.level);

        if (c.expectedGain >= 0.0)
            EXPECT_NEAR (g, c.expectedGain, 1e-7);
        else
            EXPECT_NEAR (g * std::abs (c.level), -c.expectedGain, 1e-12);
    }

    // Through the knee the output level rises from the knee's start to the threshold; the
    // polynomial bulges above it by at most 0.49 % of the half-width (0.0067 dB for 1.5 dB),
    // which the limiter's 1.006 threshold margin absorbs.
    double highest = 0.0;
    for (double level = 0.8; level < 1.3; level += 1e-4)
    {
        const double out = soft.gainForLevel (level) * level;
        EXPECT_GE (out, std::min (level, soft.start) - 1e-15);
        highest = std::max (highest, out);
    }
    EXPECT_GT (highest, 1.0);
    EXPECT_LE (highest, 1.0 + 0.0049 * soft.halfWidth);
    EXPECT_LT (highest, 1.006);
}

TEST (SoftMinimum, SpotValues)
{
    PeakLimiterMono<double> core;
    const double k3 = gain (-3.0);

    struct Case
    {
        double a, b, expected;
    };

    const Case cases[] = {
        { 1.0, 1.0, 1.0 },
        { 1.0, 0.5, 0.5 },
        { 0.5, 1.0, 0.5 },
        { 0.8, 0.8, 0.76 },                      // v (v + 3) / 4, slightly below both
        { 0.95, 0.95, 0.95 * 3.95 / 4.0 },
        { 0.5, 0.5, 0.5 * (k3 + 3.0) / 4.0 },    // knee held at 10^(-3/20) below it
        { 0.5, 0.25, 0.25 },                     // far apart: the plain minimum
        { 0.25, 0.5, 0.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << ", " << c.b);
        double a[1] = { c.a }, b[1] = { c.b };
        core.soft_min (a, b, 1);
        EXPECT_NEAR (b[0], c.expected, 1e-12);
        EXPECT_LE (b[0], std::min (c.a, c.b) + 1e-15);
    }

    EXPECT_EQ (core.getKnee (1.2, 1.0), 1.0);
    EXPECT_NEAR (core.getKnee (0.8, 0.9), 0.8, 1e-12);
    EXPECT_NEAR (core.getKnee (0.1, 0.9), k3, 1e-12);
}

TEST (WeakLimiter, FollowsReductionAtOnceAndReleasesWithItsOnePole)
{
    const double rate = 48000.0;
    WeakLimiter<double> stage;
    stage.setPreFilter (500.0 / rate);
    stage.setRelease (1000.0 / (50.0 * rate)); // 50 ms
    stage.reset();

    std::vector<double> in (4800, -6.0), out (4800);
    stage.processGR (in.data(), out.data(), (int) in.size());
    EXPECT_NEAR (db (out.back()), -6.0, 1e-6);

    std::fill (in.begin(), in.end(), 0.0);
    stage.processGR (in.data(), out.data(), (int) in.size());

    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_GE (out[i], out[i - 1] - 1e-15);

    // The one-pole on dB: about -6 dB x exp(-t / tau), tau = 50 ms / (2 pi), plus the
    // pre-filter's short delay.
    const double tau = 0.050 / (2.0 * pi);
    const double at20ms = db (out[(size_t) (0.020 * rate)]);
    EXPECT_NEAR (at20ms, -6.0 * std::exp (-0.020 / tau), 0.25);
    EXPECT_GT (db (out.back()), -0.01);

    // Release 0 passes through: only the pre-filter's smoothing is left.
    WeakLimiter<double> passing;
    passing.setPreFilter (0.6);
    passing.setRelease (1000.0 / (0.0 * rate));
    passing.reset();
    double x[3] = { -6.0, 0.0, -3.0 }, y[3];
    passing.processGR (x, y, 3);
    EXPECT_NEAR (db (y[0]), -6.0, 1e-12);
    EXPECT_NEAR (db (y[1]), 0.0, 1e-12);
    EXPECT_NEAR (db (y[2]), -3.0, 1e-12);
}

TEST (HoldStage, LooksAheadAndHoldsADipForItsWindow)
{
    for (double speed : { 1.0, 3.0 })
        for (double rate : { 48000.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << "speed " << speed << " rate " << rate);
            PeakLimiterSimple<double> stage;
            stage.configure (speed, rate);
            stage.reset();

            const int hold = stage.holdLength;
            const int window = stage.detector.minimumWindow.getWindow();
            EXPECT_EQ (hold, (int) std::ceil (1.344e-4 * speed * rate));

            const int n = 2000, at = 100;
            std::vector<double> signal (n, 0.0), gains (n, 1.0);
            signal[at] = 1.0;
            gains[at] = 0.5;
            stage.holdGR (signal.data(), gains.data(), n);

            // The signal lags by the hold length, and the reduction is in place when it leaves.
            EXPECT_EQ (signal[(size_t) (at + hold)], 1.0);
            EXPECT_LE (gains[(size_t) (at + hold)], 0.5);

            int held = 0;
            for (double g : gains)
                if (g < 0.51)
                    ++held;
            EXPECT_GE (held, window);
            EXPECT_LE (held, window + hold);
            EXPECT_GT (gains.back(), 0.999);
        }
}

TEST (HoldStage, BypassDelaysSignalAndGainByTheHoldLength)
{
    PeakLimiterSimple<S_Sample> stage;
    stage.configure (3.0, 48000.0);
    stage.reset();
    const int hold = stage.holdLength;

    std::vector<S_Sample> signal (100), gains (100, S_Sample (1.0));
    for (int i = 0; i < 100; ++i)
    {
        signal[(size_t) i] = S_Sample (i + 1.0, -(i + 1.0));
        gains[(size_t) i] = S_Sample (0.5 + i / 1000.0, 0.25);
    }

    const auto signalIn = signal, gainsIn = gains;
    stage.bypassHoldGRpostprocess (signal.data(), gains.data(), 100);

    for (int i = 0; i < 100; ++i)
    {
        if (i < hold)
        {
            EXPECT_EQ (gains[(size_t) i].l, 1.0);
            EXPECT_EQ (signal[(size_t) i].l, 0.0);
        }
        else
        {
            EXPECT_EQ (gains[(size_t) i].l, gainsIn[(size_t) (i - hold)].l);
            EXPECT_EQ (gains[(size_t) i].r, gainsIn[(size_t) (i - hold)].r);
            EXPECT_EQ (signal[(size_t) i].r, signalIn[(size_t) (i - hold)].r);
        }
    }
}

} // namespace
