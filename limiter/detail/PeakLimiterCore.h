#pragma once

// The peak limiter core: one line of up to 32 frames in, the limited line and its gains out.
// Two structures live side by side and are crossfaded when the band mode switches: wideband
// (one gain per channel) and three-band (low/mid/high split at 162 Hz and 6410 Hz, one knee
// gain distributed over the bands). Used with S_Sample for stereo and double for one channel.

#include "limiter/detail/GainStages.h"

#include <cmath>

namespace pkl
{

template <typename T>
class PeakLimiterMono
{
public:
    static constexpr int lineSize = 32;
    using Line = SampleLineBase<T, lineSize>;

    PeakLimiterMono() noexcept
    {
        for (auto& stage : holdStages)
            stage.kneeIndex = 1;
    }

    //==============================================================================
    /** Derives every rate-dependent setting; the two flags are accepted and have no effect.
        Allocates when a hold length changes; the owner resets afterwards. */
    void setSampleRate (double newRate, bool = false, bool = false)
    {
        rate = newRate;
        lowSplit.design (162.0 / rate);
        midSplit.design (6410.0 / rate);
        setSpeed (speed);

        envelopes[0].design (16.666666666666668 / rate);
        envelopes[1].design (25.0 / rate);
        envelopes[2].design (50.0 / rate);

        widebandRelease[0].setPreFilter (33.333333333333336 / rate);
        widebandRelease[1].setPreFilter (200.0 / rate);
        widebandRelease[2].setPreFilter (500.0 / rate);
        multibandRelease[0].setPreFilter (50.0 / rate);
        multibandRelease[1].setPreFilter (250.0 / rate);
        multibandRelease[2].setPreFilter (500.0 / rate);

        widebandSmoother.design (1000.0 / rate);

        crossfadeLength = (int32_t) std::floor (0.3 * rate + 0.5);
        crossfadePosition = widebandTarget ? 0 : crossfadeLength;
    }

    /** Hold, window and release-smoother times scale with the speed. */
    void setSpeed (double newSpeed)
    {
        speed = newSpeed;

        for (auto& stage : holdStages)
            stage.configure (speed, rate);
    }

    /** Release one-poles of all six release stages: slow f/10, medium f/2.5, fast f, with f
        in cycles per sample at the core's rate. */
    void setReleaseFrequency (double f) noexcept
    {
        const double frequencies[3] = { f / 10.0, f / 2.5, f };

        for (int i = 0; i < 3; ++i)
        {
            widebandRelease[i].setRelease (frequencies[i]);
            multibandRelease[i].setRelease (frequencies[i]);
        }
    }

    /** The second knee of every hold stage, for a knee of k dB (k >= 0). */
    void setKneeDb (double kneeDb) noexcept
    {
        const double q = DecibelParameter::DB_TO_K (-kneeDb);

        for (auto& stage : holdStages)
            stage.knees[1].set (1.0, q);
    }

    void setMidBandTrim (double gain) noexcept
    {
        midBandTrim = gain;
        inverseMidBandTrim = 1.0 / gain;
    }

    /** No reduction anywhere; lengths and coefficients stay. */
    void reset() noexcept
    {
        for (auto& stage : holdStages)
            stage.reset();

        lowSplit.clear();
        midSplit.clear();

        for (auto& e : envelopes)
            e.clear();

        for (auto& stage : widebandRelease)
            stage.reset();

        for (auto& stage : multibandRelease)
            stage.reset();

        widebandSmoother.restAt (1.0);
        crossfadePosition = widebandTarget ? 0 : crossfadeLength;
    }

    //==============================================================================
    /** Crossfade of the two structures; a structure that is not needed is not run and keeps
        its state frozen until it runs again. */
    void processLine (Line& line, Line& gains) noexcept
    {
        const int n = line.count;
        const bool pureWideband = widebandTarget && crossfadePosition == 0;
        const bool pureMultiband = ! widebandTarget && crossfadePosition == crossfadeLength;

        Line multiband = line, multibandGains;
        multibandGains.count = n;

        if (! pureWideband)
            processLineMultiband (multiband, multibandGains);

        Line wideband = line, widebandGains;
        widebandGains.count = n;

        if (! pureMultiband)
            processLineWideband (wideband, widebandGains);

        gains.count = n;

        if (pureWideband)
        {
            line = wideband;
            gains = widebandGains;
            return;
        }

        if (pureMultiband)
        {
            line = multiband;
            gains = multibandGains;
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            const double w = (double) crossfadePosition / (double) crossfadeLength;
            line[i] = multiband[i] * w + wideband[i] * (1.0 - w);
            gains[i] = multibandGains[i] * w + widebandGains[i] * (1.0 - w);

            if (widebandTarget)
                crossfadePosition = std::max (0, crossfadePosition - 1);
            else
                crossfadePosition = std::min (crossfadeLength, crossfadePosition + 1);
        }
    }

