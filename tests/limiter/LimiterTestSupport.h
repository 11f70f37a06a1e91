#pragma once

// Shared helpers of the limiter tests: owning handles, the engine's configuration and test
// signals. The true-peak reference is TruePeakMeter.h.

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
