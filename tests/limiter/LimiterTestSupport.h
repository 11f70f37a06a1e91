#pragma once

// Shared helpers of the limiter tests: owning handles, the engine's configuration, test signals
// and an independent true-peak measurement.

#include "limiter/PKL_Library.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace limtest
{

constexpr double pi = 3.14159265358979323846;
constexpr double engineRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
inline double gainToDb (double g) { return 20.0 * std::log10 (g); }

struct LimiterDeleter
{
    void operator() (PKL_Limiter* l) const { PKL_Limiter_Destroy (l); }
    void operator() (PKL_OutputLimiter* l) const { PKL_OutputLimiter_Destroy (l); }
};

using LimiterPtr = std::unique_ptr<PKL_Limiter, LimiterDeleter>;
using OutputLimiterPtr = std::unique_ptr<PKL_OutputLimiter, LimiterDeleter>;

/** The limiter settings the engine fixes, plus the three it takes from the user. */
struct LimiterSettings
{
    double thresholdDb = -3.0;
    double releaseMs = 50.0;
    int oversampling = 1;
    int bandMode = 2;
    double speed = 3.0;
    bool hold = false;
    double kneeDb = 1.5;
    double midBandTrimDb = 0.0;
    bool midSide = false;
    double dryMix = 0.0;
    double sideOffsetDb = 0.0;
};

inline void applySettings (PKL_Limiter* l, const LimiterSettings& s)
{
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_Threshold, s.thresholdDb);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_Release, s.releaseMs);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_Oversampling, s.oversampling);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_BandMode, s.bandMode);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_Speed, s.speed);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_Hold, s.hold ? 1.0 : 0.0);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_Knee, s.kneeDb);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_MidBandTrim, s.midBandTrimDb);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_MidSide, s.midSide ? 1.0 : 0.0);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_DryMix, s.dryMix);
    PKL_Limiter_setParamValue (l, PKL_Limiter_Param_SideOffset, s.sideOffsetDb);
}

/** A limiter prepared as the engine prepares it: rate and reset first, then the parameters. */
inline LimiterPtr makeEngineLimiter (double rate, const LimiterSettings& s = {})
{
    LimiterPtr l (PKL_Limiter_Create());
    PKL_Limiter_setSampleRate (l.get(), rate);
    PKL_Limiter_reset (l.get());
    applySettings (l.get(), s);
    return l;
}

/** A limiter configured and then reset, so that no crossfade or re-dimensioned window is left
    over from the set-up. */
inline LimiterPtr makeSettledLimiter (double rate, const LimiterSettings& s)
{
    LimiterPtr l (PKL_Limiter_Create());
    PKL_Limiter_setSampleRate (l.get(), rate);
    applySettings (l.get(), s);
    PKL_Limiter_reset (l.get());
    return l;
}

inline OutputLimiterPtr makeOutputLimiter (double rate, double ceilingDb, bool truePeak, bool resetAfterParameters = false)
{
    OutputLimiterPtr l (PKL_OutputLimiter_Create());
    PKL_OutputLimiter_setSampleRate (l.get(), rate);

    if (! resetAfterParameters)
        PKL_OutputLimiter_reset (l.get());

    PKL_OutputLimiter_setParamValue (l.get(), PKL_OutputLimiter_Param_Threshold, ceilingDb);
    PKL_OutputLimiter_setParamValue (l.get(), PKL_OutputLimiter_Param_TruePeak, truePeak ? 1.0 : 0.0);
    PKL_OutputLimiter_setParamValue (l.get(), PKL_OutputLimiter_Param_InputGain, 0.0);

    if (resetAfterParameters)
        PKL_OutputLimiter_reset (l.get());

    return l;
}

struct Stereo
{
    std::vector<double> left, right;

    explicit Stereo (size_t n = 0) : left (n), right (n) {}
    size_t size() const { return left.size(); }
};

