#pragma once

// The gain stages the peak limiter core builds every gain from: the static soft knee, the
// release stage working in dB, the smooth minimum of two gains and the look-ahead hold stage.
// Gains are linear factors per channel (1 = no reduction); channels are never linked.

#include "limiter/detail/vfilters.h"

#include <algorithm>
#include <cmath>

namespace pkl
{

//==============================================================================
/** Static curve from a level (relative to the threshold) to a gain: 1 below the knee, an odd
    polynomial through the knee, and c / |x| above it so that the output level stays at c. */
struct SoftKnee
{
    double threshold = 1.0; ///< c
    double ratio = 1.0;     ///< q, 0 < q <= 1; a knee of k dB has q = 10^(-k/20)
    double start = 1.0;     ///< c * q
    double end = 1.0;       ///< c * (2 - q)
    double halfWidth = 0.0; ///< (end - start) / 2

    void set (double c, double q) noexcept
    {
        threshold = c;
        ratio = q;
        start = c * q;
        end = c * (2.0 - q);
        halfWidth = (end - start) / 2.0;
    }

    double gainForLevel (double level) const noexcept
    {
        const double a = std::abs (level);

        if (a < start)
            return 1.0;

        if (a < end)
        {
            // Value 1 and slope 0 at u = 2: the output level reaches exactly c at the knee's end.
            const double u = (a - start) / halfWidth;
            const double u2 = u * u;
            const double u5 = u2 * u2 * u;
            const double u7 = u5 * u2;
            const double u9 = u7 * u2;
            const double u11 = u9 * u2;
            const double y = start + halfWidth * (u - 0.173828125 * u5 + 0.07080078125 * u7 - 0.0115966796875 * u9 + 0.000701904296875 * u11);
            return y / a;
        }

        return threshold / a;
    }

    template <typename T>
    T getGR (const T& x) const noexcept
    {
        T g = x;
        #pragma GCC unroll 2
        for (int c = 0; c < SampleTraits<T>::numChannels; ++c)
            SampleTraits<T>::channel (g, c) = gainForLevel (SampleTraits<T>::channel (x, c));
        return g;
    }
};

//==============================================================================
/** Smooth minimum of two gains. Near full gain it is the plain minimum; the blend widens as
    the reduction deepens towards 3 dB. The two constants are 10^(-3/20). */
struct SoftMinimum
{
    double softKnee = DecibelParameter::DB_TO_K (-3.0);
    double minXSoftKnee = DecibelParameter::DB_TO_K (-3.0);

    double getKnee (double a, double b) const noexcept
    {
        const double m = std::min (a, b);

        if (m >= 1.0)
            return 1.0;

        if (m <= minXSoftKnee)
            return softKnee;

        return softKnee + (1.0 - softKnee) * (m - minXSoftKnee) / (1.0 - minXSoftKnee);
    }

    /** The smooth minimum of a and b, with r = a / b compared against the knee. */
    double apply (double a, double b) const noexcept
    {
        const double k = getKnee (a, b);
        const double r = a / b;

        if (r <= k)
            return a;

        if (r < 2.0 - k)
            return b * ((r + k) * (r + k) / 4.0 - r) / (k - 1.0);

        return b;
    }
};

//==============================================================================
/** Release stage on gains in dB: a third-order pre-filter, then the output follows more
    reduction at once and returns with a one-pole release. Its state starts at 0 dB. */
template <typename T>
class WeakLimiter
{
public:
    /** Normalised frequency of the release one-pole (0.5 or more passes through). */
    void setRelease (double normalisedFrequency) noexcept { release = designOnePole (normalisedFrequency); }
    void setPreFilter (double normalisedFrequency) noexcept { preFilter.design (normalisedFrequency); }

    /** One gain in dB through the pre-filter and the release, still in dB. */
    T step (const T& gainDb) noexcept
    {
        const T y = preFilter.process (gainDb);
        T out = y;

        #pragma GCC unroll 2
        for (int c = 0; c < SampleTraits<T>::numChannels; ++c)
        {
            const double yc = SampleTraits<T>::channel (y, c);
            double& lastIn = SampleTraits<T>::channel (lastInput, c);
            double& lastOut = SampleTraits<T>::channel (lastOutput, c);
            const double o = yc < lastOut ? yc : release.b0 * yc + release.b1 * lastIn + release.a1 * lastOut;
            lastIn = yc;
            lastOut = o;
            SampleTraits<T>::channel (out, c) = o;
        }

        return out;
    }

