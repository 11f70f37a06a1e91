#include "limiter/PKL_Library.h"

#include "limiter/detail/PeakLimiterCore.h"
#include "limiter/detail/Quads.h"
#include "limiter/detail/TrueClipper.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

using pkl::DecibelParameter;
using pkl::S_Sample;

namespace pkl
{
namespace
{
/** Rates outside (0, maxSampleRate] are refused: every length derives from the rate. */
constexpr double maxSampleRate = 10.0e6;

bool isUsableRate (double rate) noexcept
{
    return rate > 0.0 && rate <= maxSampleRate;
}

/** The sums of phases 1 to 3 over the history. The prototype is symmetric about its centre:
    phase 2 is its own mirror image and phase 3 is phase 1 mirrored, so all three come from the
    first half of the taps applied to the folded history: with s_j = h_j + h_(191-j) and
    d_j = h_j - h_(191-j), phase 2 is the sum of b_j s_j, and phases 1 and 3 are half the sum
    and difference of e_j s_j and o_j d_j, where e and o are the sum and difference of phase 1
    and its mirror image. The taps are laid out in groups of four per array (e j..j+3,
    o j..j+3, b j..j+3). Machines with AVX2 and fused multiply-add run the same arithmetic
    four lanes wide; every input takes the same steps in either form, so block sizes never
    change the bits. The body is inlined into one function per instruction set, chosen once
    at run time. */
#if defined(__GNUC__)

/** W doubles from anywhere in memory. */
template <typename V, int W>
__attribute__ ((always_inline)) inline V loadLanes (const double* p) noexcept
{
    V v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

/** The lanes summed pairwise. */
template <typename V, int W>
__attribute__ ((always_inline)) inline double laneSum (const V& v) noexcept
{
    if constexpr (W == 4)
        return (v[0] + v[1]) + (v[2] + v[3]);
    else
        return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
}

/** The lanes in reverse order (a constant shuffle, which both compilers spell this way). */
template <typename V, int W>
__attribute__ ((always_inline)) inline V reversedLanes (const V& v) noexcept
{
    if constexpr (W == 4)
        return __builtin_shufflevector (v, v, 3, 2, 1, 0);
    else
        return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

/** The folded sums for S consecutive inputs at once, so that each load of taps serves all S;
    input k (oldest first) has its history at newest + S - 1 - k. Each input's sums take the
    same steps whatever S is. V is a vector of W doubles; the taps come in groups of W. */
template <typename V, int W, int S>
__attribute__ ((always_inline)) inline void foldedSumsOf (const double* taps, const double* newest, double (*sums)[3]) noexcept
{
    constexpr int half = TrueClipper::tapsPerPhase / 2;
    constexpr int last = TrueClipper::tapsPerPhase - 1;
    constexpr auto count = (size_t) S;
    V e[count], o[count], b[count];

#pragma GCC unroll 4
    for (int k = 0; k < S; ++k)
        e[k] = o[k] = b[k] = V {};

    for (int j = 0; j < half; j += W, taps += 3 * W)
    {
        const V te = loadLanes<V, W> (taps), to = loadLanes<V, W> (taps + W), tb = loadLanes<V, W> (taps + 2 * W);

#pragma GCC unroll 4
        for (int k = 0; k < S; ++k)
        {
            const double* h = newest + (S - 1 - k);
            const V forward = loadLanes<V, W> (h + j);
            const V mirrored = reversedLanes<V, W> (loadLanes<V, W> (h + last - j - (W - 1)));
            const V sum = forward + mirrored, difference = forward - mirrored;
            e[k] += te * sum;
            o[k] += to * difference;
            b[k] += tb * sum;
        }
    }

    for (int k = 0; k < S; ++k)
    {
        const double even = laneSum<V, W> (e[k]);
        const double odd = laneSum<V, W> (o[k]);
        sums[k][0] = 0.5 * (even + odd);
        sums[k][1] = laneSum<V, W> (b[k]);
        sums[k][2] = 0.5 * (even - odd);
    }
}

template <int S>
__attribute__ ((always_inline)) inline void foldedSums (const double* taps, const double* newest, double (*sums)[3]) noexcept
{
    foldedSumsOf<Quad, 4, S> (taps, newest, sums);
}

#if defined(__x86_64__)
typedef double Octet __attribute__ ((vector_size (64)));

/** Eight lanes (AVX-512 has the registers for four inputs' accumulators at once). */
__attribute__ ((target ("avx512f,fma"))) void threePhaseSumsWide (const double* taps, const double* newest, int n, double (*sums)[3]) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
        foldedSumsOf<Octet, 8, 4> (taps, newest + (n - i - 4), sums + i);

    for (; i < n; ++i)
        foldedSumsOf<Octet, 8, 1> (taps, newest + (n - 1 - i), sums + i);
}
#endif
#else
template <int S>
inline void foldedSums (const double* taps, const double* newest, double (*sums)[3]) noexcept
{
    constexpr int half = TrueClipper::tapsPerPhase / 2;
    constexpr int last = TrueClipper::tapsPerPhase - 1;

    for (int k = 0; k < S; ++k)
    {
        const double* h = newest + (S - 1 - k);
        double a[3][4] = {};

        for (int j = 0; j < half; j += 4)
            for (int lane = 0; lane < 4; ++lane)
            {
                const double forward = h[j + lane], mirrored = h[last - j - lane];
                a[0][lane] += taps[3 * j + lane] * (forward + mirrored);
                a[1][lane] += taps[3 * j + 4 + lane] * (forward - mirrored);
                a[2][lane] += taps[3 * j + 8 + lane] * (forward + mirrored);
            }

        const double even = (a[0][0] + a[0][1]) + (a[0][2] + a[0][3]);
        const double odd = (a[1][0] + a[1][1]) + (a[1][2] + a[1][3]);
        sums[k][0] = 0.5 * (even + odd);
        sums[k][1] = (a[2][0] + a[2][1]) + (a[2][2] + a[2][3]);
        sums[k][2] = 0.5 * (even - odd);
    }
}
#endif

/** The share of a phase's value the dip window covers: the sum of taps x inputs x window,
    four lanes at a time. */
PKL_ALWAYS_INLINE double coveredShareBody (const double* t, const double* x, const double* w, int count) noexcept
{
    double part[4] = { 0.0, 0.0, 0.0, 0.0 };
    int i = 0;

    for (; i + 4 <= count; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            part[lane] += t[i + lane] * x[i + lane] * w[i + lane];

    for (; i < count; ++i)
        part[0] += t[i] * x[i] * w[i];

    return (part[0] + part[1]) + (part[2] + part[3]);
}

/** g := the smaller of g and the dip of the given depth, entry by entry. */
PKL_ALWAYS_INLINE void mergeDipBody (double* g, const double* oneMinusWindow, const double* window, double depth, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const double dip = oneMinusWindow[k] + depth * window[k];
        g[k] = dip < g[k] ? dip : g[k];
    }
}

/** The sums of phases 1 to 3 for n consecutive inputs, input i with its history at
    newest + n - 1 - i: three at a time (nine accumulators, the three tap vectors and the
    folded history fill the sixteen vector registers without spilling), then the rest. */
PKL_ALWAYS_INLINE void threePhaseSumsBody (const double* taps, const double* newest, int n, double (*sums)[3]) noexcept
{
    int i = 0;

    for (; i + 3 <= n; i += 3)
        foldedSums<3> (taps, newest + (n - i - 3), sums + i);

    if (n - i == 2)
        foldedSums<2> (taps, newest, sums + i);
    else if (n - i == 1)
        foldedSums<1> (taps, newest, sums + i);
}

void threePhaseSumsPortable (const double* taps, const double* newest, int n, double (*sums)[3]) noexcept
{
    threePhaseSumsBody (taps, newest, n, sums);
}

double coveredSharePortable (const double* t, const double* x, const double* w, int count) noexcept
{
    return coveredShareBody (t, x, w, count);
}

void mergeDipPortable (double* g, const double* oneMinusWindow, const double* window, double depth, int count) noexcept
{
    mergeDipBody (g, oneMinusWindow, window, depth, count);
}

// A dispatch of our own rather than target_clones: the loader runs target_clones' resolver
// while it relocates the program, before a sanitizer's run-time is set up, and
// ThreadSanitizer's instrumentation of the resolver then crashes.
// Clang has no optimize attribute; it vectorises these loops at -O2 anyway.
#if defined(__clang__) && defined(__x86_64__)
 #define PKL_FAST_FORM __attribute__ ((target ("avx2,fma")))
#elif defined(__GNUC__) && defined(__x86_64__)
 #define PKL_FAST_FORM __attribute__ ((target ("avx2,fma"), optimize ("tree-vectorize")))
#else
 #define PKL_FAST_FORM
#endif

PKL_FAST_FORM void threePhaseSumsFast (const double* taps, const double* newest, int n, double (*sums)[3]) noexcept
{
    threePhaseSumsBody (taps, newest, n, sums);
}

PKL_FAST_FORM double coveredShareFast (const double* t, const double* x, const double* w, int count) noexcept
{
    return coveredShareBody (t, x, w, count);
}

PKL_FAST_FORM void mergeDipFast (double* g, const double* oneMinusWindow, const double* window, double depth, int count) noexcept
{
    mergeDipBody (g, oneMinusWindow, window, depth, count);
}

#undef PKL_FAST_FORM


} // namespace

//==============================================================================
TrueClipper::TrueClipper()
    : threePhaseSums (machineHasAvx2() ? threePhaseSumsFast : threePhaseSumsPortable),
      tapGroup (4),
      coveredShare (machineHasAvx2() ? coveredShareFast : coveredSharePortable),
      mergeDip (machineHasAvx2() ? mergeDipFast : mergeDipPortable)
{
    const auto prototype = generateHalfBandFilter (1025, 8.0, FirWindow::blackmanHarris4, 128);
    const int prototypeLength = (int) prototype.size();

    // Phase k holds every fourth tap from k, times 4 to restore unit gain per phase.
    for (int k = 0; k < 4; ++k)
        for (int j = k; j < prototypeLength; j += 4)
            phases[k].push_back (4.0 * prototype[(size_t) j]);

    // Phase 0's 193rd tap falls on a zero of the sinc.
    while ((int) phases[0].size() > tapsPerPhase)
        phases[0].pop_back();

    constexpr int centre = historyLength / 2;
    phase0Exact = true;

    for (int j = 0; j < tapsPerPhase; ++j)
        if (j != centre && std::abs (phases[0][(size_t) j]) >= 1e-10)
            phase0Exact = false;

    if (phase0Exact)
        for (int j = 0; j < tapsPerPhase; ++j)
            if (j != centre)
                phases[0][(size_t) j] = 0.0;

    centreTap = phases[0][(size_t) centre];

    // Folded taps for the three sums (see threePhaseSumsBody), from the first half of phases
    // 1 and 2 and their mirror images.
    constexpr int last = tapsPerPhase - 1;

#if defined(__GNUC__) && defined(__x86_64__)
    if (machineHasAvx512())
    {
        threePhaseSums = threePhaseSumsWide;
        tapGroup = 8;
    }
#endif

    for (int j = 0; j < tapsPerPhase / 2; j += tapGroup)
    {
        for (int lane = 0; lane < tapGroup; ++lane)
            interleavedPhases.push_back (phases[1][(size_t) (j + lane)] + phases[1][(size_t) (last - j - lane)]);
        for (int lane = 0; lane < tapGroup; ++lane)
            interleavedPhases.push_back (phases[1][(size_t) (j + lane)] - phases[1][(size_t) (last - j - lane)]);
        for (int lane = 0; lane < tapGroup; ++lane)
            interleavedPhases.push_back (0.5 * (phases[2][(size_t) (j + lane)] + phases[2][(size_t) (last - j - lane)]));
    }

    // One entry more than the phases read: the alignment point of the previous input.
    inputHistory.setLength (historyLength + 1, 256);
}

void TrueClipper::setSampleRate (double rate)
{
    if (! isUsableRate (rate))
        return;

    const int a = (int) std::ceil (rate * 0.0010884353741496598);
    const int b = std::max (1, (int) std::ceil (rate * 0.00027210884353741496));
    const int m = std::min (2 * a + 1, historyLength);

    alignedDelay.setDelay (b, 0.0);
    minimumWindow.setDelay (b);
    gainSmoother.design (0.4811252243246881 / b);

    if (m != dipLength)
    {
        dipLength = m;
        dipWindow.resize ((size_t) m);
        oneMinusDipWindow.resize ((size_t) m);
        constexpr double pi = 3.14159265358979323846;

        for (int i = 0; i < m; ++i)
        {
            const double t = 2.0 * (i + 1) / (m + 1) - 1.0;
            const double w = 0.6875 + 0.46875 * std::cos (pi * t) - 0.1875 * std::cos (2.0 * pi * t) + 0.03125 * std::cos (3.0 * pi * t);
            dipWindow[(size_t) i] = w;
            oneMinusDipWindow[(size_t) i] = 1.0 - w;
        }

        gainHistory.setLength (m, 256);
    }

    windowLo = historyLength / 2 - m / 2;
    latency = m / 2 + 1 + historyLength / 2 + b;
    outputDelay.setDelay (latency, 0.0);
    crossfadeLength = (int) std::floor (0.15 * rate + 0.5);
    crossfadePosition = idle ? 0 : crossfadeLength;
}

void TrueClipper::reset() noexcept
{
    inputHistory.fill (0.0);
    gainHistory.fill (1.0);
    gainSmoother.restAt (1.0);
    alignedDelay.clear (0.0);
    outputDelay.clear (0.0);
    minimumWindow.fill (1.0);
    previousQuarter = 0.0;
    idle = mode != 1;
    crossfadePosition = idle ? 0 : crossfadeLength;
}

double TrueClipper::phaseSum (int phase, const double* h) const noexcept
{
    const double* taps = phases[phase].data();
    return firDot (taps, h, tapsPerPhase);
}

double TrueClipper::cubicPeak (double q0, double q1, double q2, double q3, double u0, double u1) noexcept
{
    // The cubic through (-1, q0), (0, q1), (1, q2), (2, q3); its largest magnitude on [u0, u1]
    // is at an end or at a stationary point inside.
    const double c1 = -q0 / 3.0 - q1 / 2.0 + q2 - q3 / 6.0;
    const double c2 = q0 / 2.0 - q1 + q2 / 2.0;
    const double c3 = (q3 - q0) / 6.0 + (q1 - q2) / 2.0;
    const auto f = [&] (double u) { return std::abs (q1 + u * (c1 + u * (c2 + u * c3))); };
    double best = std::max (f (u0), f (u1));
    const auto consider = [&] (double u) {
        if (u > u0 && u < u1)
            best = std::max (best, f (u));
    };

    if (c3 != 0.0)
    {
        const double delta = c2 * c2 - 3.0 * c1 * c3;

        if (delta >= 0.0)
        {
            const double root = std::sqrt (delta);
            consider ((-c2 + root) / (3.0 * c3));
            consider ((-c2 - root) / (3.0 * c3));
        }
    }
    else if (c2 != 0.0)
    {
        consider (-c1 / (2.0 * c2));
    }

    return best;
}

void TrueClipper::writeDip (const double* h, int phase, double value, double truePeak) noexcept
{
    // The dip starts as deep as the true peak asks. The window tapers, so the samples away
    // from its centre keep part of their share of the value: the dip deepens until the
    // phase's value, less the share the dip takes away, is at the ceiling scaled by the
    // phase's share of the true peak. It never goes below half the first depth.
    const double* taps = phases[phase].data();
    const int count = std::min ((int) phases[phase].size() - windowLo, dipLength);
    const double covered = coveredShare (taps + windowLo, h + windowLo, dipWindow.data(), count);

    double depth = ceiling / truePeak;
    const double share = value < 0.0 ? -covered : covered;
    const double excess = std::abs (value) * (1.0 - ceiling / truePeak);

    if (share > 0.0 && (1.0 - depth) * share < excess)
        depth = std::max (0.5 * depth, 1.0 - excess / share);

    // Overlapping dips merge by taking the deeper value.
    mergeDip (gainHistory.newest(), oneMinusDipWindow.data(), dipWindow.data(), depth, dipLength);
}

void TrueClipper::processLine (double* x, int n) noexcept
{
    // The whole line enters the history first; input i then sees its history at
    // newest + n - 1 - i, and the sub-sample sums of all inputs are formed together.
    idle = mode != 1;
    inputHistory.makeRoom (n);

    for (int i = 0; i < n; ++i)
        inputHistory.pushUnchecked (x[i]);

    const double* newest = inputHistory.newest();
    double sums[maxLine][3];
    double delayed[maxLine];
    std::copy (x, x + n, delayed);
    outputDelay.process (delayed, n);

    if (! (idle && crossfadePosition == 0))
        threePhaseSums (interleavedPhases.data(), newest, n, sums);

    // The recursive state lives in a local copy over the line, so that it stays in registers.
    LineState state { gainSmoother, previousQuarter, crossfadePosition };

    for (int i = 0; i < n; ++i)
        x[i] = processSample (state, delayed[i], newest + (n - 1 - i), sums[i]);

    gainSmoother = state.smoother;
    previousQuarter = state.previousQuarter;
    crossfadePosition = state.crossfadePosition;
}

PKL_ALWAYS_INLINE double TrueClipper::processSample (LineState& state, double delayed, const double* h, const double* sums) noexcept
{
    constexpr int P = historyLength;
    double truePeakResult = 0.0;

    if (idle && state.crossfadePosition == 0)
    {
        // Plain clipping only: the true-peak part just keeps its gains moving.
        gainHistory.push (1.0);
    }
    else
    {
        // The input that entered before this one reached the alignment point.
        double aligned = h[dipLength / 2 + P / 2 + 1];
        const double matured = gainHistory.newest()[dipLength - 1];
        aligned = alignedDelay.exchange (aligned);
        const double smoothedGain = state.smoother.process (minimumWindow.push (matured));
        gainHistory.push (1.0);

        // Sub-sample values at 0, 1/4, 1/2 and 3/4 of the way from the input P/2 back towards
        // the next newer input, and that input itself.
        double p[5];
        p[0] = phase0Exact ? centreTap * h[P / 2] : phaseSum (0, h);
        p[1] = sums[0];
        p[2] = sums[1];
        p[3] = sums[2];
        p[4] = phase0Exact ? centreTap * h[P / 2 - 1] : firDot (phases[0].data() + 1, h, tapsPerPhase - 1);

        const double previous = state.previousQuarter;
        state.previousQuarter = p[3];

        int peakPhase = 0;
        double peak = std::abs (p[0]);

        for (int k = 1; k < 4; ++k)
            if (std::abs (p[k]) > peak)
            {
                peak = std::abs (p[k]);
                peakPhase = k;
            }

        const double edge = std::max (std::abs (p[0]), std::abs (p[4]));

        // Between the quarter points the waveform rises less than 0.7 dB above them.
        if (std::max (peak, edge) >= nearCeiling * ceiling)
        {
            // Cubics through four neighbouring quarter points locate the peak in each quarter.
            // On its middle interval a cubic through four points stays within 1.25 times the
            // largest of them, and within 1.632 times up to the last point: a cubic that cannot
            // reach the estimate so far is not solved.
            double truePeak = std::max (peak, edge);
            const double a0 = std::abs (previous), a1 = std::abs (p[0]), a2 = std::abs (p[1]), a3 = std::abs (p[2]);
            const double a4 = std::abs (p[3]), a5 = std::abs (p[4]);

            if (1.2501 * std::max (std::max (a0, a1), std::max (a2, a3)) > truePeak)
                truePeak = std::max (truePeak, cubicPeak (previous, p[0], p[1], p[2], 0.0, 1.0));
            if (1.2501 * std::max (std::max (a1, a2), std::max (a3, a4)) > truePeak)
                truePeak = std::max (truePeak, cubicPeak (p[0], p[1], p[2], p[3], 0.0, 1.0));
            if (1.632 * std::max (std::max (a2, a3), std::max (a4, a5)) > truePeak)
                truePeak = std::max (truePeak, cubicPeak (p[1], p[2], p[3], p[4], 0.0, 2.0));

            // A peak far above both neighbouring samples is built from content near half the
            // rate, where interpolators of other lengths (every meter) read it higher than
            // this one: the estimate rises with the height of the peak over its samples.
            truePeak += intersampleAllowance * (truePeak - edge);

            if (truePeak >= ceiling)
                writeDip (h, peakPhase, p[peakPhase], truePeak);
        }

        truePeakResult = aligned * smoothedGain;
    }

    double clipped = delayed;

    if (mode == 0 && ! (std::abs (delayed) < ceiling))
        clipped = std::copysign (ceiling, delayed);

    double out;

    if (state.crossfadePosition == 0)
        out = clipped;
    else if (state.crossfadePosition == crossfadeLength)
        out = truePeakResult;
    else
    {
        const double w = (double) state.crossfadePosition / (double) crossfadeLength;
        out = clipped * (1.0 - w) + truePeakResult * w;
    }

    if (idle)
        state.crossfadePosition = std::max (0, state.crossfadePosition - 1);
    else
        state.crossfadePosition = std::min (crossfadeLength, state.crossfadePosition + 1);

    return out;
}

} // namespace pkl

//==============================================================================
using StereoLine = pkl::SampleLineBase<S_Sample, 32>;
using MonoLine = pkl::SampleLineBase<double, 32>;

/** The peak limiter behind the C interface: a stereo and a one-channel core with their own
    resamplers, pad and dry delays, one shared parameter cache and one shared meter. One thread
    at a time configures and processes it; only the meter value is read from elsewhere. */
struct PKL_Limiter
{
    /** The last value of every parameter; the sentinels are values no caller means, so the
        first real value of each group is always applied. */
    struct ParamCache
    {
        int bandMode = -1;
        double threshold = 100.0;
        double knee = 100.0;
        double speed = -1.0;
        double release = -1.0;
        double midBandTrim = 100.0;
        bool hold = true;
        bool midSide = false;
        double sideOffset = 100.0;
        double dryMix = -1.0;
        int oversampling = 1;
    };

