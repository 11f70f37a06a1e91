#pragma once

// Sample types shared by every stage of the limiter library: the stereo frame, the fixed-size
// line that all processing works on, and the decibel conversions.

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

namespace pkl
{

/** A stereo frame of two doubles: left and right, or mid and side while mid/side is on.
    Arithmetic is component-wise, so every stage computes each channel exactly as it would
    compute a single double; that keeps the one-channel and the stereo paths bit-identical. */
struct S_Sample
{
    double l;
    double r;

    /** Left unset, as a double is: the lines of frames are written before they are read, and
        zeroing every scratch line cost more than the work on it. S_Sample {} is zero. */
    S_Sample() noexcept = default;
    constexpr S_Sample (double left, double right) noexcept : l (left), r (right) {}
    explicit constexpr S_Sample (double both) noexcept : l (both), r (both) {}

    constexpr double& operator[] (int channel) noexcept { return channel == 0 ? l : r; }
    constexpr double operator[] (int channel) const noexcept { return channel == 0 ? l : r; }

    constexpr S_Sample& operator+= (const S_Sample& o) noexcept { l += o.l; r += o.r; return *this; }
    constexpr S_Sample& operator-= (const S_Sample& o) noexcept { l -= o.l; r -= o.r; return *this; }
    constexpr S_Sample& operator*= (const S_Sample& o) noexcept { l *= o.l; r *= o.r; return *this; }
    constexpr S_Sample& operator*= (double k) noexcept { l *= k; r *= k; return *this; }
};

constexpr S_Sample operator+ (S_Sample a, const S_Sample& b) noexcept { return { a.l + b.l, a.r + b.r }; }
constexpr S_Sample operator- (S_Sample a, const S_Sample& b) noexcept { return { a.l - b.l, a.r - b.r }; }
constexpr S_Sample operator* (const S_Sample& a, const S_Sample& b) noexcept { return { a.l * b.l, a.r * b.r }; }
constexpr S_Sample operator/ (const S_Sample& a, const S_Sample& b) noexcept { return { a.l / b.l, a.r / b.r }; }
constexpr S_Sample operator* (double k, const S_Sample& a) noexcept { return { k * a.l, k * a.r }; }
constexpr S_Sample operator* (const S_Sample& a, double k) noexcept { return { a.l * k, a.r * k }; }
constexpr S_Sample operator/ (const S_Sample& a, double k) noexcept { return { a.l / k, a.r / k }; }
constexpr S_Sample operator+ (const S_Sample& a, double k) noexcept { return { a.l + k, a.r + k }; }
constexpr S_Sample operator- (double k, const S_Sample& a) noexcept { return { k - a.l, k - a.r }; }

/** Per-type access so that channel-wise code is written once for double and S_Sample. The
    channel loops are unrolled ("#pragma GCC unroll 2"), so that each access names its member
    and the frames stay in registers. */
template <typename T>
struct SampleTraits;

template <>
struct SampleTraits<double>
{
    static constexpr int numChannels = 1;
    static constexpr double& channel (double& x, int) noexcept { return x; }
    static constexpr double channel (const double& x, int) noexcept { return x; }
    static constexpr double splat (double v) noexcept { return v; }
};

template <>
struct SampleTraits<S_Sample>
{
    static constexpr int numChannels = 2;
    static constexpr double& channel (S_Sample& x, int c) noexcept { return x[c]; }
    static constexpr double channel (const S_Sample& x, int c) noexcept { return x[c]; }
    static constexpr S_Sample splat (double v) noexcept { return S_Sample (v); }
};

template <typename T>
inline T sampleAbs (const T& x) noexcept
{
    T y = x;
    #pragma GCC unroll 2
    for (int c = 0; c < SampleTraits<T>::numChannels; ++c)
        SampleTraits<T>::channel (y, c) = std::abs (SampleTraits<T>::channel (x, c));
    return y;
}

/** A line of at most N frames and its count of valid frames; one spare frame is never read. */
template <typename T, int N>
struct SampleLineBase
{
    static constexpr int capacity = N;

    T samples[(size_t) N + 1] {};
    int32_t count = 0;

    T& operator[] (int i) noexcept { return samples[i]; }
    const T& operator[] (int i) const noexcept { return samples[i]; }
};

/** Decibel conversions used throughout the library; each keeps its scale as a local constant. */
struct DecibelParameter
{
    static double DB_TO_K (double db) noexcept
    {
        constexpr double scale = 0.1151292546497023; // ln 10 / 20
        return std::exp (db * scale);
    }

    static double K_TO_DB (double k) noexcept
    {
        constexpr double scale = 8.685889638065035; // 20 / ln 10
        return std::log (k) * scale;
    }
};

/** The decibel conversions of the per-sample gain paths, a line at a time and several values
    per instruction: the same values as DecibelParameter to within a few units in the last
    place. Values are taken as they come in memory (a stereo line is 2n doubles). */
void dbToGainValues (const double* db, double* gain, int count) noexcept;
void gainToDbValues (const double* gain, double* db, int count) noexcept;

template <typename T>
inline void dbToGainLine (const T* db, T* gain, int n) noexcept
{
    static_assert (sizeof (T) == SampleTraits<T>::numChannels * sizeof (double), "frames are packed doubles");
    dbToGainValues (reinterpret_cast<const double*> (db), reinterpret_cast<double*> (gain), n * SampleTraits<T>::numChannels);
}

template <typename T>
inline void gainToDbLine (const T* gain, T* db, int n) noexcept
{
    static_assert (sizeof (T) == SampleTraits<T>::numChannels * sizeof (double), "frames are packed doubles");
    gainToDbValues (reinterpret_cast<const double*> (gain), reinterpret_cast<double*> (db), n * SampleTraits<T>::numChannels);
}

/** Six release recursions side by side (see processGRTogether): per lane, a third-order
    filter with coefficients b0 b1 b2 b3 a1 a2 a3, then a release one-pole (b0 b1 a1) that
    follows lower values at once. State per lane: x1 x2 x3 y1 y2 y3, last input, last output. */
struct ReleaseLanes
{
    double coefficients[10][8];
    double state[8][8];
};

/** True where runReleaseLanes has its vector form (AVX2); chosen while the library loads. */
bool releaseLanesAvailable() noexcept;
/** Runs n stereo frames of gains in dB (2n values) through lanes 0-5; lanes 2k and 2k + 1
    write frames of gainK. Only where releaseLanesAvailable(). */
void runReleaseLanes (ReleaseLanes& lanes, const double* gainDb, double* gain0, double* gain1, double* gain2, int n) noexcept;

/** Flushes denormals to zero for the lifetime of the object: the recursive filters decay
    towards zero on silence and would otherwise slow to a crawl. */
class ScopedFlushDenormals
{
public:
#if defined(__SSE__) || defined(_M_X64)
    ScopedFlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~ScopedFlushDenormals() { _mm_setcsr (saved); }

private:
    unsigned int saved;
#else
    ScopedFlushDenormals() noexcept = default;
#endif

public:
    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;
};

} // namespace pkl