    /** One gain per channel from the knee on the peak level, refined by the release stages and
        the hold stage. */
    void processLineWideband (Line& line, Line& gains) noexcept
    {
        const int n = line.count;
        PeakLimiterSimple<T>& stage = holdStages[3];
        const SoftKnee& knee = stage.activeKnee();

        for (int i = 0; i < n; ++i)
            gains[i] = knee.getGR (sampleAbs (line[i]) / thresholdFactors);

        if (! releaseStagesOn)
        {
            stage.holdGR (line.samples, gains.samples, n);

            if (! hold)
                for (int i = 0; i < n; ++i)
                    gains[i] = widebandSmoother.process (gains[i]);
        }
        else
        {
            T gainDb[lineSize];
            toDecibels (gains.samples, gainDb, n);

            T stageGains[3][lineSize];
            processGRTogether (widebandRelease, gainDb, stageGains[0], stageGains[1], stageGains[2], n);

            for (const T* released : stageGains)
                soft_min (released, gains.samples, n);

            if (hold)
                stage.holdGR (line.samples, gains.samples, n);
            else
                stage.bypassHoldGRpostprocess (line.samples, gains.samples, n);
        }

        for (int i = 0; i < n; ++i)
            line[i] = line[i] * gains[i];
    }

    /** Three bands with one knee gain for the sum of the band levels, distributed over the
        bands; the low band always releases slowest and the high band fastest. */
    void processLineMultiband (Line& line, Line& gains) noexcept
    {
        const int n = line.count;
        T low[lineSize], mid[lineSize], high[lineSize];
        T levelLow[lineSize], levelMid[lineSize], levelHigh[lineSize];
        T kneeGain[lineSize], gainLow[lineSize], gainMid[lineSize], gainHigh[lineSize];
        const SoftKnee& knee = holdStages[0].activeKnee();

        // The split filters run on local copies, which stay in registers over the line.
        OnePole<T> lowFilter = lowSplit, midFilter = midSplit;

        for (int i = 0; i < n; ++i)
        {
            // The three bands sum exactly to the input.
            low[i] = lowFilter.process (line[i]);
            const T rest = line[i] - low[i];
            mid[i] = midFilter.process (rest);
            high[i] = rest - mid[i];
            levelLow[i] = sampleAbs (low[i]);
            levelMid[i] = sampleAbs (mid[i]);
            levelHigh[i] = sampleAbs (high[i]);
        }

        lowSplit = lowFilter;
        midSplit = midFilter;

        // The sum of the band magnitudes is never below the input's peak, so this is safe.
        if (releaseStagesOn || hold)
            for (int i = 0; i < n; ++i)
                kneeGain[i] = knee.getGR ((levelLow[i] + levelMid[i] + levelHigh[i]) / thresholdFactors);

        if (hold)
        {
            for (int i = 0; i < n; ++i)
            {
                const T envLow = envelopes[0].process (levelLow[i]);
                const T envMid = envelopes[1].process (levelMid[i] * inverseMidBandTrim);
                const T envHigh = envelopes[2].process (levelHigh[i]);

                #pragma GCC unroll 2
                for (int c = 0; c < SampleTraits<T>::numChannels; ++c)
                {
                    double g[3];
                    solveBandGains (ch (levelLow[i], c), ch (levelMid[i], c), ch (levelHigh[i], c),
                                    ch (envLow, c), ch (envMid, c), ch (envHigh, c), ch (kneeGain[i], c), g);
                    ch (gainLow[i], c) = g[0];
                    ch (gainMid[i], c) = g[1];
                    ch (gainHigh[i], c) = g[2];
                }
            }
        }

        if (! releaseStagesOn)
        {
            if (! hold)
            {
                const T bandThreshold = thresholdFactors * thresholdK;

                for (int i = 0; i < n; ++i)
                {
                    gainLow[i] = knee.getGR (levelLow[i] / bandThreshold);
                    gainMid[i] = knee.getGR ((levelMid[i] * inverseMidBandTrim) / bandThreshold);
                    gainHigh[i] = knee.getGR (levelHigh[i] / bandThreshold);
                }
            }

            holdStages[0].holdGR (low, gainLow, n);
            holdStages[1].holdGR (mid, gainMid, n);
            holdStages[2].holdGR (high, gainHigh, n);
        }
        else
        {
            T gainDb[lineSize];
            toDecibels (kneeGain, gainDb, n);

            if (! hold)
            {
                processGRTogether (multibandRelease, gainDb, gainLow, gainMid, gainHigh, n);
                holdStages[0].bypassHoldGRpostprocess (low, gainLow, n);
                holdStages[1].bypassHoldGRpostprocess (mid, gainMid, n);
                holdStages[2].bypassHoldGRpostprocess (high, gainHigh, n);
            }
            else
            {
                T released[3][lineSize];
                processGRTogether (multibandRelease, gainDb, released[0], released[1], released[2], n);
                soft_min (released[0], gainLow, n);
                soft_min (released[1], gainMid, n);
                soft_min (released[2], gainHigh, n);
                holdStages[0].holdGR (low, gainLow, n);
                holdStages[1].holdGR (mid, gainMid, n);
                holdStages[2].holdGR (high, gainHigh, n);
            }
        }

        for (int i = 0; i < n; ++i)
        {
            line[i] = low[i] * gainLow[i] + mid[i] * gainMid[i] + high[i] * gainHigh[i];
            gains[i] = (gainLow[i] + gainMid[i] + gainHigh[i]) / 3.0;
        }
    }

