/*
 * Checks HrirResampler against the 44.1 kHz input rate used throughout: its output length is the
 * input duration rounded up at the new rate, equal rates copy, inputs shorter than the declared
 * length behave as if padded with zeros, an impulse keeps its position and symmetry, and the pass
 * band stays flat while images and aliases are pushed below -100 dB. The helpers size each output
 * with getMaxOutputLength before calling process, and measure a single frequency of a result
 * directly from its Fourier sum.
 */
#include "engine/platform/HrirResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using sonoveil::platform::HrirResampler;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Magnitude in dB of the discrete-time Fourier transform of `x` at `frequency`.
    double magnitudeDb (const std::vector<float>& x, double frequency, double sampleRate)
    {
        // The sum adds x[n]·e^(−j2πfn/fs) over every sample, evaluating the spectrum at just this
        // one frequency.
        std::complex<double> sum;

        for (size_t n = 0; n < x.size(); ++n)
            sum += (double) x[n] * std::polar (1.0, -2.0 * pi * frequency * (double) n / sampleRate);

        // The tiny offset keeps the logarithm finite when the sum is exactly zero.
        return 20.0 * std::log10 (std::abs (sum) + 1.0e-30);
    }

    std::vector<float> resample (const HrirResampler& resampler, const std::vector<float>& input)
    {
        std::vector<float> output ((size_t) resampler.getMaxOutputLength());
        resampler.process (input.data(), (int) input.size(), output.data());
        return output;
    }
}

TEST (HrirResampler, OutputLengthCoversTheInputDurationAtEveryRate)
{
    struct Case { double rate; int expected; };

    // Each expected length is ceil(200 · rate / 44100); for example, 192000 gives 870.75, which
    // rounds up to 871, and 32000 gives 145.1, which rounds up to 146.
    for (const auto c : { Case { 32000.0, 146 }, Case { 44100.0, 200 }, Case { 48000.0, 218 },
                          Case { 88200.0, 400 }, Case { 96000.0, 436 }, Case { 176400.0, 800 },
                          Case { 192000.0, 871 }, Case { 768000.0, 3483 } })
    {
        HrirResampler resampler (44100.0, c.rate, 200);
        EXPECT_EQ (resampler.getMaxOutputLength(), c.expected) << c.rate;
        EXPECT_EQ (resampler.getMaxOutputLength(), (int) std::ceil (200.0 * c.rate / 44100.0)) << c.rate;
    }
}

TEST (HrirResampler, EqualRatesCopyAndShortInputsArePaddedWithZeros)
{
    HrirResampler same (44100.0, 44100.0, 200);
    std::vector<float> input (150);

    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) std::sin (0.1 * (double) i);

    const auto output = resample (same, input);
    ASSERT_EQ (output.size(), 200u);

    for (size_t i = 0; i < 150; ++i)
        EXPECT_EQ (output[i], input[i]);

    for (size_t i = 150; i < 200; ++i)
        EXPECT_EQ (output[i], 0.0f);

    // A short input at another rate reads as the same response followed by silence.
    HrirResampler up (44100.0, 48000.0, 200);
    std::vector<float> padded (input);
    padded.resize (200, 0.0f);
    // The 150-sample input must give the same result as the same input zero-padded to the declared
    // 200, so nothing beyond the given samples is ever read.
    EXPECT_EQ (resample (up, input), resample (up, padded));
}

TEST (HrirResampler, IsLinearPhaseWithoutDelay)
{
    // An impulse at an input instant that falls exactly on an output sample must peak there and
    // be symmetric around it.
    struct Case { double rate; int inputIndex; int inputLength; };

    for (const auto c : { Case { 48000.0, 147, 300 }, Case { 96000.0, 147, 300 }, Case { 88200.0, 100, 200 },
                          Case { 32000.0, 441, 900 } })
    {
        HrirResampler resampler (44100.0, c.rate, c.inputLength);
        std::vector<float> input ((size_t) c.inputLength, 0.0f);
        input[(size_t) c.inputIndex] = 1.0f;
        // Every case puts the impulse where the output index is a whole number; for example, 147 ·
        // 48000 / 44100 is exactly 160, and 441 · 32000 / 44100 is exactly 320.
        const int outputIndex = (int) std::lround (c.inputIndex * c.rate / 44100.0);
        ASSERT_NEAR (outputIndex, c.inputIndex * c.rate / 44100.0, 1.0e-9);
        const auto output = resample (resampler, input);

        int peak = 0;

        for (int n = 1; n < (int) output.size(); ++n)
            if (std::abs (output[(size_t) n]) > std::abs (output[(size_t) peak]))
                peak = n;

        EXPECT_EQ (peak, outputIndex) << c.rate;

        // Symmetry is checked 59 samples to each side of the peak; all of them fit inside every
        // case's output.
        for (int m = 1; m < 60; ++m)
            EXPECT_NEAR (output[(size_t) (outputIndex + m)], output[(size_t) (outputIndex - m)], 1.0e-6f)
                << c.rate << " offset " << m;
    }
}

TEST (HrirResampler, KeepsThePassBandAndRejectsImagesAndAliases)
{
    // A long input, so that the interpolation kernel lies wholly inside it.
    constexpr int inputLength = 4000;

    {
        HrirResampler up (44100.0, 48000.0, inputLength);
        std::vector<float> impulse (inputLength, 0.0f);
        impulse[inputLength / 2] = 1.0f;
        const auto response = resample (up, impulse);

        // The resampled impulse carries the input's spectrum scaled by the rate ratio.
        const double scaleDb = 20.0 * std::log10 (48000.0 / 44100.0);

        for (double f = 20.0; f <= 20000.0; f *= 1.2)
            EXPECT_NEAR (magnitudeDb (response, f, 48000.0) - scaleDb, 0.0, 0.01) << f;

        // This band lies between the input Nyquist frequency (22050 Hz) and the output Nyquist
        // frequency (24000 Hz), so anything found here is an image.
        for (double f = 22100.0; f < 24000.0; f += 97.0)
            EXPECT_LT (magnitudeDb (response, f, 48000.0) - scaleDb, -100.0) << f;
    }

    {
        // Down to 32 kHz: a 1 kHz sine keeps its amplitude, a 20 kHz sine must not alias.
        HrirResampler down (44100.0, 32000.0, inputLength);

        for (const double f : { 1000.0, 20000.0 })
        {
            std::vector<float> sine (inputLength);

            for (int n = 0; n < inputLength; ++n)
                sine[(size_t) n] = (float) std::sin (2.0 * pi * f * n / 44100.0);

            const auto output = resample (down, sine);
            double worst = 0.0;

            // Only the middle half of the output is compared, where the kernel is fully inside the
            // sine and the edges cannot spoil the match.
            for (size_t n = output.size() / 4; n < output.size() * 3 / 4; ++n)
            {
                // At 32 kHz a 20 kHz sine lies above the 16 kHz Nyquist frequency; it would fold
                // to 12 kHz, so the expected output is silence.
                const double expected = f < 16000.0 ? std::sin (2.0 * pi * f * (double) n / 32000.0) : 0.0;
                worst = std::max (worst, std::abs ((double) output[n] - expected));
            }

            EXPECT_LT (20.0 * std::log10 (worst), f < 16000.0 ? -80.0 : -100.0) << f;
        }
    }
}
