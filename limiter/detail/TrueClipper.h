#pragma once

// True-peak clipper for one channel. The band-limited waveform is estimated at four times the
// rate by a polyphase interpolator; cubics through the sub-sample values locate the true peak
// between one sample and the next, and a window-shaped gain dip is written into a gain
// history ahead of the delayed signal; the gain leaving the history is widened by a short running minimum and smoothed. A
// plain mode clips the delayed sample instead; a 150 ms crossfade joins the modes.

#include "limiter/detail/vfilters.h"

#include <vector>

namespace pkl
{

class TrueClipper
{
public:
    /** Builds the prototype and the four phases; the rate-dependent part is sized by
        setSampleRate, which must run before processing. */
    TrueClipper();

    /** Sizes every rate-dependent buffer (allocates); the owner resets afterwards. */
    void setSampleRate (double rate);
    /** No reduction: histories cleared, gains at 1, crossfade at the current mode's end. */
    void reset() noexcept;
    /** Limits a line of at most maxLine inputs in place. */
    void processLine (double* x, int n) noexcept;
    static constexpr int maxLine = 32;

    /** 1 = true peak, 0 = plain clipping of the delayed sample. */
    void setMode (int newMode) noexcept { mode = newMode; }
    int getMode() const noexcept { return mode; }
    void setCeiling (double linear) noexcept { ceiling = linear; }
    double getCeiling() const noexcept { return ceiling; }

    /** m/2 + 1 + P/2 + b samples at the current rate. */
    int getLatency() const noexcept { return latency; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }

    static constexpr int historyLength = 193; ///< P
    static constexpr int tapsPerPhase = 192;

    /** Sums phases 1 to 3 of the folded taps for n consecutive inputs (input i with its
        history at newest + n - 1 - i); the fastest form the machine runs is chosen when the
        clipper is built. */
    using ThreePhaseSums = void (*) (const double* taps, const double* newest, int n, double (*sums)[3]) noexcept;

    /** The share of a phase's value under the dip window, and the merge of a dip into the
        gains; chosen like the sums. */
    using CoveredShare = double (*) (const double* taps, const double* x, const double* window, int count) noexcept;
    using MergeDip = void (*) (double* g, const double* oneMinusWindow, const double* window, double depth, int count) noexcept;

private:
    ThreePhaseSums threePhaseSums;
    int tapGroup; ///< taps per group in interleavedPhases: 4, or 8 for the AVX-512 sums
    CoveredShare coveredShare;
    MergeDip mergeDip;
    /** What one sample hands the next within a line. */
    struct LineState
    {
        Bessel2<double> smoother;
        double previousQuarter;
        int crossfadePosition;
    };

    /** One input, already through the output delay, with its history and sub-sample sums. */
    double processSample (LineState& state, double delayed, const double* h, const double* sums) noexcept;
    double phaseSum (int phase, const double* h) const noexcept;
    static double cubicPeak (double q0, double q1, double q2, double q3, double u0, double u1) noexcept;
    void writeDip (const double* h, int phase, double value, double truePeak) noexcept;

    /** Quarter points this far below the ceiling may still hide a true peak over it. */
    static constexpr double nearCeiling = 0.9;
    /** Share of a peak's height over its neighbouring samples added to its estimate. */
    static constexpr double intersampleAllowance = 0.2;

    // Phases 1 and 2 folded about their centres (see the sums), in groups of four (or eight) taps so
    // that the three sums advance together over one run of the history.
    std::vector<double> interleavedPhases;
    std::vector<double> phases[4];
    NewestFirstHistory<double> inputHistory;
    bool phase0Exact = false;
    double centreTap = 0.0;
    NewestFirstHistory<double> gainHistory;
    double previousQuarter = 0.0;      ///< the last sample's value at 3/4
    int windowLo = 0; ///< first history position a dip covers: P/2 - m/2
    std::vector<double> dipWindow, oneMinusDipWindow;
    DelayLineBase<double> alignedDelay;
    // A running minimum widens each dip by the window: a running maximum would narrow it and let
    // peaks through (3 dB over the ceiling at 192 kHz, where the dip cannot grow with the rate).
    LongDelayLineMinBase<double> minimumWindow;
    Bessel2<double> gainSmoother;
    int mode = 0;
    int crossfadeLength = 1600, crossfadePosition = 0;
    bool idle = true;
    double ceiling = 1.0;
    DelayLineBase<double> outputDelay;
    int dipLength = 0, latency = 0;
};

} // namespace pkl
