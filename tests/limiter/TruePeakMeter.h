#pragma once

// The tests' true-peak reference: band-limited interpolation by FFT. Not the limiter's estimator.

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace limtest
{
/** Reads the largest magnitude of a signal's band-limited waveform. The signal, followed by at
    least 4096 samples of silence (up to a length FFTW transforms quickly), is transformed whole,
    its spectrum padded with zeros to 16 times the length and transformed back: the exact
    waveform of the signal with silence around it, at 16 points per sample. A parabola through
    the largest point and its neighbours gives the peak between them (for a sine at 0.45 times
    the rate it is within 0.0002 dB).

    Where a signal is cut off rather than ending in silence, the cut rings into the waveform
    around it by up to the sample there over pi times the distance, so a reading keeps away from
    such an end: 400 samples keep that under 0.007 dB. Its own tests check it against the crests
    of sines and against the waveform of bursts summed sample by sample.

    It plans FFTW on the calling thread, which no other thread may do meanwhile. */
class TruePeakMeter
{
public:
    static constexpr int factor = 16;

    TruePeakMeter() = default;
    TruePeakMeter (const TruePeakMeter&) = delete;
    TruePeakMeter& operator= (const TruePeakMeter&) = delete;
    ~TruePeakMeter() { release(); }

    /** Largest magnitude of the band-limited waveform over samples [from, to) (the points from
        `from` up to just before `to`). */
    double measure (const std::vector<double>& x, size_t from = 0, size_t to = SIZE_MAX) const
    {
        to = std::min (to, x.size());
        if (from >= to)
            return 0.0;

        plan (transformLength ((int) x.size() + 4096));
        const int padded = factor * length;

        std::fill (time, time + length, 0.0);
        std::copy (x.begin(), x.end(), time);
        fftw_execute (forward);

        // The bins above the signal's own are zero; an even length's last bin stands for both
        // +fs/2 and -fs/2, so half of it goes to each.
        auto* bins = reinterpret_cast<double*> (spectrum);
        std::fill (bins + 2 * (length / 2 + 1), bins + 2 * (padded / 2 + 1), 0.0);
        if (length % 2 == 0)
        {
            spectrum[length / 2][0] *= 0.5;
            spectrum[length / 2][1] *= 0.5;
        }

        fftw_execute (inverse);

        const double scale = 1.0 / (double) length;
        const auto at = [&] (long m) { return std::abs (waveform[(m % padded + padded) % padded]) * scale; };
        double best = 0.0;

        for (long m = (long) from * factor; m < (long) to * factor; ++m)
        {
            const double y0 = at (m - 1), y1 = at (m), y2 = at (m + 1);

            // A parabola lifts a point by less than 2 % at this density.
            if (y1 < 0.95 * best || y1 < y0 || y1 < y2)
                continue;

            double v = y1;
            const double den = y0 - 2.0 * y1 + y2;
            if (den < 0.0)
            {
                const double d = 0.5 * (y0 - y2) / den;
                v = y1 - 0.25 * (y0 - y2) * d;
            }

            best = std::max (best, v);
        }

        return best;
    }

private:
    /** Buffers and plans for a transform length, kept while the length stays. */
    void plan (int newLength) const
    {
        if (newLength == length)
            return;

        release();
        length = newLength;
        const int padded = factor * length;
        time = fftw_alloc_real ((size_t) length);
        spectrum = fftw_alloc_complex ((size_t) padded / 2 + 1);
        waveform = fftw_alloc_real ((size_t) padded);
        forward = fftw_plan_dft_r2c_1d (length, time, spectrum, FFTW_ESTIMATE);
        inverse = fftw_plan_dft_c2r_1d (padded, spectrum, waveform, FFTW_ESTIMATE);
    }

    void release() const
    {
        if (length == 0)
            return;

        fftw_destroy_plan (forward);
        fftw_destroy_plan (inverse);
        fftw_free (time);
        fftw_free (spectrum);
        fftw_free (waveform);
        length = 0;
    }

    /** The smallest length of at least n with no prime factor above 7. */
    static int transformLength (int n)
    {
        for (int length = std::max (n, 2);; ++length)
        {
            int rest = length;
            for (int p : { 2, 3, 5, 7 })
                while (rest % p == 0)
                    rest /= p;

            if (rest == 1)
                return length;
        }
    }

    mutable int length = 0;
    mutable double* time = nullptr;
    mutable fftw_complex* spectrum = nullptr;
    mutable double* waveform = nullptr;
    mutable fftw_plan forward = nullptr, inverse = nullptr;
};

} // namespace limtest
