// Filters and delay lines of the limiter: prototype zeros, resampler delays and gain, the
// exchange delay line, the running minimum and the recursive designs.

#include "LimiterTestSupport.h"

#include "limiter/detail/vfilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace pkl;

namespace
{
using limtest::pi;

TEST (HalfBandPrototype, HasExactZerosUnitSumAndSymmetry)
{
    struct Case
    {
        // Length of the prototype before trimming.
        unsigned numTaps;
        double x;
        FirWindow::Type window;
        // Taps removed from each end of the generated filter.
        unsigned trim;
        // Distance from the centre between taps that must be exactly zero.
        int zeroSpacing;
    };

    // The two half-band prototypes of the resamplers and the quarter-band one of the clipper.
    const Case cases[] = { { 345, 4.0, FirWindow::cosine7, 0, 2 },
                           { 51, 4.0, FirWindow::cosine7, 0, 2 },
                           { 1025, 8.0, FirWindow::blackmanHarris4, 128, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numTaps);
        const auto h = generateHalfBandFilter (c.numTaps, c.x, c.window, c.trim);
        // Trimming removes trim taps from both ends: 1025 - 2 * 128 = 769.
        ASSERT_EQ (h.size(), c.numTaps - 2 * c.trim);

        // Lengths are odd, so this is the middle tap; 345 taps give 172.
        const int centre = (int) h.size() / 2;
        double sum = 0.0;

        for (int j = 0; j < (int) h.size(); ++j)
        {
            sum += h[(size_t) j];
            EXPECT_NEAR (h[(size_t) j], h[h.size() - 1 - (size_t) j], 1e-15);

            const int distance = std::abs (j - centre);
            // Taps at non-zero multiples of zeroSpacing must be exactly zero, and taps within 8 of
            // the centre otherwise non-zero, so an all-zero or overly sparse filter cannot pass.
            if (distance != 0 && distance % c.zeroSpacing == 0)
            {
                EXPECT_EQ (h[(size_t) j], 0.0) << "tap " << j;
            }
            else if (distance < 8)
            {
                EXPECT_NE (h[(size_t) j], 0.0) << "tap " << j;
            }
        }

        // Taps summing to one means unit gain at zero frequency.
        EXPECT_NEAR (sum, 1.0, 1e-12);
    }
}

TEST (HalfBandPrototype, SideBranchesHaveTheirTapCounts)
{
    // These counts and centre delays are the figures the chain delays below are built from.
    EXPECT_EQ ((FirFilterHalfBandBase<double>{ 345, 2.0 }.getSideTapCount()), 172);
    EXPECT_EQ ((FirFilterHalfBandBase<double>{ 51, 2.0 }.getSideTapCount()), 26);
    EXPECT_EQ (Downsampler2xBase<double> (345).getCentreDelay(), 85);
    EXPECT_EQ (Downsampler2xBase<double> (51).getCentreDelay(), 12);
}

/** Impulse response of a chain at the base rate: index of the largest output and its value. */
template <typename Chain>
std::vector<double> impulseResponse (Chain&& chain, int length, int lineSize)
{
    std::vector<double> in ((size_t) length, 0.0), out ((size_t) length, 0.0);
    // The impulse sits at index 10, so the delay of a chain is its peak index minus 10.
    in[10] = 1.0;

    // Feeding in chunks of lineSize crosses filter block boundaries at different points; the last
    // chunk may be shorter.
    for (int start = 0; start < length; start += lineSize)
        chain (in.data() + start, out.data() + start, std::min (lineSize, length - start));

    return out;
}

TEST (HalfBandResamplers, TwiceAndFourTimesChainsHaveTheirDelaysAndUnitGain)
{
    // 2x: interpolator 86 + decimator 85 base-rate samples. 4x: the same plus 13 + 12 twice-rate
    // samples and one twice-rate sample of pairing, 184 in all.
    for (int lineSize : { 32, 7, 1 })
    {
        SCOPED_TRACE (lineSize);
        FirFilterHalfBandBase<double> up2 (345, 2.0);
        Downsampler2xBase<double> down2 (345);
        const auto twice = impulseResponse (
            [&] (const double* in, double* out, int n)
            {
                // Holds the twice-rate samples of one chunk, two per input sample, for chunks of
                // up to 32.
                double buffer[64];
                up2.processSamples (in, buffer, (unsigned) n);
                down2.processSamples (buffer, out, (unsigned) n);
            },
            1024, lineSize);

        Upsampler4xBase<double> up4;
        Downsampler4xBase<double> down4;
        const auto fourTimes = impulseResponse (
            [&] (const double* in, double* out, int n)
            {
                // Four times the rate needs four samples per input sample: 4 * 32 = 128.
                double buffer[128];
                up4.processSamples (in, buffer, (unsigned) n);
                down4.processSamples (buffer, out, (unsigned) n);
            },
            1024, lineSize);

        // 171 is the interpolator's 86 plus the decimator's 85 samples; 184 is the four-times
        // figure given above.
        for (const auto& [response, delay] : { std::pair { twice, 171 }, std::pair { fourTimes, 184 } })
        {
            size_t peak = 0;
            double sum = 0.0;
            for (size_t i = 0; i < response.size(); ++i)
            {
                sum += response[i];
                if (std::abs (response[i]) > std::abs (response[peak]))
                    peak = i;
            }

            EXPECT_EQ ((int) peak - 10, delay);
            // The peak tolerance is loose, while the sum below must match to 1e-9.
            EXPECT_NEAR (response[peak], 1.0, 0.015);
            EXPECT_NEAR (sum, 1.0, 1e-9); // unit gain at zero frequency
        }
    }
}

TEST (HalfBandResamplers, StereoChannelsMatchTheOneChannelFilterBitForBit)
{
    // The mono and stereo filters share one design; the stereo right channel carries the negated
    // input, so any leak between channels or any difference in arithmetic breaks the exact
    // equality.
    FirFilterHalfBandBase<double> upMono (345, 2.0);
    FirFilterHalfBandBase<S_Sample> upStereo (345, 2.0);
    Downsampler4xBase<double> downMono;
    Downsampler4xBase<S_Sample> downStereo;
    std::vector<double> x (1000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.37 * (double) i) + 0.3 * std::cos (2.9 * (double) i);

    for (size_t start = 0; start + 20 <= x.size(); start += 20)
    {
        double monoOut[40];
        S_Sample stereoIn[20], stereoOut[40];
        for (int i = 0; i < 20; ++i)
            stereoIn[i] = S_Sample (x[start + (size_t) i], -x[start + (size_t) i]);

        // 20 input samples give 40 twice-rate samples.
        upMono.processSamples (x.data() + start, monoOut, 20);
        upStereo.processSamples (stereoIn, stereoOut, 20);

        for (int i = 0; i < 40; ++i)
        {
            ASSERT_EQ (monoOut[i], stereoOut[i].l);
            ASSERT_EQ (-monoOut[i], stereoOut[i].r);
        }

        double monoDown[5];
        S_Sample stereoDown[5];
        downMono.processSamples (monoOut, monoDown, 5);
        downStereo.processSamples (stereoOut, stereoDown, 5);
        // Only the left channel of the decimated output is compared.
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ (monoDown[i], stereoDown[i].l);
    }
}

TEST (DelayLine, ExchangesAndResizesKeepingTheNewestHistory)
{
    // A value no input uses, so outputs not yet taken from the input can be told apart.
    const double fill = -1.0;
    DelayLineBase<double> line;
    line.setDelay (3, fill);

    std::vector<double> out;
    for (double v : { 1.0, 2.0, 3.0, 4.0, 5.0 })
        out.push_back (line.exchange (v));
    // With a delay of 3 the first three outputs are fill, and each later output is the input from
    // three exchanges earlier.
    EXPECT_EQ (out, (std::vector<double> { fill, fill, fill, 1.0, 2.0 }));

    DelayLineBase<double> growing;
    growing.setDelay (3, fill);
    for (double v : { 1.0, 2.0, 3.0 })
        growing.exchange (v);
    // Growing from 3 to 5 puts two fill values ahead of the stored history, so it comes out as
    // fill, fill, 1, 2, 3.
    growing.setDelay (5, fill);
    out.clear();
    for (int i = 0; i < 5; ++i)
        out.push_back (growing.exchange (0.0));
    EXPECT_EQ (out, (std::vector<double> { fill, fill, 1.0, 2.0, 3.0 }));

    // Shortening keeps the newest values, oldest first.
    DelayLineBase<double> shrinking;
    shrinking.setDelay (4, fill);
    for (double v : { 1.0, 2.0, 3.0, 4.0 })
        shrinking.exchange (v);
    // Shrinking from 4 to 2 drops the oldest values, 1 and 2.
    shrinking.setDelay (2, fill);
    EXPECT_EQ (shrinking.exchange (0.0), 3.0);
    EXPECT_EQ (shrinking.exchange (0.0), 4.0);
}

TEST (RunningExtremes, ReportTheExtremeForExactlyTheWindow)
{
    for (int window : { 1, 7, 8, 9, 91, 1000 })
    {
        SCOPED_TRACE (window);
        LongDelayLineMinBase<double> minimum;
        minimum.setDelay (window);
        // Preloading the window with 1.0 makes the first pushes report 1.0.
        minimum.fill (1.0);

        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (minimum.push (1.0), 1.0);

        int reported = 0;
        EXPECT_EQ (minimum.push (0.5), 0.5);
        ++reported;
        // The single 0.5 must be reported exactly window times, including the push that entered
        // it; pushing three windows plus 20 leaves room to catch it lingering or reappearing.
        for (int i = 0; i < 3 * window + 20; ++i)
            if (minimum.push (1.0) == 0.5)
                ++reported;

        EXPECT_EQ (reported, window);
    }

    // Channels are independent; the maximum is the mirror image.
    LongDelayLineMaxBase<S_Sample> maximum;
    maximum.setDelay (20);
    maximum.fill (S_Sample (0.0));
    maximum.push (S_Sample (3.0, -1.0));
    for (int i = 0; i < 10; ++i)
        maximum.push (S_Sample (1.0, -2.0));
    // Eleven pushes fit inside the window of 20, so the left maximum still holds the 3.0.
    EXPECT_EQ (maximum.current().l, 3.0);
    EXPECT_EQ (maximum.current().r, 0.0); // the window still holds its initial zeros
}

double magnitudeAt (const double* b, int nb, const double* a, int na, double u)
{
    // zk runs through e^(-j2πuk), so u is frequency as a fraction of the sample rate.
    const std::complex<double> z = std::polar (1.0, -2.0 * pi * u);
    std::complex<double> num = 0.0, den = 1.0, zk = 1.0;
    for (int i = 0; i < nb; ++i, zk *= z)
        num += b[i] * zk;
    zk = z;
    // The denominator is 1 minus the sum of a_i times e^(-j2πu(i+1)), so the a coefficients are
    // feedback terms added to the output.
    for (int i = 0; i < na; ++i, zk *= z)
        den -= a[i] * zk;
    return std::abs (num / den);
}

TEST (RecursiveDesigns, UnitGainAtDcMinusThreeDbWherePromisedAndPassThroughAtNyquist)
{
    for (double u : { 1e-4, 0.003, 0.05, 0.2, 0.45 })
    {
        SCOPED_TRACE (u);
        const auto one = designOnePole (u);
        const auto two = designBessel2 (u);
        const auto three = designBessel3 (u);
        EXPECT_NEAR (one.dcGain(), 1.0, 1e-9);
        EXPECT_NEAR (two.dcGain(), 1.0, 1e-9);
        // The third-order direct form loses a few digits at the lowest frequencies.
        EXPECT_NEAR (three.dcGain(), 1.0, 1e-5);

        // Only the one-pole and third-order designs are checked for their -3 dB point here.
        const double b1[] = { one.b0, one.b1 }, a1[] = { one.a1 };
        const double b3[] = { three.b0, three.b1, three.b2, three.b3 }, a3[] = { three.a1, three.a2, three.a3 };
        // A magnitude of sqrt(0.5) is -3 dB at u; the third-order design gets a wider tolerance of
        // 2e-3.
        EXPECT_NEAR (magnitudeAt (b1, 2, a1, 1, u), std::sqrt (0.5), 1e-9);
        EXPECT_NEAR (magnitudeAt (b3, 4, a3, 3, u), std::sqrt (0.5), 2e-3);
    }

    // At and above half the sample rate, and for a huge u, each design must pass its input through
    // exactly.
    for (double u : { 0.5, 0.7, 1e9 })
    {
        OnePole<double> one;
        Bessel2<double> two;
        Bessel3<double> three;
        one.design (u);
        two.design (u);
        three.design (u);
        for (double x : { 0.3, -2.0, 5.0 })
        {
            EXPECT_EQ (one.process (x), x);
            EXPECT_EQ (two.process (x), x);
            EXPECT_EQ (three.process (x), x);
        }
    }
}

} // namespace