/** Processes a whole signal in blocks of the given size (in place on a copy). */
inline Stereo processLimiter (PKL_Limiter* l, const Stereo& in, uint32_t block = 512)
{
    Stereo out = in;
    for (size_t start = 0; start < in.size(); start += block)
    {
        const auto n = (uint32_t) std::min<size_t> (block, in.size() - start);
        PKL_Limiter_processSamplesStereo (l, out.left.data() + start, out.right.data() + start,
                                          out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

inline Stereo processOutputLimiter (PKL_OutputLimiter* l, const Stereo& in, uint32_t block = 512)
{
    Stereo out = in;
    for (size_t start = 0; start < in.size(); start += block)
    {
        const auto n = (uint32_t) std::min<size_t> (block, in.size() - start);
        PKL_OutputLimiter_processSamplesStereo (l, out.left.data() + start, out.right.data() + start,
                                                out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

//==============================================================================
inline std::vector<double> sine (double rate, double frequency, double peak, size_t n, double phase = 0.0)
{
    std::vector<double> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = peak * std::sin (2.0 * pi * frequency * (double) i / rate + phase);
    return x;
}

/** A naive square wave (not band-limited): its true peak lies well above its sample peak. */
inline std::vector<double> square (double rate, double frequency, double peak, size_t n)
{
    std::vector<double> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::fmod (frequency * (double) i / rate, 1.0) < 0.5 ? peak : -peak;
    return x;
}

/** Gaussian noise scaled to the given sample peak. */
inline std::vector<double> noise (double peak, size_t n, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss (0.0, 1.0);
    std::vector<double> x (n);
    double largest = 0.0;
    for (auto& v : x)
    {
        v = gauss (random);
        largest = std::max (largest, std::abs (v));
    }
    for (auto& v : x)
        v *= peak / largest;
    return x;
}

/** Isolated impulses of alternating sign, one every `spacing` samples. */
inline std::vector<double> impulses (double peak, size_t n, size_t spacing)
{
    std::vector<double> x (n, 0.0);
    for (size_t i = spacing / 2, k = 0; i < n; i += spacing, ++k)
        x[i] = (k & 1) ? -peak : peak;
    return x;
}

inline double samplePeak (const std::vector<double>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double p = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

//==============================================================================
/** Independent true-peak measurement: 8x oversampling with a Kaiser-windowed sinc of 2 x 64
    taps per phase, then a parabola through the largest oversampled value and its neighbours.
    Its own under-read is checked by a test; it is not the limiter's estimator. */
class TruePeakMeter
{
public:
    static constexpr int factor = 8;
    static constexpr int halfTaps = 64;

    TruePeakMeter()
    {
        const double beta = 8.0;
        const double norm = besselI0 (beta);
        taps.resize ((size_t) factor * 2 * halfTaps);

        for (int phase = 0; phase < factor; ++phase)
            for (int j = 0; j < 2 * halfTaps; ++j)
            {
                // Tap j weighs input n + 1 - halfTaps + j for the point n + phase / factor.
                const double t = (double) (j - halfTaps + 1) - (double) phase / factor;
                const double sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
                const double r = t / (double) halfTaps;
                const double w = std::abs (r) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - r * r)) / norm;
                taps[(size_t) (phase * 2 * halfTaps + j)] = sinc * w;
            }
    }

    /** Largest magnitude of the band-limited waveform over samples [from, to). */
    double measure (const std::vector<double>& x, size_t from = 0, size_t to = SIZE_MAX) const
    {
        to = std::min (to, x.size());
        double best = samplePeak (x, from, to);
        double values[factor + 2];

        for (size_t n = from; n < to; ++n)
        {
            // Stretches far below the sample peak cannot hold the true peak.
            const double next = n + 1 < x.size() ? x[n + 1] : 0.0;
            if (std::max (std::abs (x[n]), std::abs (next)) < 0.4 * best)
                continue;

            // Points n - 1/8 ... n + 1; phase 0 is the sample itself.
            values[0] = std::abs (interpolate (x, (long) n - 1, factor - 1));
            values[1] = std::abs (x[n]);
            for (int k = 1; k < factor; ++k)
                values[k + 1] = std::abs (interpolate (x, (long) n, k));
            values[factor + 1] = std::abs (next);

            // A parabola through the largest point and its neighbours refines the peak.
            for (int k = 1; k <= factor; ++k)
            {
                const double y0 = values[k - 1], y1 = values[k], y2 = values[k + 1];
                double v = y1;

                if (y1 >= y0 && y1 >= y2)
                {
                    const double den = y0 - 2.0 * y1 + y2;
                    if (den < 0.0)
                    {
                        const double d = 0.5 * (y0 - y2) / den;
                        v = y1 - 0.25 * (y0 - y2) * d;
                    }
                }

                best = std::max (best, v);
            }
        }

        return best;
    }

private:
    double interpolate (const std::vector<double>& x, long n, int phase) const
    {
        const double* t = taps.data() + (size_t) phase * 2 * halfTaps;
        const long first = n + 1 - halfTaps;
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;

        if (first >= 0 && first + 2 * halfTaps <= (long) x.size())
        {
            const double* v = x.data() + first;
            for (int j = 0; j < 2 * halfTaps; j += 4)
            {
                a0 += t[j] * v[j];
                a1 += t[j + 1] * v[j + 1];
                a2 += t[j + 2] * v[j + 2];
                a3 += t[j + 3] * v[j + 3];
            }
            return (a0 + a1) + (a2 + a3);
        }

        for (int j = 0; j < 2 * halfTaps; ++j)
        {
            const long i = first + j;
            if (i >= 0 && i < (long) x.size())
                a0 += t[j] * x[(size_t) i];
        }
        return a0;
    }

    static double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 50; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    std::vector<double> taps;
};

/** Runs a mono signal through `l` in blocks of `block` samples. */
inline std::vector<double> processMono (PKL_Limiter* l, const std::vector<double>& x, uint32_t block = 512)
{
    std::vector<double> y (x.size());
    for (size_t start = 0; start < x.size(); start += block)
    {
        const auto n = (uint32_t) std::min<size_t> (block, x.size() - start);
        PKL_Limiter_processSamplesMono (l, x.data() + start, y.data() + start, n);
    }
    return y;
}

} // namespace limtest
