#pragma once

#include <vector>

namespace sonoveil::platform
{
    /** Converts short impulse responses (the HRIR sets' 200 taps at 44.1 kHz) to the host rate
        in one shot: a fixed input length in, a fixed output length out.

        The conversion is band-limited interpolation with a Kaiser-windowed sinc (cut-off 98 %
        of the lower Nyquist frequency, 4 % transition band, about 110 dB stop band), evaluated
        at the exact output instants, so it is linear phase and has no delay: output sample n
        stands for the instant n / outputRate of the input's time line. Sine amplitudes in the
        pass band are preserved; scaling an impulse response for the new rate is the caller's.
        Equal rates copy the input unchanged.

        Construction computes every weight (allocates); `process` only reads them, allocates
        nothing and may run on the audio thread. One object may serve any number of responses
        in turn; it holds no signal state. */
    class HrirResampler
    {
    public:
        HrirResampler (double inputRate, double outputRate, int maxInputLength);

        /** Samples produced for `maxInputLength` input samples: ceil (maxInputLength * outputRate
            / inputRate), at least 1. */
        int getMaxOutputLength() const noexcept { return outputLength; }
        int getMaxInputLength() const noexcept  { return inputLength; }

        /** Resamples the first min (numInput, maxInputLength) samples of `input` (the rest taken
            as zeros) into exactly getMaxOutputLength() samples of `output`. */
        void process (const float* input, int numInput, float* output) const noexcept;

    private:
        int inputLength = 0;
        int outputLength = 0;
        bool copyOnly = false;
        std::vector<float> weights; // outputLength rows of inputLength weights
    };
}