    pkl::PeakLimiterMono<S_Sample> stereoCore;
    pkl::PeakLimiterMono<double> monoCore;
    pkl::OnePole<double> meterAttack;
    pkl::OnePole<double> meterRelease; ///< its last output is the meter value
    bool meterInverted = true;         ///< the meter tracks 1 - gain
    pkl::FirFilterHalfBandBase<double, double> monoUp2 { 345, 2.0 };
    pkl::Downsampler2xBase<double> monoDown2 { 345 };
    pkl::FirFilterHalfBandBase<S_Sample, double> stereoUp2 { 345, 2.0 };
    pkl::Downsampler2xBase<S_Sample> stereoDown2 { 345 };
    pkl::Upsampler4xBase<double> monoUp4;
    pkl::Downsampler4xBase<double> monoDown4;
    pkl::Upsampler4xBase<S_Sample> stereoUp4;
    pkl::Downsampler4xBase<S_Sample> stereoDown4;
    pkl::DelayLineBase<S_Sample> stereoPad; ///< lifts the oversampled latency to whole base-rate samples
    pkl::DelayLineBase<double> monoPad;
    pkl::DelayLineBase<S_Sample> stereoDry; ///< delays the dry copy by the latency
    pkl::DelayLineBase<double> monoDry;
    ParamCache cache;
    double baseRate = 44100.0;

