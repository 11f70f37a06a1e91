#include "limiter/detail/vfilters.h"

#include "limiter/detail/Quads.h"

#include <cmath>
#include <cstring>

namespace pkl
{

namespace
{
constexpr double pi = 3.14159265358979323846;

double windowValue (FirWindow::Type window, double t) noexcept
{
    switch (window)
    {
        case FirWindow::blackmanHarris4:
            return 0.358750287312166 - 0.4882901074726 * std::cos (2.0 * pi * t)
                   + 0.141279712970519 * std::cos (4.0 * pi * t) - 0.011679892244715 * std::cos (6.0 * pi * t);

        case FirWindow::cosine7:
            return 0.2712203605850388 - 0.4334446123274422 * std::cos (2.0 * pi * t)
                   + 0.2180041228929303 * std::cos (4.0 * pi * t) - 0.06578534329560609 * std::cos (6.0 * pi * t)
                   + 0.01076186730534183 * std::cos (8.0 * pi * t) - 0.0007700127105808265 * std::cos (10.0 * pi * t)
                   + 0.00001368088305992921 * std::cos (12.0 * pi * t);

        case FirWindow::hann:
            return (1.0 - std::cos (2.0 * pi * t)) / 2.0;

        case FirWindow::sinc:
        {
            const double v = 2.0 * t - 1.0;
            return v == 0.0 ? 1.0 : std::sin (pi * v) / (pi * v);
        }

        case FirWindow::rectangular:
        default:
            return 1.0;
    }
}
} // namespace

std::vector<double> generateHalfBandFilter (unsigned numTaps, double x, FirWindow::Type window, unsigned trim)
{
    if (numTaps == 0 || 2 * trim >= numTaps)
        return {};

    std::vector<double> h (numTaps);
    const double centre = (double) (numTaps - 1) / 2.0;
    const double span = numTaps > 1 ? (double) (numTaps - 1) : 1.0;

    for (unsigned j = 0; j < numTaps; ++j)
    {
        const double v = ((double) j - centre) / (x / 2.0);
        double tap;

        if (v == 0.0)
            tap = 1.0;
        else if (v == std::floor (v))
            tap = 0.0; // exact zeros make the polyphase split exact
        else
            tap = std::sin (pi * v) / (pi * v);

        h[j] = tap * windowValue (window, (double) j / span);
    }

    std::vector<double> kept (h.begin() + trim, h.end() - trim);
    double sum = 0.0;

    for (double tap : kept)
        sum += tap;

    for (double& tap : kept)
        tap /= sum;

    return kept;
}

OnePoleCoeffs designOnePole (double u) noexcept
{
    OnePoleCoeffs c;

    if (! (u < 0.5))
        return c;

    const double k = std::tan (pi * u);
    c.b0 = k / (1.0 + k);
    c.b1 = c.b0;
    c.a1 = (1.0 - k) / (1.0 + k);
    return c;
}

Bessel2Coeffs designBessel2 (double u) noexcept
{
    Bessel2Coeffs c;

    if (! (u < 0.5))
        return c;

    // Prototype 3 / (s^2 + 3s + 3) with its unit frequency at u, bilinear transform.
    const double co = std::cos (2.0 * pi * u);
    const double si = std::sin (2.0 * pi * u);
    const double d = 3.0 * si + 4.0 - 2.0 * co;
    c.b0 = 3.0 * (1.0 - co) / d;
    c.b1 = 2.0 * c.b0;
    c.b2 = c.b0;
    c.a1 = (8.0 * co - 4.0) / d;
    c.a2 = (3.0 * si + 2.0 * co - 4.0) / d;
    return c;
}

Bessel3Coeffs designBessel3 (double u) noexcept
{
    Bessel3Coeffs c;

    if (! (u < 0.5))
        return c;

    // Prototype 15 / (s^3 + 6s^2 + 15s + 15) scaled so that u is its -3 dB point, bilinear
    // transform with pre-warping.
    const double k = 1.7556723686812092 / std::tan (pi * u);
    const double k2 = k * k;
    const double k3 = k2 * k;
    const double d = k3 + 6.0 * k2 + 15.0 * k + 15.0;
    c.b0 = 15.0 / d;
    c.b1 = 45.0 / d;
    c.b2 = 45.0 / d;
    c.b3 = 15.0 / d;
    c.a1 = (3.0 * k3 + 6.0 * k2 - 15.0 * k - 45.0) / d;
    c.a2 = (-3.0 * k3 + 6.0 * k2 + 15.0 * k - 45.0) / d;
    c.a3 = (k3 - 6.0 * k2 + 15.0 * k - 15.0) / d;
    return c;
}

//==============================================================================

namespace
{
/** exp (x) = 2^n exp (r) with |r| <= ln 2 / 2, where the Taylor series to r^12 is exact to
    about 2e-16; adding and removing 1.5 * 2^52 rounds to the nearest integer and leaves n in
    the low bits. Inputs are held inside the range where the result is a normal number. The
    same expressions serve one value or four, so every lane gets the same bits. */
template <typename V, typename I>
PKL_ALWAYS_INLINE V expOf (V x) noexcept
{
    constexpr double round = 6755399441055744.0;
    x = x * 0.1151292546497023; // ln 10 / 20
    x = x < -708.0 ? x * 0.0 - 708.0 : x;
    x = x > 708.0 ? x * 0.0 + 708.0 : x;
    const V t = x * 1.4426950408889634 + round;
    const V n = t - round;
    const V r = (x - n * 0.6931471803691238) - n * 1.9082149292705877e-10;
    V p = r * 2.08767569878680989792e-9 + 2.50521083854417187751e-8;
    p = p * r + 2.75573192239858906526e-7;
    p = p * r + 2.75573192239858906526e-6;
    p = p * r + 2.48015873015873015873e-5;
    p = p * r + 1.98412698412698412698e-4;
    p = p * r + 1.38888888888888888889e-3;
    p = p * r + 8.33333333333333333333e-3;
    p = p * r + 4.16666666666666666667e-2;
    p = p * r + 1.66666666666666666667e-1;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    I bits;
    std::memcpy (&bits, &t, sizeof bits);
    I roundBits;
    const V roundValue = x * 0.0 + round;
    std::memcpy (&roundBits, &roundValue, sizeof roundBits);
    bits = (bits - roundBits + 1023) << 52;
    V scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

/** log k = e ln 2 + log m with m in [sqrt 1/2, sqrt 2); log m = 2 atanh s with
    s = (m - 1) / (m + 1), |s| <= 0.172, whose odd series to s^23 is exact to about 1e-17.
    For positive normal k only; the caller redoes any other value. */
template <typename V, typename I>
PKL_ALWAYS_INLINE V decibelsOf (V k) noexcept
{
    I bits;
    std::memcpy (&bits, &k, sizeof bits);
    I e = (bits >> 52) - 1023;
    bits = (bits & 0x000fffffffffffffll) | 0x3ff0000000000000ll;
    V m;
    std::memcpy (&m, &bits, sizeof m);
    const V half = m * 0.5;
    const auto high = m > 1.4142135623730951;
    m = high ? half : m;
    e = e - (I) high; // a true comparison is -1 in every lane
    // e + 1.5 * 2^52, read as a double, less 1.5 * 2^52 is e.
    I magicBits = e + 0x4338000000000000ll;
    V ed;
    std::memcpy (&ed, &magicBits, sizeof ed);
    ed = ed - 6755399441055744.0;
    const V s = (m - 1.0) / (m + 1.0);
    const V s2 = s * s;
    V p = s2 * (1.0 / 23.0) + 1.0 / 21.0;
    p = p * s2 + 1.0 / 19.0;
    p = p * s2 + 1.0 / 17.0;
    p = p * s2 + 1.0 / 15.0;
    p = p * s2 + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    p = p * s2 + 1.0;
    return (ed * 0.6931471805599453 + 2.0 * s * p) * 8.685889638065035; // 20 / ln 10
}



/** One value through the same expressions as a lane. */
PKL_ALWAYS_INLINE double expOfOne (double x) noexcept
{
#if defined(__GNUC__)
    Quad v = { x, x, x, x };
    return expOf<Quad, QuadIndex> (v)[0];
#else
    return std::exp (x * 0.1151292546497023);
#endif
}

PKL_ALWAYS_INLINE double decibelsOfOne (double k) noexcept
{
#if defined(__GNUC__)
    Quad v = { k, k, k, k };
    return decibelsOf<Quad, QuadIndex> (v)[0];
#else
    return std::log (k) * 8.685889638065035;
#endif
}

bool isPositiveNormal (double k) noexcept
{
    return k >= 2.2250738585072014e-308 && k <= 1.7976931348623157e308;
}

PKL_ALWAYS_INLINE void dbToGainBody (const double* db, double* gain, int count) noexcept
{
    int i = 0;
#if defined(__GNUC__)
    for (; i + 4 <= count; i += 4)
    {
        storeQuad (gain + i, expOf<Quad, QuadIndex> (loadQuad (db + i)));
    }
#endif
    for (; i < count; ++i)
        gain[i] = expOfOne (db[i]);
}

PKL_ALWAYS_INLINE void gainToDbBody (const double* gain, double* db, int count) noexcept
{
    int i = 0;
#if defined(__GNUC__)
    for (; i + 4 <= count; i += 4)
    {
        const Quad k = loadQuad (gain + i);
        const Quad d = decibelsOf<Quad, QuadIndex> (k);

        for (int lane = 0; lane < 4; ++lane)
            db[i + lane] = isPositiveNormal (k[lane]) ? d[lane] : std::log (k[lane]) * 8.685889638065035;
    }
#endif
    for (; i < count; ++i)
        db[i] = isPositiveNormal (gain[i]) ? decibelsOfOne (gain[i]) : std::log (gain[i]) * 8.685889638065035;
}

void dbToGainPortable (const double* db, double* gain, int count) noexcept { dbToGainBody (db, gain, count); }
void gainToDbPortable (const double* gain, double* db, int count) noexcept { gainToDbBody (gain, db, count); }

// Chosen once at run time, as the true-peak clipper chooses its sums (not target_clones,
// whose resolver runs before a sanitizer's run-time is set up).
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("avx2,fma"))) void dbToGainFast (const double* db, double* gain, int count) noexcept { dbToGainBody (db, gain, count); }
__attribute__ ((target ("avx2,fma"))) void gainToDbFast (const double* gain, double* db, int count) noexcept { gainToDbBody (gain, db, count); }
#else
void dbToGainFast (const double* db, double* gain, int count) noexcept { dbToGainBody (db, gain, count); }
void gainToDbFast (const double* gain, double* db, int count) noexcept { gainToDbBody (gain, db, count); }
#endif

using Conversion = void (*) (const double*, double*, int) noexcept;

// Chosen while the library loads, so that the audio thread never meets a first-use guard.
const Conversion dbToGainChosen = machineHasAvx2() ? dbToGainFast : dbToGainPortable;
const Conversion gainToDbChosen = machineHasAvx2() ? gainToDbFast : gainToDbPortable;
#if defined(__GNUC__) && defined(__x86_64__)
PKL_ALWAYS_INLINE void releaseLanesBody (ReleaseLanes& lanes, const double* gainDb, double* gain0, double* gain1, double* gain2,
                                         int n) noexcept
{
    Quad a[10], b[10], sa[8], sb[8];

    for (int j = 0; j < 10; ++j)
        a[j] = loadQuad (lanes.coefficients[j]), b[j] = loadQuad (lanes.coefficients[j] + 4);
    for (int j = 0; j < 8; ++j)
        sa[j] = loadQuad (lanes.state[j]), sb[j] = loadQuad (lanes.state[j] + 4);

    for (int i = 0; i < n; ++i)
    {
        const double l = gainDb[2 * i], r = gainDb[2 * i + 1];
        const Quad xa = { l, r, l, r }, xb = { l, r, 0.0, 0.0 };
        const Quad ya = a[0] * xa + a[1] * sa[0] + a[2] * sa[1] + a[3] * sa[2] + a[4] * sa[3] + a[5] * sa[4] + a[6] * sa[5];
        const Quad yb = b[0] * xb + b[1] * sb[0] + b[2] * sb[1] + b[3] * sb[2] + b[4] * sb[3] + b[5] * sb[4] + b[6] * sb[5];
        sa[2] = sa[1], sa[1] = sa[0], sa[0] = xa, sa[5] = sa[4], sa[4] = sa[3], sa[3] = ya;
        sb[2] = sb[1], sb[1] = sb[0], sb[0] = xb, sb[5] = sb[4], sb[4] = sb[3], sb[3] = yb;
        const Quad oa = ya < sa[7] ? ya : a[7] * ya + a[8] * sa[6] + a[9] * sa[7];
        const Quad ob = yb < sb[7] ? yb : b[7] * yb + b[8] * sb[6] + b[9] * sb[7];
        sa[6] = ya, sa[7] = oa, sb[6] = yb, sb[7] = ob;
        gain0[2 * i] = oa[0], gain0[2 * i + 1] = oa[1];
        gain1[2 * i] = oa[2], gain1[2 * i + 1] = oa[3];
        gain2[2 * i] = ob[0], gain2[2 * i + 1] = ob[1];
    }

    for (int j = 0; j < 8; ++j)
        storeQuad (lanes.state[j], sa[j]), storeQuad (lanes.state[j] + 4, sb[j]);
}

/** No fused multiply-add here: each lane must round as the scalar form does. */
__attribute__ ((target ("avx2"))) void releaseLanesFast (ReleaseLanes& lanes, const double* gainDb, double* gain0, double* gain1,
                                                        double* gain2, int n) noexcept
{
    releaseLanesBody (lanes, gainDb, gain0, gain1, gain2, n);
}

const bool releaseLanesChosen = machineHasAvx2();
#else
void releaseLanesFast (ReleaseLanes&, const double*, double*, double*, double*, int) noexcept {}
const bool releaseLanesChosen = false;
#endif
} // namespace

bool releaseLanesAvailable() noexcept { return releaseLanesChosen; }

void runReleaseLanes (ReleaseLanes& lanes, const double* gainDb, double* gain0, double* gain1, double* gain2, int n) noexcept
{
    releaseLanesFast (lanes, gainDb, gain0, gain1, gain2, n);
}

void dbToGainValues (const double* db, double* gain, int count) noexcept { dbToGainChosen (db, gain, count); }
void gainToDbValues (const double* gain, double* db, int count) noexcept { gainToDbChosen (gain, db, count); }

} // namespace pkl
