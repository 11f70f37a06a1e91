#include "limiter/detail/vfilters.h"

#include <cmath>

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

} // namespace pkl
