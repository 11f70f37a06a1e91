#pragma once

// Filter toolbox of the limiter library: windowed-sinc prototypes, polyphase half-band
// interpolators and decimators with their four-times chains, delay lines, running extremes
// and the small recursive low-passes. Every class is a template over the sample type
// (double for one channel, S_Sample for stereo); only the constructors and the set-up calls
// (setDelay, setLength) allocate, processing never does.

#include "limiter/detail/Samples.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace pkl
{

//==============================================================================
/** Windows for the half-band prototype, by value. */
struct FirWindow
{
    enum Type : int
    {
        rectangular = 0,
        blackmanHarris4 = 1, ///< 4-term Blackman-Harris
        cosine7 = 2,         ///< 7-term cosine window
        hann = 3,
        sinc = 4
    };
};

/** Windowed-sinc prototype with zeros every x/2 taps from the centre, trimmed by `trim` taps
    at each end and normalised to unit gain at zero frequency. Returns N - 2 * trim taps. */
std::vector<double> generateHalfBandFilter (unsigned numTaps, double x, FirWindow::Type window, unsigned trim);

//==============================================================================
/** Coefficients of y = sum b_i x[n-i] + sum a_i y[n-i]. Frequencies are normalised to the
    filter's rate; at 0.5 or above every design passes its input unchanged. */
struct OnePoleCoeffs
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    double dcGain() const noexcept { return (b0 + b1) / (1.0 - a1); }
};

struct Bessel2Coeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double dcGain() const noexcept { return (b0 + b1 + b2) / (1.0 - (a1 + a2)); }
};

struct Bessel3Coeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double dcGain() const noexcept { return (b0 + b1 + b2 + b3) / (1.0 - (a1 + a2 + a3)); }
};

OnePoleCoeffs designOnePole (double normalisedFrequency) noexcept;
Bessel2Coeffs designBessel2 (double normalisedFrequency) noexcept;
Bessel3Coeffs designBessel3 (double normalisedFrequency) noexcept;

template <typename T>
struct OnePole
{
    OnePoleCoeffs k;
    T x1 {}, y1 {};

    void design (double normalisedFrequency) noexcept { k = designOnePole (normalisedFrequency); }
    T next (const T& x) const noexcept { return k.b0 * x + k.b1 * x1 + k.a1 * y1; }
    T process (const T& x) noexcept
    {
        const T y = next (x);
        x1 = x;
        y1 = y;
        return y;
    }
    void clear() noexcept { x1 = y1 = T {}; }
    /** Steady state for a constant input of the given value. */
    void restAt (double input) noexcept
    {
        x1 = SampleTraits<T>::splat (input);
        y1 = SampleTraits<T>::splat (k.dcGain() * input);
    }
};

template <typename T>
struct Bessel2
{
    Bessel2Coeffs k;
    T x1 {}, x2 {}, y1 {}, y2 {};

    void design (double normalisedFrequency) noexcept { k = designBessel2 (normalisedFrequency); }
    T next (const T& x) const noexcept { return k.b0 * x + k.b1 * x1 + k.b2 * x2 + k.a1 * y1 + k.a2 * y2; }
    void shift (const T& x, const T& y) noexcept
    {
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    T process (const T& x) noexcept
    {
        const T y = next (x);
        shift (x, y);
        return y;
    }
    void clear() noexcept { x1 = x2 = y1 = y2 = T {}; }
    void restAt (double input) noexcept
    {
        x1 = x2 = SampleTraits<T>::splat (input);
        y1 = y2 = SampleTraits<T>::splat (k.dcGain() * input);
    }
};

template <typename T>
struct Bessel3
{
    Bessel3Coeffs k;
    T x1 {}, x2 {}, x3 {}, y1 {}, y2 {}, y3 {};

    void design (double normalisedFrequency) noexcept { k = designBessel3 (normalisedFrequency); }
    T process (const T& x) noexcept
    {
        const T y = k.b0 * x + k.b1 * x1 + k.b2 * x2 + k.b3 * x3 + k.a1 * y1 + k.a2 * y2 + k.a3 * y3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y3 = y2;
        y2 = y1;
        y1 = y;
        return y;
    }
    void clear() noexcept { x1 = x2 = x3 = y1 = y2 = y3 = T {}; }
    void restAt (double input) noexcept
    {
        x1 = x2 = x3 = SampleTraits<T>::splat (input);
        y1 = y2 = y3 = SampleTraits<T>::splat (k.dcGain() * input);
    }
};

//==============================================================================
/** A history kept newest first in one contiguous run: entry 0 is the newest. New entries are
    written below the current start; when the slack below is used up, the history is copied
    back to the top. A line of up to `slack` entries can thus enter before any output is read. */
template <typename T>
class NewestFirstHistory
{
public:
    void setLength (int newLength, int newSlack)
    {
        length = std::max (1, newLength);
        slack = std::max (1, newSlack);
        buffer.assign ((size_t) (length + slack), T {});
        start = slack;
    }