    /** Copy of the meter value for PKL_Limiter_getGR_dB, which runs on another thread. */
    std::atomic<double> sharedMeterValue { 0.0 };

    //==============================================================================
    int getLatency() const noexcept
    {
        const int hold = stereoCore.holdStages[0].holdLength;
        const int pad = stereoPad.getLength();

        switch (cache.oversampling)
        {
            case 2: return stereoDown2.getSideTapCount() + (hold + pad) / 2 - 1;
            case 4: return (stereoDown4.firstStage.getSideTapCount() - 1) / 2 + stereoDown4.secondStage.getSideTapCount() + (hold + pad) / 4;
            default: return hold;
        }
    }

    void designMeter (double coreRate) noexcept
    {
        meterAttack.design (318.30988618379064 / coreRate); // 0.5 ms time constant
        meterRelease.design (0.5305164769729844 / coreRate); // 300 ms time constant
    }

    static double meterInput (double gain) noexcept { return std::abs (gain); }
    static double meterInput (const S_Sample& gain) noexcept { return std::abs ((gain.l + gain.r) / 2.0); }

    /** Follows more reduction at once (after the attack stage) and falls back with the
        release stage. */
    template <typename T>
    void meterLine (const T* gains, int n) noexcept
    {
        // Local copies keep the filters' state in registers over the line.
        pkl::OnePole<double> attack = meterAttack, release = meterRelease;

        for (int i = 0; i < n; ++i)
        {
            double a = attack.process (meterInput (gains[i]));

            if (meterInverted)
                a = 1.0 - a;

            if (release.y1 > a)
                release.process (a);
            else
                release.x1 = release.y1 = a;
        }

        meterAttack = attack;
        meterRelease = release;
        sharedMeterValue.store (meterRelease.y1, std::memory_order_relaxed);
    }