    /** Turns n gains in dB into linear gains: the release runs in dB over the line, then the
        whole line is converted at once. */
    void processGR (const T* gainDb, T* gain, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            gain[i] = step (gainDb[i]);

        dbToGainLine (gain, gain, n);
    }

    void reset() noexcept
    {
        lastInput = lastOutput = T {};
        preFilter.clear();
    }

    const OnePoleCoeffs& getRelease() const noexcept { return release; }

    friend void processGRTogether (WeakLimiter<S_Sample> (&stages)[3], const S_Sample* gainDb, S_Sample* gain0,
                                   S_Sample* gain1, S_Sample* gain2, int n) noexcept;

private:
    OnePoleCoeffs release;
    T lastInput {}, lastOutput {};
    Bessel3<T> preFilter;
};

/** Three release stages on the same gains in dB, side by side so that their recursions
    overlap; each line of gains is what the stage's own processGR gives. */
template <typename T>
void processGRTogether (WeakLimiter<T> (&stages)[3], const T* gainDb, T* gain0, T* gain1, T* gain2, int n) noexcept
{
    // Local copies keep the recursions' state in registers over the line.
    WeakLimiter<T> s0 = stages[0], s1 = stages[1], s2 = stages[2];

    for (int i = 0; i < n; ++i)
    {
        const T x = gainDb[i];
        gain0[i] = s0.step (x);
        gain1[i] = s1.step (x);
        gain2[i] = s2.step (x);
    }

    stages[0] = s0;
    stages[1] = s1;
    stages[2] = s2;

    dbToGainLine (gain0, gain0, n);
    dbToGainLine (gain1, gain1, n);
    dbToGainLine (gain2, gain2, n);
}

/** The stereo form: where the machine runs AVX2, the six recursions (three stages, two
    channels) run as the lanes of two vectors, each lane with the scalar form's operations in
    the same order, so the gains are the same bits either way. */
inline void processGRTogether (WeakLimiter<S_Sample> (&stages)[3], const S_Sample* gainDb, S_Sample* gain0,
                               S_Sample* gain1, S_Sample* gain2, int n) noexcept
{
    if (! releaseLanesAvailable())
    {
        processGRTogether<S_Sample> (stages, gainDb, gain0, gain1, gain2, n);
        return;
    }

    // Lanes 2k and 2k + 1 are stage k's two channels; lanes 6 and 7 pass zeros through.
    ReleaseLanes lanes {};

    for (int lane = 6; lane < 8; ++lane)
        lanes.coefficients[0][lane] = lanes.coefficients[7][lane] = 1.0;

    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 2; ++c)
        {
            const WeakLimiter<S_Sample>& w = stages[k];
            const Bessel3<S_Sample>& f = w.preFilter;
            const double values[10] = { f.k.b0, f.k.b1, f.k.b2, f.k.b3, f.k.a1, f.k.a2, f.k.a3, w.release.b0, w.release.b1, w.release.a1 };
            const double states[8] = { f.x1[c], f.x2[c], f.x3[c], f.y1[c], f.y2[c], f.y3[c], w.lastInput[c], w.lastOutput[c] };

            for (int j = 0; j < 10; ++j)
                lanes.coefficients[j][2 * k + c] = values[j];
            for (int j = 0; j < 8; ++j)
                lanes.state[j][2 * k + c] = states[j];
        }

    runReleaseLanes (lanes, &gainDb[0].l, &gain0[0].l, &gain1[0].l, &gain2[0].l, n);

    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 2; ++c)
        {
            WeakLimiter<S_Sample>& w = stages[k];
            Bessel3<S_Sample>& f = w.preFilter;
            double* states[8] = { &f.x1[c], &f.x2[c], &f.x3[c], &f.y1[c], &f.y2[c], &f.y3[c], &w.lastInput[c], &w.lastOutput[c] };

            for (int j = 0; j < 8; ++j)
                *states[j] = lanes.state[j][2 * k + c];
        }

    dbToGainLine (gain0, gain0, n);
    dbToGainLine (gain1, gain1, n);
    dbToGainLine (gain2, gain2, n);
}