    void fill (const T& value) noexcept
    {
        std::fill (buffer.begin(), buffer.end(), value);
        start = slack;
    }

    /** Ensures that n entries can be pushed without a copy in between (n <= slack). */
    void makeRoom (int n) noexcept
    {
        if (start < n)
        {
            std::copy_backward (buffer.data() + start, buffer.data() + start + length, buffer.data() + slack + length);
            start = slack;
        }
    }

    void pushUnchecked (const T& x) noexcept { buffer[(size_t) --start] = x; }

    void push (const T& x) noexcept
    {
        makeRoom (1);
        pushUnchecked (x);
    }

    const T* newest() const noexcept { return buffer.data() + start; }
    T* newest() noexcept { return buffer.data() + start; }
    int getLength() const noexcept { return length; }
    int getSlack() const noexcept { return slack; }

private:
    std::vector<T> buffer;
    int length = 0, slack = 0, start = 0;
};

/** Sum of taps[k] * history[k], four products at a time, in a fixed order so that every
    caller (one pass per line or one frame at a time, one channel or two) gets the same bits. */
template <typename T>
inline T firDot (const double* taps, const T* history, int count) noexcept
{
    T a0 {}, a1 {}, a2 {}, a3 {};
    int k = 0;

    for (; k + 4 <= count; k += 4)
    {
        a0 += taps[k] * history[k];
        a1 += taps[k + 1] * history[k + 1];
        a2 += taps[k + 2] * history[k + 2];
        a3 += taps[k + 3] * history[k + 3];
    }

    if (k < count)
        a0 += taps[k] * history[k];
    if (k + 1 < count)
        a1 += taps[k + 1] * history[k + 1];
    if (k + 2 < count)
        a2 += taps[k + 2] * history[k + 2];

    return (a0 + a1) + (a2 + a3);
}

//==============================================================================
/** A tap array; assignment copies the taps. */
template <typename T, typename C = double>
struct FirFilterBase
{
    std::vector<C> taps;

    int getNumTaps() const noexcept { return (int) taps.size(); }
};

/** Half-band FIR in polyphase form. The prototype's taps at even non-zero distance from the
    centre are exactly zero, so one output of each pair is the centre tap times one delayed
    input and the other is the odd-distance ("side") taps over the history. */
template <typename T, typename C = double>
class FirFilterHalfBandBase
{
public:
    /** numTaps is odd (345 or 51); the taps pointer is accepted for interface compatibility
        and ignored: the taps always come from the built-in prototype. */
    FirFilterHalfBandBase (unsigned numTaps, double gain, const C* taps = nullptr)
    {
        (void) taps;
        const auto prototype = generateHalfBandFilter (numTaps, 4.0, FirWindow::cosine7, 0);
        const int half = (int) numTaps / 2;
        centreTap = prototype[(size_t) half] * gain;

        for (int j = 0; j < (int) numTaps; ++j)
            if (((j - half) & 1) != 0)
                side.taps.push_back (prototype[(size_t) j] * gain);

        // An odd count whose last tap is exactly zero carries nothing in that tap.
        if ((side.taps.size() & 1u) != 0 && side.taps.back() == 0.0)
            side.taps.pop_back();

        historyLength = half + 1;
        centreIndex = historyLength / 2;
        history.setLength (historyLength, 4 * maxLine);
    }

    static std::vector<double> generateHalfBandFilter (unsigned numTaps, double x, FirWindow::Type window, unsigned trim)
    {
        return pkl::generateHalfBandFilter (numTaps, x, window, trim);
    }

    /** Twice-rate interpolation: n inputs give 2n outputs. */
    void processSamples (const T* input, T* output, unsigned n) noexcept
    {
        while (n > 0)
        {
            const int chunk = (int) std::min (n, (unsigned) maxLine);
            history.makeRoom (chunk);

            for (int i = 0; i < chunk; ++i)
                history.pushUnchecked (input[i]);

            const T* newestOfChunk = history.newest();
            const int numSide = side.getNumTaps();

            for (int i = 0; i < chunk; ++i)
            {
                const T* h = newestOfChunk + (chunk - 1 - i);
                output[2 * i] = centreTap * h[centreIndex];
                output[2 * i + 1] = firDot (side.taps.data(), h, numSide);
            }

            input += chunk;
            output += 2 * chunk;
            n -= (unsigned) chunk;
        }
    }