    /** Oversampling, core, meter, pad and decimation for one line, for either sample type. */
    template <typename T>
    void processLineWith (pkl::SampleLineBase<T, 32>& line, pkl::PeakLimiterMono<T>& core,
                          pkl::FirFilterHalfBandBase<T, double>& up2, pkl::Downsampler2xBase<T>& down2,
                          pkl::Upsampler4xBase<T>& up4, pkl::Downsampler4xBase<T>& down4,
                          pkl::DelayLineBase<T>& pad) noexcept
    {
        using Line = pkl::SampleLineBase<T, 32>;
        const int n = line.count;
        const int factor = cache.oversampling;
        Line gains;

        if (factor != 2 && factor != 4)
        {
            core.processLine (line, gains);
            meterLine (gains.samples, n);
            return;
        }

        T oversampled[128];

        if (factor == 2)
            up2.processSamples (line.samples, oversampled, (unsigned) n);
        else
            up4.processSamples (line.samples, oversampled, (unsigned) n);

        for (int part = 0; part < factor; ++part)
        {
            Line sub;
            sub.count = n;
            std::copy (oversampled + part * n, oversampled + (part + 1) * n, sub.samples);
            core.processLine (sub, gains);
            meterLine (gains.samples, n);
            std::copy (sub.samples, sub.samples + n, oversampled + part * n);
        }

        pad.process (oversampled, factor * n);

        if (factor == 2)
            down2.processSamples (oversampled, line.samples, (unsigned) n);
        else
            down4.processSamples (oversampled, line.samples, (unsigned) n);
    }

