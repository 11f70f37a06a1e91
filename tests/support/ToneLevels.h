#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace sonoveil::test
{
    /** The road tests' tone: 1 kHz at -12 dBFS, sample `n` of a stream at `rate`. */
    inline float roadTone (long n, double rate)
    {
        return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / rate);
    }

    /** Levels of a binaural pair against the mono input that fed it: mean-square levels in dB of
        both outputs and of the input, and the largest difference between the first output and
        the input (zero when the input passes through untouched). */
    class ToneLevels
    {
    public:
        struct Result { double left = 0, right = 0, input = 0, largestDifference = 0; };

        void add (float left, float right, float input)
        {
            sumLeft += (double) left * left;
            sumRight += (double) right * right;
            sumInput += (double) input * input;
            largest = std::max (largest, (double) std::abs (left - input));
            ++counted;
        }

        Result result() const
        {
            const auto db = [this] (double sum) { return 10.0 * std::log10 (std::max (1.0e-20, sum / (double) std::max (1L, counted))); };
            return { db (sumLeft), db (sumRight), db (sumInput), largest };
        }

    private:
        double sumLeft = 0, sumRight = 0, sumInput = 0, largest = 0;
        long counted = 0;
    };
}