    /** For decimators: one input enters the history. */
    void push (const T& x) noexcept { history.push (x); }
    /** For decimators: the side taps over the current history. */
    T sideSum() const noexcept { return firDot (side.taps.data(), history.newest(), side.getNumTaps()); }

    void reset() noexcept { history.fill (T {}); }

    double getCentreTap() const noexcept { return centreTap; }
    int getSideTapCount() const noexcept { return side.getNumTaps(); }
    const std::vector<C>& getSideTaps() const noexcept { return side.taps; }
    int getHistoryLength() const noexcept { return historyLength; }

    static constexpr int maxLine = 32;

private:
    double centreTap = 0.0;
    FirFilterBase<double, C> side;
    int historyLength = 1, centreIndex = 0;
    NewestFirstHistory<T> history;
};

//==============================================================================
/** Exchange delay: the incoming value takes the oldest slot, whose value leaves. A line of
    length L returns its input L calls later; owners skip the exchange when L is 0. */
template <typename T>
class DelayLineBase
{
public:
    /** Resizing keeps the newest entries; the remaining (oldest) slots take the fill value, so
        the line first returns the fill values and then the kept history. Allocates. */
    void setDelay (int newLength, const T& fill)
    {
        newLength = std::max (0, newLength);
        const int oldLength = getLength();

        if (newLength == oldLength)
            return;

        std::vector<T> resized ((size_t) newLength, fill);
        const int kept = std::min (oldLength, newLength);

        // The old line, oldest first, starts at position; its newest `kept` entries are its tail.
        for (int j = 0; j < kept; ++j)
            resized[(size_t) (newLength - kept + j)] = buffer[(size_t) ((position + oldLength - kept + j) % oldLength)];

        buffer.swap (resized);
        position = 0;
        fillValue = fill;
    }

    int getLength() const noexcept { return (int) buffer.size(); }

    T exchange (const T& x) noexcept
    {
        const T out = buffer[(size_t) position];
        buffer[(size_t) position] = x;

        if (++position == (int) buffer.size())
            position = 0;

        return out;
    }

    /** Exchanges every value of a run in place; a line of length 0 passes it unchanged. The
        run is swapped with the buffer in contiguous pieces, as many exchanges would leave it. */
    void process (T* values, int n) noexcept
    {
        const int length = (int) buffer.size();

        if (length == 0)
            return;

        while (n > 0)
        {
            const int piece = std::min (n, length - position);
            std::swap_ranges (values, values + piece, buffer.data() + position);
            values += piece;
            n -= piece;
            position += piece;

            if (position == length)
                position = 0;
        }
    }

    void clear (const T& value) noexcept
    {
        std::fill (buffer.begin(), buffer.end(), value);
        position = 0;
    }

private:
    std::vector<T> buffer;
    int position = 0;
    T fillValue {};
};

//==============================================================================
/** Running minimum (or maximum) of the last W values in a tree with a branching factor of 8:
    each update recomputes one group of 8 per level instead of scanning the window. */
template <typename T, bool takesMaximum>
class LongDelayLineExtremeBase
{
public:
    /** Rebuilds the tree for a window of W values, every used entry 0. Allocates. */
    void setDelay (int newWindow)
    {
        newWindow = std::max (1, newWindow);

        if (newWindow == window)
            return;

        window = newWindow;
        levelStart.clear();
        int used = window, total = 0;

        for (;;)
        {
            const int raised = (used + 7) / 8 * 8;
            levelStart.push_back (total);
            total += raised;

            if (raised <= 15)
                break;

            used = raised / 8;
        }

        data.assign ((size_t) total, neutral());
        fill (T {});
    }

    /** Every used entry takes the value; spares stay at their neutral extreme. */
    void fill (const T& value) noexcept
    {
        std::fill (data.begin(), data.end(), neutral());
        std::fill (data.begin(), data.begin() + window, value);

        for (size_t level = 1; level < levelStart.size(); ++level)
        {
            const int below = levelStart[level - 1];
            const int count = (levelStart[level] - below) / 8;

            for (int g = 0; g < count; ++g)
                data[(size_t) (levelStart[level] + g)] = extremeOf8 (data.data() + below + 8 * g);
        }

        root = extremeOf8 (data.data() + levelStart.back());
        position = 0;
    }

    /** Adds a value and returns the extreme of the last W values. */
    T push (const T& x) noexcept
    {
        data[(size_t) position] = x;
        int index = position;

        if (++position == window)
            position = 0;

        for (size_t level = 1; level < levelStart.size(); ++level)
        {
            const int group = index >> 3;
            data[(size_t) (levelStart[level] + group)] = extremeOf8 (data.data() + levelStart[level - 1] + 8 * group);
            index = group;
        }

        root = extremeOf8 (data.data() + levelStart.back());
        return root;
    }