    void limiter_processLine (StereoLine& line) noexcept
    {
        processLineWith (line, stereoCore, stereoUp2, stereoDown2, stereoUp4, stereoDown4, stereoPad);
    }

    void limiter_processLineMono (MonoLine& line) noexcept
    {
        processLineWith (line, monoCore, monoUp2, monoDown2, monoUp4, monoDown4, monoPad);
    }

    //==============================================================================
    void setParams (int bandMode, double thresholdDb, double kneeDb, double speed, double releaseMs,
                    double midBandTrimDb, bool hold, bool midSide, double sideOffsetDb, double dryMix, int factor)
    {
        // Only 1, 2 and 4 have oversampling filters; anything else runs unoversampled.
        if (factor != 2 && factor != 4)
            factor = 1;

        if (factor != cache.oversampling)
        {
            stereoCore.setSampleRate (baseRate * factor);
            monoCore.setSampleRate (baseRate * factor);
            designMeter (baseRate * factor);
            cache.oversampling = factor;
            cache.speed = -1.0;
            cache.release = -1.0;
        }

        if (! (speed == cache.speed))
        {
            const double s = speed > 1.0 ? speed : 1.0;
            stereoCore.setSpeed (s);
            monoCore.setSpeed (s);
            cache.speed = s;
        }

        if (! (midBandTrimDb == cache.midBandTrim))
        {
            const double g = DecibelParameter::DB_TO_K (midBandTrimDb);
            stereoCore.setMidBandTrim (g);
            monoCore.setMidBandTrim (g);
            cache.midBandTrim = midBandTrimDb;
        }

        if (! (thresholdDb == cache.threshold) || hold != cache.hold || ! (sideOffsetDb == cache.sideOffset) || midSide != cache.midSide)
        {
            // 1.006 (about 0.052 dB) leaves a margin below the threshold for the smoothing.
            const double t = DecibelParameter::DB_TO_K (thresholdDb);
            const double u = midSide ? DecibelParameter::DB_TO_K (thresholdDb + sideOffsetDb) : t;
            stereoCore.hold = hold;
            stereoCore.thresholdFactors = S_Sample (t / 1.006, u / 1.006);
            monoCore.hold = hold;
            monoCore.thresholdFactors = t / 1.006;
            cache.threshold = thresholdDb;
            cache.hold = hold;
            cache.sideOffset = sideOffsetDb;
            cache.midSide = midSide;
        }

        if (bandMode != cache.bandMode || ! (releaseMs == cache.release))
        {
            // Cycles per oversampled sample whose period is the release time; a release of 0
            // (or a negative one) makes every release stage pass through.
            const double release = releaseMs > 0.0 ? releaseMs : 0.0;
            const double f = 1000.0 / (release * baseRate * factor);

            stereoCore.setReleaseFrequency (f);
            monoCore.setReleaseFrequency (f);
            stereoCore.releaseStagesOn = monoCore.releaseStagesOn = bandMode != 0;
            stereoCore.threeBand = monoCore.threeBand = bandMode == 2;
            stereoCore.widebandTarget = monoCore.widebandTarget = bandMode != 2;
            cache.bandMode = bandMode;
            cache.release = releaseMs;
        }

        if (! (kneeDb == cache.knee))
        {
            const double k = kneeDb > 0.0 ? kneeDb : 0.0;
            stereoCore.setKneeDb (k);
            monoCore.setKneeDb (k);
            cache.knee = k;
        }

        cache.dryMix = dryMix;

        // The pad comes before the dry delay: the latency that sizes the dry delay includes it.
        if (factor != 1)
        {
            const int holdLength = stereoCore.holdStages[0].holdLength;
            const int pad = (factor - holdLength % factor) % factor;
            stereoPad.setDelay (pad, S_Sample {});
            monoPad.setDelay (pad, 0.0);
        }

        const int latency = getLatency();

        if (latency != monoDry.getLength())
        {
            stereoDry.setDelay (latency, S_Sample {});
            monoDry.setDelay (latency, 0.0);
        }
    }