//==============================================================================
/** Look-ahead machinery of a hold stage: the minimum of the last W gains, smoothed, while the
    signal waits L frames so that the reduction is in place when a peak leaves the delay. */
template <typename T>
struct PeakHoldDetector
{
    Bessel2<T> holdSmoother;
    LongDelayLineMinBase<T> minimumWindow;
    DelayLineBase<T> signalDelay;
    DelayLineBase<T> gainDelay;

    /** No reduction: smoother at rest at gain 1, window full of 1, delays empty. */
    void reset() noexcept
    {
        holdSmoother.restAt (1.0);
        minimumWindow.fill (SampleTraits<T>::splat (1.0));
        signalDelay.clear (T {});
        gainDelay.clear (SampleTraits<T>::splat (1.0));
    }
};

/** One hold stage: two knees (the second one is the limiter's knee parameter), the hold
    detector and the release smoother that brings the gain back after the hold. */
template <typename T>
class PeakLimiterSimple
{
public:
    PeakLimiterSimple() noexcept
    {
        knees[0].set (1.0, DecibelParameter::DB_TO_K (-6.0));
        knees[1].set (1.0, DecibelParameter::DB_TO_K (-1.5));
    }

    /** Lengths and smoothers for a speed at the core's rate; allocates when a length changes. */
    void configure (double speed, double rate)
    {
        const int hold = clampedLength (std::ceil (1.344e-4 * speed * rate));
        const int window = clampedLength (std::ceil (4.687500000000001 * (1.344e-4 * speed) * rate));

        detector.minimumWindow.setDelay (window);
        detector.signalDelay.setDelay (hold, T {});
        detector.gainDelay.setDelay (hold, SampleTraits<T>::splat (1.0));
        detector.holdSmoother.design (0.4811252243246881 / hold);
        holdLength = hold;
        releaseSmoother.design ((1.0 / (0.0054975 * speed)) / rate);
    }

    /** Look-ahead hold: gains pass the minimum window, the hold smoother and the release
        smoother; the signal is delayed by the hold length. */
    void holdGR (T* signal, T* gains, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const T minimum = detector.minimumWindow.push (gains[i]);
            const T y = detector.holdSmoother.process (minimum);
            const T smoothed = releaseSmoother.next (y);
            T out = y;

            #pragma GCC unroll 2
            for (int c = 0; c < SampleTraits<T>::numChannels; ++c)
            {
                const double yc = SampleTraits<T>::channel (y, c);
                if (! (yc < SampleTraits<T>::channel (releaseSmoother.y1, c)))
                    SampleTraits<T>::channel (out, c) = SampleTraits<T>::channel (smoothed, c);
            }

            releaseSmoother.shift (y, out);
            gains[i] = out;
            signal[i] = detector.signalDelay.exchange (signal[i]);
        }
    }

    /** Hold bypassed: gains and signal are both delayed by the hold length, so the latency
        does not depend on the hold switch. */
    void bypassHoldGRpostprocess (T* signal, T* gains, int n) noexcept
    {
        detector.gainDelay.process (gains, n);
        detector.signalDelay.process (signal, n);
    }

    void reset() noexcept
    {
        detector.reset();
        releaseSmoother.restAt (1.0);
    }

    const SoftKnee& activeKnee() const noexcept { return knees[kneeIndex]; }

    SoftKnee knees[2];
    int kneeIndex = 0;
    PeakHoldDetector<T> detector;
    int holdLength = 0;
    Bessel2<T> releaseSmoother;

    /** Longest hold or window (frames): guards against absurd speeds and rates. */
    static constexpr int maxLength = 1 << 18;

private:
    static int clampedLength (double frames) noexcept
    {
        if (! (frames >= 1.0))
            return 1;
        return frames > (double) maxLength ? maxLength : (int) frames;
    }
};

} // namespace pkl