    T current() const noexcept { return root; }
    int getWindow() const noexcept { return window; }

private:
    static T neutral() noexcept { return SampleTraits<T>::splat (takesMaximum ? -DBL_MAX : DBL_MAX); }

    static T extremeOf8 (const T* v) noexcept
    {
        T e = v[0];

        // Pairwise, so that the comparisons run side by side rather than one after another.
        const auto pick = [] (double a, double b) { return takesMaximum ? std::max (a, b) : std::min (a, b); };

        #pragma GCC unroll 2
        for (int c = 0; c < SampleTraits<T>::numChannels; ++c)
        {
            const auto at = [&] (int i) { return SampleTraits<T>::channel (v[i], c); };
            SampleTraits<T>::channel (e, c) = pick (pick (pick (at (0), at (1)), pick (at (2), at (3))),
                                                    pick (pick (at (4), at (5)), pick (at (6), at (7))));
        }

        return e;
    }

    std::vector<T> data;
    std::vector<int> levelStart;
    int window = 0, position = 0;
    T root {};
};

template <typename T>
using LongDelayLineMinBase = LongDelayLineExtremeBase<T, false>;

template <typename T>
using LongDelayLineMaxBase = LongDelayLineExtremeBase<T, true>;

//==============================================================================
/** Half-rate decimation with a half-band filter: even inputs pass the centre tap through a
    delay of (K + 1) / 2 - 1 frames, odd inputs enter the side taps' history. */
template <typename T>
class Downsampler2xBase
{
public:
    explicit Downsampler2xBase (unsigned numTaps) : filter (numTaps, 1.0), centreTap (filter.getCentreTap())
    {
        centreDelay.setDelay ((filter.getSideTapCount() + 1) / 2 - 1, T {});
    }

    /** 2n inputs give n outputs. */
    void processSamples (const T* input, T* output, unsigned n) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
        {
            const T delayedEven = centreDelay.getLength() > 0 ? centreDelay.exchange (input[2 * i]) : input[2 * i];
            filter.push (input[2 * i + 1]);
            output[i] = centreTap * delayedEven + filter.sideSum();
        }
    }

    void reset() noexcept
    {
        filter.reset();
        centreDelay.clear (T {});
    }

    int getSideTapCount() const noexcept { return filter.getSideTapCount(); }
    int getCentreDelay() const noexcept { return centreDelay.getLength(); }

private:
    FirFilterHalfBandBase<T, double> filter;
    DelayLineBase<T> centreDelay;
    double centreTap;
};

/** 1x to 4x: the 345-tap stage doubles the rate, the 51-tap stage doubles it again. */
template <typename T>
class Upsampler4xBase
{
public:
    Upsampler4xBase() : firstStage (345, 2.0), secondStage (51, 2.0) {}

    /** n (at most 32) inputs give 4n outputs in order. */
    void processSamples (const T* input, T* output, unsigned n) noexcept
    {
        T twice[2 * FirFilterHalfBandBase<T>::maxLine];
        firstStage.processSamples (input, twice, n);
        secondStage.processSamples (twice, output, n);
        secondStage.processSamples (twice + n, output + 2 * n, n);
    }

    void reset() noexcept
    {
        firstStage.reset();
        secondStage.reset();
    }

    FirFilterHalfBandBase<T, double> firstStage;
    FirFilterHalfBandBase<T, double> secondStage;
};

/** 4x to 1x: the 51-tap decimator halves the rate, the 345-tap one halves it again; one
    twice-rate frame is carried so that outputs can be formed in chunks of 16 or one at a
    time with the same pairing (and the same result). */
template <typename T>
class Downsampler4xBase
{
public:
    Downsampler4xBase() : firstStage (51), secondStage (345) {}

    /** 4n inputs give n outputs. */
    void processSamples (const T* input, T* output, unsigned n) noexcept
    {
        unsigned done = 0;

        while (n - done >= 16)
        {
            T twice[33];
            firstStage.processSamples (input, twice + 1, 32);
            twice[0] = carried;
            secondStage.processSamples (twice, output + done, 16);
            carried = twice[32];
            input += 64;
            done += 16;
        }

        while (done < n)
        {
            T pair[3];
            firstStage.processSamples (input, pair + 1, 2);
            pair[0] = carried;
            secondStage.processSamples (pair, output + done, 1);
            carried = pair[2];
            input += 4;
            ++done;
        }
    }

    void reset() noexcept
    {
        firstStage.reset();
        secondStage.reset();
        carried = T {};
    }

    Downsampler2xBase<T> firstStage;  ///< 51 taps, 4x to 2x
    Downsampler2xBase<T> secondStage; ///< 345 taps, 2x to 1x
    T carried {};
};

} // namespace pkl