    void setSampleRate (double rate)
    {
        if (! pkl::isUsableRate (rate))
            return;

        const int factor = cache.oversampling;
        stereoCore.setSampleRate (rate * factor);
        monoCore.setSampleRate (rate * factor);
        designMeter (rate * factor);

        const ParamCache remembered = cache;
        cache = ParamCache {};
        baseRate = rate;
        setParams (remembered.bandMode, remembered.threshold, remembered.knee, remembered.speed, remembered.release,
                   remembered.midBandTrim, remembered.hold, remembered.midSide, remembered.sideOffset,
                   remembered.dryMix, remembered.oversampling);
    }

    void reset() noexcept
    {
        stereoCore.reset();
        monoCore.reset();

        if (meterInverted)
        {
            meterAttack.x1 = 1.0;
            meterAttack.y1 = meterAttack.k.dcGain();
        }
        else
        {
            meterAttack.clear();
        }

        meterRelease.clear();
        sharedMeterValue.store (0.0, std::memory_order_relaxed);

        monoUp2.reset();
        monoDown2.reset();
        stereoUp2.reset();
        stereoDown2.reset();
        monoUp4.reset();
        monoDown4.reset();
        stereoUp4.reset();
        stereoDown4.reset();
        stereoPad.clear (S_Sample {});
        monoPad.clear (0.0);
        stereoDry.clear (S_Sample {});
        monoDry.clear (0.0);
    }

    //==============================================================================
    template <typename Sample>
    void processStereo (const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight, uint32_t numSamples) noexcept
    {
        pkl::ScopedFlushDenormals noDenormals;

        for (uint32_t start = 0; start < numSamples; start += 32)
        {
            const int n = (int) std::min<uint32_t> (32, numSamples - start);
            StereoLine line;
            line.count = n;
            bool outOfRange = false;

            for (int i = 0; i < n; ++i)
            {
                const double l = (double) inLeft[start + (uint32_t) i];
                const double r = (double) inRight[start + (uint32_t) i];
                line[i] = S_Sample (l, r);

                // A NaN is never below the limit.
                if (! (std::abs (l) < 1.0e5) || ! (std::abs (r) < 1.0e5))
                    outOfRange = true;
            }

            if (outOfRange)
                for (int i = 0; i < n; ++i)
                    line[i] = S_Sample {};

            S_Sample dry[32];
            std::copy (line.samples, line.samples + n, dry);

            if (cache.midSide)
                for (int i = 0; i < n; ++i)
                    line[i] = S_Sample ((line[i].l + line[i].r) / 2.0, (line[i].l - line[i].r) / 2.0);

            limiter_processLine (line);

            if (cache.midSide)
                for (int i = 0; i < n; ++i)
                    line[i] = S_Sample (line[i].l + line[i].r, line[i].l - line[i].r);

            stereoDry.process (dry, n);
            const double d = cache.dryMix;

            if (! (d == 0.0))
                for (int i = 0; i < n; ++i)
                    line[i] = dry[i] * d + line[i] * (1.0 - d);

            for (int i = 0; i < n; ++i)
            {
                outLeft[start + (uint32_t) i] = (Sample) line[i].l;
                outRight[start + (uint32_t) i] = (Sample) line[i].r;
            }
        }
    }