    //==============================================================================
    /** b := smooth minimum of a and b, per channel and frame. */
    void soft_min (const T* a, T* b, int n) const noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            #pragma GCC unroll 2
            for (int c = 0; c < SampleTraits<T>::numChannels; ++c)
                ch (b[i], c) = softMinimum.apply (ch (a[i], c), ch (b[i], c));
        }
    }

    double getKnee (double a, double b) const noexcept { return softMinimum.getKnee (a, b); }

    /** Distributes the knee gain G over the bands for one channel and frame: weights from the
        smoothed envelopes (a band with more energy takes more reduction), then a tangent
        solve for lambda in sum a_K / (1 + w_K lambda) = G * S. */
    static void solveBandGains (double aL, double aM, double aH, double eL, double eM, double eH, double G, double* g) noexcept
    {
        eL = std::max (0.0, eL);
        eM = std::max (0.0, eM);
        eH = std::max (0.0, eH);
        const double e = eL + eM + eH;

        if (G == 1.0 || e == 0.0)
        {
            g[0] = g[1] = g[2] = 1.0;
            return;
        }

        const double wL = std::max (0.01, eL / e);
        const double wM = std::max (0.01, eM / e);
        const double wH = std::max (0.01, eH / e);
        const double s = aL + aM + aH;
        const double target = G * s;
        double lambda = (1.0 - G) * s / (wH * aH + wM * aM + wL * aL);

        for (int step = 0; step < 10; ++step)
        {
            const double dL = 1.0 + wL * lambda;
            const double dM = 1.0 + wM * lambda;
            const double dH = 1.0 + wH * lambda;
            const double f = aL / dL + aM / dM + aH / dH - target;
            const double slope = -(aL * wL / (dL * dL) + aM * wM / (dM * dM) + aH * wH / (dH * dH));
            const double delta = f / slope;
            lambda -= delta;

            if (std::abs (delta) < 1e-8)
                break;
        }

        if (! (lambda >= 0.0))
        {
            g[0] = g[1] = g[2] = 1.0;
            return;
        }

        g[0] = 1.0 / (1.0 + wL * lambda);
        g[1] = 1.0 / (1.0 + wM * lambda);
        g[2] = 1.0 / (1.0 + wH * lambda);
    }

    //==============================================================================
    double rate = 44100.0;
    double speed = 1.0;
    bool hold = true;
    bool threeBand = true;
    int32_t crossfadeLength = 1600;
    int32_t crossfadePosition = 0;
    bool widebandTarget = true;
    double midBandTrim = 1.0, inverseMidBandTrim = 1.0;
    T thresholdFactors = SampleTraits<T>::splat (1.0);
    PeakLimiterSimple<T> holdStages[4]; ///< low, mid, high, wideband
    OnePole<T> lowSplit, midSplit;
    Bessel3<T> envelopes[3];
    bool releaseStagesOn = true;
    WeakLimiter<T> multibandRelease[3]; ///< slow, medium, fast
    WeakLimiter<T> widebandRelease[3];  ///< slow, medium, fast
    Bessel3<T> widebandSmoother;

private:
    static double& ch (T& x, int c) noexcept { return SampleTraits<T>::channel (x, c); }
    static double ch (const T& x, int c) noexcept { return SampleTraits<T>::channel (x, c); }

    static void toDecibels (const T* gains, T* gainDb, int n) noexcept { gainToDbLine (gains, gainDb, n); }

    SoftMinimum softMinimum;
    double thresholdK = DecibelParameter::DB_TO_K (-3.0);
};

} // namespace pkl
