/*
 * Builds, once per rate pair, a dense matrix of Kaiser-windowed sinc weights mapping each input
 * sample to each output instant, then applies it as a plain matrix-vector product. Weights outside
 * the window's half width stay zero, so an output sample draws only on inputs within that distance
 * in time. Invalid or equal rates skip the matrix and turn process into a zero-padded copy.
 */
#include "engine/platform/HrirResampler.h"

#include <algorithm>
#include <cmath>

namespace sonoveil::platform
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr double stopBandDb = 110.0;
        constexpr double cutoffFraction = 0.98;     // of the lower Nyquist frequency
        constexpr double transitionFraction = 0.04; // full transition width, same unit

        // Zeroth-order modified Bessel function of the first kind, by its power series.
        double besselI0 (double x)
        {
            // Sums (x²/4)^k / (k!)², each term being the previous one times q / k²; it stops once
            // a term falls below 1e-17 of the sum, or after 199 terms.
            const double q = 0.25 * x * x;
            double term = 1.0, sum = 1.0;

            for (int k = 1; k < 200 && term > sum * 1.0e-17; ++k)
            {
                term *= q / (double (k) * double (k));
                sum += term;
            }

            return sum;
        }
    }

    HrirResampler::HrirResampler (double inputRate, double outputRate, int maxInputLength)
        : inputLength (std::max (1, maxInputLength))
    {
        // The negated comparisons also send NaN rates to the copy path.
        if (! (inputRate > 0.0) || ! (outputRate > 0.0) || inputRate == outputRate)
        {
            copyOnly = true;
            outputLength = inputLength;
            return;
        }

        // The small epsilon keeps an exact ratio from rounding up: 200 taps from 44.1 to 88.2 kHz
        // give exactly 400, while 44.1 to 48 kHz gives 217.69, so 218.
        outputLength = std::max (1, (int) std::ceil ((double) inputLength * outputRate / inputRate - 1.0e-9));

        // Taken from the lower rate so that downsampling also removes what the output rate cannot
        // hold.
        const double nyquist = 0.5 * std::min (inputRate, outputRate);
        const double cutoff = cutoffFraction * nyquist;
        const double transition = transitionFraction * nyquist;

        // Kaiser's estimates for the window length (in seconds) and shape.
        const double duration = (stopBandDb - 7.95) / (2.285 * 2.0 * pi * transition);
        // Example for 44.1 to 48 kHz: the transition is 882 Hz, the window lasts about 8.06 ms,
        // and the half width is about 4.03 ms, about 178 input samples.
        const double halfWidth = 0.5 * duration;
        const double beta = 0.1102 * (stopBandDb - 8.7);
        const double windowNorm = 1.0 / besselI0 (beta);

        weights.assign ((size_t) outputLength * (size_t) inputLength, 0.0f);

        for (int n = 0; n < outputLength; ++n)
        {
            const double t = (double) n / outputRate;
            float* row = weights.data() + (size_t) n * (size_t) inputLength;

            for (int k = 0; k < inputLength; ++k)
            {
                const double dt = t - (double) k / inputRate;

                if (std::abs (dt) >= halfWidth)
                    continue;

                // The sinc's first zero lies at dt = 1 / (2 * cutoff).
                const double x = 2.0 * cutoff * dt;
                const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
                const double r = dt / halfWidth;
                const double window = besselI0 (beta * std::sqrt (1.0 - r * r)) * windowNorm;

                // The factor 2 * cutoff / inputRate makes a row sum to about 1 away from the ends,
                // so a constant input stays constant.
                row[k] = (float) (2.0 * cutoff / inputRate * sinc * window);
            }
        }
    }

    void HrirResampler::process (const float* input, int numInput, float* output) const noexcept
    {
        // A negative count is taken as 0; samples past inputLength are ignored and missing ones
        // count as zero.
        const int available = std::clamp (numInput, 0, inputLength);

        if (copyOnly)
        {
            std::copy (input, input + available, output);
            // In this mode outputLength equals inputLength, so only the zero padding differs from
            // the input.
            std::fill (output + available, output + outputLength, 0.0f);
            return;
        }

        for (int n = 0; n < outputLength; ++n)
        {
            const float* row = weights.data() + (size_t) n * (size_t) inputLength;
            double sum = 0.0;

            // Accumulated in double, then rounded once to float.
            for (int k = 0; k < available; ++k)
                sum += (double) row[k] * (double) input[k];

            output[n] = (float) sum;
        }
    }
}