    template <typename Sample>
    void processMono (const Sample* input, Sample* output, uint32_t numSamples) noexcept
    {
        pkl::ScopedFlushDenormals noDenormals;

        for (uint32_t start = 0; start < numSamples; start += 32)
        {
            const int n = (int) std::min<uint32_t> (32, numSamples - start);
            MonoLine line;
            line.count = n;

            for (int i = 0; i < n; ++i)
                line[i] = (double) input[start + (uint32_t) i];

            double dry[32];
            std::copy (line.samples, line.samples + n, dry);
            limiter_processLineMono (line);
            monoDry.process (dry, n);
            const double d = cache.dryMix;

            if (! (d == 0.0))
                for (int i = 0; i < n; ++i)
                    line[i] = dry[i] * d + line[i] * (1.0 - d);

            for (int i = 0; i < n; ++i)
                output[start + (uint32_t) i] = (Sample) line[i];
        }
    }

    double getGainReductionDb() const noexcept
    {
        double v = sharedMeterValue.load (std::memory_order_relaxed);

        if (meterInverted)
            v = 1.0 - v;

        static const double minX = DecibelParameter::DB_TO_K (-200.0);
        return v < minX ? -200.0 : DecibelParameter::K_TO_DB (v);
    }
};

//==============================================================================
/** The output ceiling behind the C interface: one true-peak clipper per channel and an input
    gain. One thread at a time configures and processes it. */
struct PKL_OutputLimiter
{
    pkl::TrueClipper left;
    pkl::TrueClipper right;
    double inputGain = 1.0;

    template <typename Sample>
    void processStereo (const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight, uint32_t numSamples) noexcept
    {
        pkl::ScopedFlushDenormals noDenormals;

        for (uint32_t start = 0; start < numSamples; start += 32)
        {
            const int n = (int) std::min<uint32_t> (32, numSamples - start);
            double l[32], r[32];
            bool outOfRange = false;

            for (int i = 0; i < n; ++i)
            {
                l[i] = (double) inLeft[start + (uint32_t) i];
                r[i] = (double) inRight[start + (uint32_t) i];

                if (! (std::abs (l[i]) < 1.0e5) || ! (std::abs (r[i]) < 1.0e5))
                    outOfRange = true;
            }

            if (outOfRange)
                std::fill (l, l + n, 0.0), std::fill (r, r + n, 0.0);

            if (inputGain != 1.0)
                for (int i = 0; i < n; ++i)
                {
                    l[i] *= inputGain;
                    r[i] *= inputGain;
                }

            left.processLine (l, n);
            right.processLine (r, n);

            for (int i = 0; i < n; ++i)
            {
                outLeft[start + (uint32_t) i] = (Sample) l[i];
                outRight[start + (uint32_t) i] = (Sample) r[i];
            }
        }
    }

    template <typename Sample>
    void processMono (const Sample* input, Sample* output, uint32_t numSamples) noexcept
    {
        pkl::ScopedFlushDenormals noDenormals;

        for (uint32_t start = 0; start < numSamples; start += 32)
        {
            const int n = (int) std::min<uint32_t> (32, numSamples - start);
            double x[32];

            for (int i = 0; i < n; ++i)
                x[i] = (double) input[start + (uint32_t) i];

            if (inputGain != 1.0)
                for (int i = 0; i < n; ++i)
                    x[i] *= inputGain;

            left.processLine (x, n);

            for (int i = 0; i < n; ++i)
                output[start + (uint32_t) i] = (Sample) x[i];
        }
    }
};

//==============================================================================
namespace
{
/** Truncation toward zero; values no int can hold become INT_MIN, which no setting uses. */
int truncateToInt (double value) noexcept
{
    if (value > -2147483649.0 && value < 2147483648.0)
        return (int) value;

    return std::numeric_limits<int>::min();
}
} // namespace

extern "C" {

PKL_Limiter* PKL_Limiter_Create (void)
{
    try
    {
        auto* limiter = new PKL_Limiter();
        // Prepared for 44.1 kHz so that processing before the first setSampleRate finds its
        // windows and delay lines sized.
        limiter->setSampleRate (44100.0);
        limiter->reset();
        return limiter;
    }
    catch (...)
    {
        return nullptr;
    }
}

void PKL_Limiter_Destroy (PKL_Limiter* limiter)
{
    delete limiter;
}

void PKL_Limiter_setSampleRate (PKL_Limiter* limiter, double sampleRate)
{
    try
    {
        limiter->setSampleRate (sampleRate);
    }
    catch (...)
    {
    }
}

void PKL_Limiter_setParams_internal (PKL_Limiter* limiter, int bandMode, double thresholdDb, double kneeDb,
                                     double speed, double releaseMs, double midBandTrimDb, bool hold,
                                     bool midSide, double sideOffsetDb, double dryMix, int oversampling)
{
    try
    {
        limiter->setParams (bandMode, thresholdDb, kneeDb, speed, releaseMs, midBandTrimDb, hold, midSide,
                            sideOffsetDb, dryMix, oversampling);
    }
    catch (...)
    {
    }
}

void PKL_Limiter_setParamValue (PKL_Limiter* limiter, PKL_Limiter_Param param, double value)
{
    PKL_Limiter::ParamCache c = limiter->cache;

    switch ((int) param)
    {
        case PKL_Limiter_Param_BandMode: c.bandMode = truncateToInt (value); break;
        case PKL_Limiter_Param_Threshold: c.threshold = value; break;
        case PKL_Limiter_Param_Knee: c.knee = value; break;
        case PKL_Limiter_Param_Speed: c.speed = value; break;
        case PKL_Limiter_Param_Release: c.release = value; break;
        case PKL_Limiter_Param_MidBandTrim: c.midBandTrim = value; break;
        case PKL_Limiter_Param_Hold: c.hold = value != 0.0; break;
        case PKL_Limiter_Param_MidSide: c.midSide = value != 0.0; break;
        case PKL_Limiter_Param_SideOffset: c.sideOffset = value; break;
        case PKL_Limiter_Param_DryMix: c.dryMix = value; break;
        case PKL_Limiter_Param_Oversampling: c.oversampling = truncateToInt (value); break;
        default: break;
    }

    PKL_Limiter_setParams_internal (limiter, c.bandMode, c.threshold, c.knee, c.speed, c.release, c.midBandTrim,
                                    c.hold, c.midSide, c.sideOffset, c.dryMix, c.oversampling);
}

void PKL_Limiter_reset (PKL_Limiter* limiter)
{
    limiter->reset();
}

int PKL_Limiter_getLatency (const PKL_Limiter* limiter)
{
    return limiter->getLatency();
}

void PKL_Limiter_processSamplesStereo (PKL_Limiter* limiter, const double* inLeft, const double* inRight,
                                       double* outLeft, double* outRight, uint32_t numSamples)
{
    limiter->processStereo (inLeft, inRight, outLeft, outRight, numSamples);
}

void PKL_Limiter_processSamplesStereo_float (PKL_Limiter* limiter, const float* inLeft, const float* inRight,
                                             float* outLeft, float* outRight, uint32_t numSamples)
{
    limiter->processStereo (inLeft, inRight, outLeft, outRight, numSamples);
}

void PKL_Limiter_processSamplesMono (PKL_Limiter* limiter, const double* input, double* output, uint32_t numSamples)
{
    limiter->processMono (input, output, numSamples);
}

void PKL_Limiter_processSamplesMono_float (PKL_Limiter* limiter, const float* input, float* output, uint32_t numSamples)
{
    limiter->processMono (input, output, numSamples);
}

double PKL_Limiter_getGR_dB (PKL_Limiter* limiter)
{
    return limiter->getGainReductionDb();
}

//==============================================================================
PKL_OutputLimiter* PKL_OutputLimiter_Create (void)
{
    try
    {
        auto* limiter = new PKL_OutputLimiter();
        // Sized for 44.1 kHz so that processing before the first setSampleRate is defined.
        PKL_OutputLimiter_setSampleRate (limiter, 44100.0);
        PKL_OutputLimiter_reset (limiter);
        return limiter;
    }
    catch (...)
    {
        return nullptr;
    }
}

void PKL_OutputLimiter_Destroy (PKL_OutputLimiter* limiter)
{
    delete limiter;
}

void PKL_OutputLimiter_setSampleRate (PKL_OutputLimiter* limiter, double sampleRate)
{
    try
    {
        limiter->left.setSampleRate (sampleRate);
        limiter->right.setSampleRate (sampleRate);
    }
    catch (...)
    {
    }
}

void PKL_OutputLimiter_setParamValue (PKL_OutputLimiter* limiter, PKL_OutputLimiter_Param param, double value)
{
    switch ((int) param)
    {
        case PKL_OutputLimiter_Param_InputGain:
            limiter->inputGain = DecibelParameter::DB_TO_K (value);
            break;

        case PKL_OutputLimiter_Param_TruePeak:
            limiter->left.setMode (value != 0.0 ? 1 : 0);
            limiter->right.setMode (value != 0.0 ? 1 : 0);
            break;

        case PKL_OutputLimiter_Param_Threshold:
        {
            // A ceiling of exactly 0 dB sits 0.01 dB lower, clear of full scale.
            double ceiling = DecibelParameter::DB_TO_K (value);
            if (ceiling == 1.0)
                ceiling = DecibelParameter::DB_TO_K (-0.01);
            limiter->left.setCeiling (ceiling);
            limiter->right.setCeiling (ceiling);
            break;
        }

        default:
            break;
    }
}

void PKL_OutputLimiter_reset (PKL_OutputLimiter* limiter)
{
    limiter->left.reset();
    limiter->right.reset();
}

int PKL_OutputLimiter_getLatency (const PKL_OutputLimiter* limiter)
{
    return limiter->left.getLatency();
}

void PKL_OutputLimiter_processSamplesStereo (PKL_OutputLimiter* limiter, const double* inLeft, const double* inRight,
                                             double* outLeft, double* outRight, uint32_t numSamples)
{
    limiter->processStereo (inLeft, inRight, outLeft, outRight, numSamples);
}

void PKL_OutputLimiter_processSamplesStereo_float (PKL_OutputLimiter* limiter, const float* inLeft, const float* inRight,
                                                   float* outLeft, float* outRight, uint32_t numSamples)
{
    limiter->processStereo (inLeft, inRight, outLeft, outRight, numSamples);
}

void PKL_OutputLimiter_processSamplesMono (PKL_OutputLimiter* limiter, const double* input, double* output, uint32_t numSamples)
{
    limiter->processMono (input, output, numSamples);
}

void PKL_OutputLimiter_processSamplesMono_float (PKL_OutputLimiter* limiter, const float* input, float* output, uint32_t numSamples)
{
    limiter->processMono (input, output, numSamples);
}

} // extern "C"
