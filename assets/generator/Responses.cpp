/*
 * Turns each built-in response set into the bytes of a WAV file. makeResponseImage picks a
 * synthesiser by the set's kind; each one returns one or two channels of doubles at the requested
 * rate and length, and writeWav packs them as interleaved 32-bit float samples. The headphone,
 * loudspeaker and overall EQ responses start from a magnitude curve, which minimumPhaseResponse
 * turns into an impulse response with three passes of the Fft class. The room shapes Gaussian
 * noise in the frequency domain, applies a decay envelope and adds reflection pulses. Every random
 * choice is seeded from the set's name, so the output depends only on the set, the rate and the
 * length.
 */
#include "Responses.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

// The built-in responses are synthetic stand-ins with the character of the real thing: each is
// defined in seconds and hertz, so the copies at the six rates are the same response sampled
// differently, and nothing depends on the machine beyond the C library's maths.
namespace sonoveil::assetgen
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Fixed so that a rebuild gives the same bytes.
    constexpr std::uint32_t peakTimeStamp = 1577836800;

    //==============================================================================================
    /** In-place radix-2 FFT of interleaved complex data (re, im); the inverse scales by 1/N. */
    class Fft
    {
    public:
        // twiddles has room for size doubles, but only the first size/2 complex factors,
        // e^(-2πik/size), are filled and read.
        explicit Fft (size_t sizeToUse) : size (sizeToUse), twiddles (sizeToUse)
        {
            if (size < 2 || (size & (size - 1)) != 0)
                throw std::invalid_argument ("FFT size must be a power of two");

            // A forward pass through perform uses these factors as they are, giving e^(-iθ). An
            // inverse pass flips the sign of the sine, which conjugates them.
            for (size_t k = 0; k < size / 2; ++k)
            {
                const double angle = -2.0 * pi * static_cast<double> (k) / static_cast<double> (size);
                twiddles[2 * k] = std::cos (angle);
                twiddles[2 * k + 1] = std::sin (angle);
            }
        }

        void perform (std::vector<double>& data, bool inverse) const
        {
            // Bit-reversal permutation. j counts upward in reversed bit order: the inner loop
            // clears trailing set bits from the top, then sets the next one. Testing i < j swaps
            // each pair once, so it is not swapped back.
            for (size_t i = 1, j = 0; i < size; ++i)
            {
                size_t bit = size >> 1;

                for (; (j & bit) != 0; bit >>= 1)
                    j ^= bit;

                j ^= bit;

                if (i < j)
                {
                    std::swap (data[2 * i], data[2 * j]);
                    std::swap (data[2 * i + 1], data[2 * j + 1]);
                }
            }

            const double sign = inverse ? -1.0 : 1.0;

            // Iterative Cooley-Tukey butterflies on blocks of 2, 4, … size. A block of a given
            // length reuses the table at every stride-th entry. For size 8 and length 4 the stride
            // is 2, so k = 0 and 1 read factors 0 and 2.
            for (size_t length = 2; length <= size; length <<= 1)
            {
                const size_t half = length / 2;
                const size_t stride = size / length;

                for (size_t start = 0; start < size; start += length)
                {
                    for (size_t k = 0; k < half; ++k)
                    {
                        const double wr = twiddles[2 * k * stride];
                        const double wi = sign * twiddles[2 * k * stride + 1];
                        double* a = &data[2 * (start + k)];
                        double* b = &data[2 * (start + k + half)];
                        const double vr = b[0] * wr - b[1] * wi;
                        const double vi = b[0] * wi + b[1] * wr;
                        b[0] = a[0] - vr;
                        b[1] = a[1] - vi;
                        a[0] += vr;
                        a[1] += vi;
                    }
                }
            }

            // Only the inverse divides by N, so a forward pass followed by an inverse pass gives
            // back the input.
            if (inverse)
                for (auto& value : data)
                    value /= static_cast<double> (size);
        }

        size_t getSize() const noexcept { return size; }

    private:
        size_t size;
        std::vector<double> twiddles;
    };

    // Values of 1 or less give 1. For example 3000 gives 4096.
    size_t nextPowerOfTwo (int value)
    {
        size_t size = 1;

        while (size < static_cast<size_t> (value))
            size <<= 1;

        return size;
    }

    // Bins above N/2 stand for negative frequencies. Callers either use only bins up to N/2 or
    // mirror them with min(k, N - k).
    double frequencyOfBin (size_t bin, size_t fftSize, int sampleRate)
    {
        return static_cast<double> (bin) * sampleRate / static_cast<double> (fftSize);
    }

    /** The minimum-phase impulse response of a magnitude curve (by the folded real cepstrum):
        causal, with its energy at the start, as measured loudspeakers and EQ filters are. */
    template <typename MagnitudeAt>
    std::vector<double> minimumPhaseResponse (MagnitudeAt&& magnitudeAt, int sampleRate, size_t fftSize)
    {
        const Fft fft (fftSize);
        std::vector<double> data (2 * fftSize, 0.0);

        // Builds the log magnitude as a real, even spectrum so that its inverse transform, the
        // real cepstrum, is real. The floor of 1e-5 (−100 dB) keeps the log finite where a curve
        // reaches zero, as a loudspeaker's roll-off does at 0 Hz.
        for (size_t k = 0; k <= fftSize / 2; ++k)
        {
            const double logMagnitude = std::log (std::max (magnitudeAt (frequencyOfBin (k, fftSize, sampleRate)), 1.0e-5));
            data[2 * k] = logMagnitude;

            if (k > 0 && k < fftSize / 2)
                data[2 * (fftSize - k)] = logMagnitude;
        }

        fft.perform (data, true);

        // Folding keeps c[0] and c[N/2], doubles c[1..N/2-1] and drops the anticausal half. The
        // forward transform of that is a log spectrum whose real part is still the log magnitude
        // and whose imaginary part is the minimum phase.
        for (size_t n = 0; n < fftSize; ++n)
        {
            data[2 * n + 1] = 0.0;

            if (n > fftSize / 2)
                data[2 * n] = 0.0;
            else if (n > 0 && n < fftSize / 2)
                data[2 * n] *= 2.0;
        }

        fft.perform (data, false);

        // exp of the complex log spectrum: the magnitude comes from the real part and the angle
        // from the imaginary part.
        for (size_t k = 0; k < fftSize; ++k)
        {
            const double magnitude = std::exp (data[2 * k]);
            const double phase = data[2 * k + 1];
            data[2 * k] = magnitude * std::cos (phase);
            data[2 * k + 1] = magnitude * std::sin (phase);
        }

        // The inverse transform gives the impulse response. Only the real part is kept; the
        // imaginary part is left over from rounding.
        fft.perform (data, true);

        std::vector<double> response (fftSize);

        for (size_t n = 0; n < fftSize; ++n)
            response[n] = data[2 * n];

        return response;
    }

    /** Half a Hann window over the last `fraction` of the response: no step at its end. */
    void fadeOut (std::vector<double>& samples, double fraction)
    {
        // The fade length is truncated, so a length of zero leaves the samples untouched. The gain
        // runs from just under 1 down to exactly 0 on the last sample.
        const auto length = static_cast<size_t> (static_cast<double> (samples.size()) * fraction);

        for (size_t i = 0; i < length; ++i)
        {
            const double x = static_cast<double> (i + 1) / static_cast<double> (length);
            samples[samples.size() - length + i] *= 0.5 * (1.0 + std::cos (pi * x));
        }
    }

    /** Ends the computed response smoothly (its last samples hold only cepstral residue) and pads
        it with silence to the stored length. */
    std::vector<double> fitToLength (std::vector<double> response, int numFrames)
    {
        // Callers pass an FFT size of nextPowerOfTwo(numFrames)/2, which is always below
        // numFrames, so resize only pads. For example 3000 frames gives 2048 computed samples and
        // 952 zeros. Fewer than 3 frames gives an FFT size under 2, which Fft rejects.
        fadeOut (response, 0.1);
        response.resize (static_cast<size_t> (numFrames), 0.0);
        return response;
    }

    double decibelsToGain (double decibels) { return std::pow (10.0, decibels / 20.0); }

    double octavesFrom (double frequency, double reference) { return std::log2 (frequency / reference); }

    /** Frequencies outside the audible band take the curve's value at its edge. */
    double audible (double frequency) { return std::clamp (frequency, 20.0, 20000.0); }

    //==============================================================================================
    struct Bump
    {
        double centreHz, widthOctaves, gainDb;

        // A Gaussian over log frequency. One width away in octaves the bump is at exp(−0.5) ≈ 0.61
        // of its gain.
        double at (double frequency) const
        {
            const double x = octavesFrom (frequency, centreHz) / widthOctaves;
            return gainDb * std::exp (-0.5 * x * x);
        }
    };

    /** A headphone's correction: a slope and a few broad peaks and dips, distinct per model, with
        a small difference between the two sides; about 0 dB in the midrange. */
    std::vector<std::vector<double>> makeHeadphoneEq (const ResponseSet& set, int sampleRate, int numFrames)
    {
        // The order of the draws below fixes every value for a given name. Adding or moving a draw
        // changes every curve after it.
        Random random (set.name);
        const double slopeDbPerOctave = random.between (-0.6, 0.6);
        std::vector<Bump> bumps;

        // Five bumps whose centres lie between 60 Hz and 12 kHz, log-uniform, because 60·200^u
        // with u in [0, 1).
        for (int i = 0; i < 5; ++i)
            bumps.push_back ({ 60.0 * std::pow (200.0, random.uniform()), random.between (0.3, 1.2),
                               random.between (-5.0, 5.0) });

        const double sideCentreHz = random.between (1500.0, 9000.0);
        const double sideSign = random.uniform() < 0.5 ? -1.0 : 1.0;
        // Only the right channel gets this extra narrow bump of 0.3 to 0.8 dB, up or down. It is
        // the only difference between the two sides.
        const Bump rightSide { sideCentreHz, 0.4, sideSign * random.between (0.3, 0.8) };

        auto curveDb = [&] (double frequency, bool right)
        {
            const double f = audible (frequency);
            double db = slopeDbPerOctave * octavesFrom (f, 1000.0);

            for (const auto& bump : bumps)
                db += bump.at (f);

            return right ? db + rightSide.at (f) : db;
        };

        double meanDb = 0.0;

        // The left curve's average over 64 points spaced log-evenly from 100 Hz to 10 kHz.
        // Subtracting it from both channels centres the left side on 0 dB over that band.
        for (int i = 0; i < 64; ++i)
            meanDb += curveDb (100.0 * std::pow (100.0, i / 63.0), false) / 64.0;

        std::vector<std::vector<double>> channels;

        // The right flag is captured by reference in the lambda. That is safe because
        // minimumPhaseResponse evaluates it fully before the loop moves on.
        for (bool right : { false, true })
            channels.push_back (fitToLength (minimumPhaseResponse ([&] (double f) { return decibelsToGain (curveDb (f, right) - meanDb); },
                                                                   sampleRate, nextPowerOfTwo (numFrames) / 2),
                                             numFrames));

        return channels;
    }

    /** A loudspeaker as measured on axis: a second-order roll-off at the bottom (lower for the
        larger models), a gentle one at the top and a little ripple in between. */
    std::vector<std::vector<double>> makeLoudspeaker (const ResponseSet& set, int sampleRate, int numFrames)
    {
        Random random (set.name);
        const double lowCornerHz = random.between (34.0, 60.0);
        const double highCornerHz = random.between (19000.0, 23000.0);
        const Bump ripples[] = { { random.between (200.0, 900.0), 0.7, random.between (-1.0, 1.0) },
                                 { random.between (1500.0, 6000.0), 0.5, random.between (-1.0, 1.0) } };

        auto magnitude = [&] (double f)
        {
            // low/√(1+low²) is a second-order high-pass with −3 dB at lowCornerHz. The high term
            // likewise gives −3 dB at highCornerHz. Only the ripple is clamped to the audible
            // band, so both roll-offs carry on beyond it.
            const double low = std::pow (f / lowCornerHz, 2.0);
            const double high = std::pow (f / highCornerHz, 2.0);
            double db = 0.0;

            for (const auto& ripple : ripples)
                db += ripple.at (audible (f));

            return low / std::sqrt (1.0 + low * low) / std::sqrt (1.0 + high * high) * decibelsToGain (db);
        };

        return { fitToLength (minimumPhaseResponse (magnitude, sampleRate, nextPowerOfTwo (numFrames) / 2), numFrames) };
    }

    /** The room's overall correction: a gentle downward tilt, the same on both sides. */
    std::vector<std::vector<double>> makeOverallEq (int sampleRate, int numFrames)
    {
        // −0.4 dB per octave about 1 kHz, clamped to 20 Hz to 20 kHz. That is about +2.3 dB at the
        // bottom edge and −1.7 dB at the top.
        auto magnitude = [] (double f) { return decibelsToGain (-0.4 * octavesFrom (audible (f), 1000.0)); };
        const auto response = fitToLength (minimumPhaseResponse (magnitude, sampleRate, nextPowerOfTwo (numFrames) / 2),
                                           numFrames);
        // A single response is computed and copied to both channels.
        return { response, response };
    }

    //==============================================================================================
    /** The room's answer at both ears for one loudspeaker direction: a few early reflections, then
        decorrelated noise decaying exponentially, faster in the treble, with its own decay time,
        colour and left/right balance per direction. Without the direct sound, which the HRTF
        convolution supplies. */
    std::vector<std::vector<double>> makeRoom (const ResponseSet& set, int sampleRate, int numFrames)
    {
        Random random (set.name);
        const double lowDecaySeconds = random.between (0.22, 0.34);
        const double highDecaySeconds = lowDecaySeconds * random.between (0.45, 0.65);
        const double crossoverHz = random.between (1200.0, 2800.0);
        // Each 30° of elevation lifts the treble tilt by 0.6 dB per octave.
        const double tiltDbPerOctave = random.between (-3.0, -1.0) + 0.6 * set.elevationDegrees / 30.0;
        const double onsetSeconds = random.between (0.003, 0.007);
        // At 90° azimuth the left channel is scaled by 1.18 and the right by 0.82. This is applied
        // after the energy is normalised.
        const double balance = 0.18 * std::sin (set.azimuthDegrees * pi / 180.0); // positive azimuth: left

        // The full power of two at or above numFrames, so the noise covers every stored frame
        // without wrapping.
        const size_t fftSize = nextPowerOfTwo (numFrames);
        const Fft fft (fftSize);
        std::vector<std::vector<double>> channels;

        for (int channel = 0; channel < 2; ++channel)
        {
            // The noise seed includes the rate, so each rate gets its own noise. The reflection
            // seed below leaves the rate out, so reflection times and levels match at every rate.
            Random noise (set.name + "/noise/" + std::to_string (channel) + "/" + std::to_string (sampleRate));
            std::vector<double> spectrum (2 * fftSize, 0.0);

            for (size_t n = 0; n < fftSize; ++n)
                spectrum[2 * n] = noise.gaussian();

            fft.perform (spectrum, false);
            auto lowBand = spectrum;

            for (size_t k = 0; k < fftSize; ++k)
            {
                // Mirroring the bin with min(k, N - k) gives conjugate bins the same real gain.
                // The spectrum stays Hermitian and the filtered noise stays real.
                const double f = frequencyOfBin (std::min (k, fftSize - k), fftSize, sampleRate);
                const double bass = std::pow (f / 40.0, 2.0);
                const double top = std::pow (f / 18000.0, 4.0);
                // A second-order high-pass at 40 Hz, a steep low-pass at 18 kHz, and the tilt
                // applied only above 500 Hz. Taking max(f, 1) keeps the logarithm finite at DC,
                // where bass is already zero.
                const double colour = bass / std::sqrt (1.0 + bass * bass) / std::sqrt (1.0 + top * top)
                                    * decibelsToGain (tiltDbPerOctave * std::max (0.0, octavesFrom (std::max (f, 1.0), 500.0)));
                // The two shares are power-complementary: lowShare² + highShare² = 1, and each is
                // 1/√2 at the crossover. The split changes how the sound decays, not its colour.
                const double lowShare = 1.0 / std::sqrt (1.0 + std::pow (f / crossoverHz, 4.0));
                const double highShare = std::sqrt (1.0 - lowShare * lowShare);

                for (size_t part = 0; part < 2; ++part)
                {
                    lowBand[2 * k + part] *= colour * lowShare;
                    spectrum[2 * k + part] *= colour * highShare;
                }
            }

            fft.perform (lowBand, true);
            fft.perform (spectrum, true);

            std::vector<double> samples (static_cast<size_t> (numFrames), 0.0);

            for (size_t n = 0; n < samples.size(); ++n)
            {
                const double t = static_cast<double> (n) / sampleRate;

                // Nothing before the onset, then a linear rise over 4 ms. exp(−6.9078·t/T) falls
                // to a thousandth (−60 dB) at t = T, so each band's decay time sets where it is 60
                // dB down.
                if (t < onsetSeconds)
                    continue;

                const double rise = std::min (1.0, (t - onsetSeconds) / 0.004);
                samples[n] = rise * (lowBand[2 * n] * std::exp (-6.9078 * t / lowDecaySeconds)
                                     + spectrum[2 * n] * std::exp (-6.9078 * t / highDecaySeconds));
            }

            // Early reflections as short band-limited pulses (a Hann-windowed sinc at 12 kHz), so
            // that the copies at high rates carry nothing above the audible band.
            Random reflections (set.name + "/reflections/" + std::to_string (channel));
            const double cutoffHz = 12000.0;
            // At 48 kHz this is 24 samples each side, so each pulse spans about 1 ms whatever the
            // rate.
            const int halfWidth = static_cast<int> (std::ceil (0.0005 * sampleRate));

            for (int i = 0; i < 6; ++i)
            {
                // Six reflections in the 30 ms after the onset. Each has a random sign, a size of
                // 0.3 to 0.8, the low band's decay at its time, and an overall factor of 0.12.
                const double when = onsetSeconds + reflections.between (0.0, 0.03);
                const double amplitude = (reflections.uniform() < 0.5 ? -1.0 : 1.0) * reflections.between (0.3, 0.8)
                                       * std::exp (-6.9078 * when / lowDecaySeconds) * 0.12;
                const double centre = when * sampleRate;

                for (int offset = -halfWidth; offset <= halfWidth; ++offset)
                {
                    const auto n = static_cast<long> (std::lround (centre)) + offset;

                    // Pulse samples that fall outside the response are dropped, not wrapped.
                    if (n < 0 || n >= numFrames)
                        continue;

                    const double x = static_cast<double> (n) - centre;
                    const double arg = 2.0 * cutoffHz / sampleRate * x;
                    const double sinc = std::abs (arg) < 1.0e-12 ? 1.0 : std::sin (pi * arg) / (pi * arg);
                    const double window = std::abs (x) >= halfWidth ? 0.0 : 0.5 * (1.0 + std::cos (pi * x / halfWidth));
                    // Scaling the sinc by 2·cutoff/rate gives the pulse unit gain below 12 kHz at
                    // every rate. The window is zero at and beyond halfWidth.
                    samples[static_cast<size_t> (n)] += amplitude * 2.0 * cutoffHz / sampleRate * sinc * window;
                }
            }

            fadeOut (samples, 0.05);
            channels.push_back (std::move (samples));
        }

        // Energy in inverse proportion to the rate gives the same frequency response at every
        // rate, so the room sounds as loud whatever rate the host runs at.
        const double targetEnergy = 0.1 * 44100.0 / sampleRate;
        // Half the sum of squares over both channels, so the mean energy per channel is what is
        // matched. For example the target is 0.1 at 44.1 kHz and 0.05 at 88.2 kHz.
        double energy = 0.0;

        for (const auto& samples : channels)
            for (const double value : samples)
                energy += value * value / 2.0;

        const double scale = std::sqrt (targetEnergy / energy);

        for (int channel = 0; channel < 2; ++channel)
            for (auto& value : channels[static_cast<size_t> (channel)])
                value *= scale * (channel == 0 ? 1.0 + balance : 1.0 - balance);

        return channels;
    }

    //==============================================================================================
    void putText (std::vector<std::uint8_t>& out, const char* text)
    {
        out.insert (out.end(), text, text + std::strlen (text));
    }

    // Takes a 32-bit value and writes its low two bytes, least significant first. putU32 writes
    // all four the same way.
    void putU16 (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        for (int i = 0; i < 2; ++i)
            out.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    }

    void putU32 (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    }

    void putFloat (std::vector<std::uint8_t>& out, float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        putU32 (out, bits);
    }

    std::vector<std::uint8_t> writeWav (const std::vector<std::vector<double>>& channels, int sampleRate)
    {
        const auto numChannels = static_cast<std::uint32_t> (channels.size());
        // Every channel must hold at least as many samples as the first one, because the peak and
        // data loops index all channels up to this count.
        const auto numFrames = static_cast<std::uint32_t> (channels.front().size());
        const std::uint32_t dataBytes = numFrames * 4 * numChannels;
        // The fixed parts add up to 72 bytes: RIFF and WAVE (12), fmt (24), fact (12), PEAK with
        // its version and timestamp (16) and the data header (8). PEAK adds 8 more per channel.
        const std::uint32_t headerBytes = 72 + 8 * numChannels;

        std::vector<std::uint8_t> out;
        out.reserve (headerBytes + dataBytes);

        putText (out, "RIFF");
        // The RIFF size counts everything after the first 8 bytes.
        putU32 (out, headerBytes + dataBytes - 8);
        putText (out, "WAVE");

        putText (out, "fmt ");
        putU32 (out, 16);
        putU16 (out, 3); // IEEE float
        putU16 (out, numChannels);
        putU32 (out, static_cast<std::uint32_t> (sampleRate));
        // Byte rate and block alignment for 4-byte float samples: rate × 4 × channels, and 4 ×
        // channels.
        putU32 (out, static_cast<std::uint32_t> (sampleRate) * 4 * numChannels);
        putU16 (out, 4 * numChannels);
        putU16 (out, 32);

        putText (out, "fact");
        putU32 (out, 4);
        // The fact chunk holds the frame count, as float WAV files expect.
        putU32 (out, numFrames);

        putText (out, "PEAK");
        putU32 (out, 8 + 8 * numChannels);
        putU32 (out, 1);
        putU32 (out, peakTimeStamp);

        for (const auto& samples : channels)
        {
            std::uint32_t peakFrame = 0;
            float peak = 0.0f;

            for (std::uint32_t i = 0; i < numFrames; ++i)
            {
                // Measured on the value after conversion to float, the same value that is stored.
                // The strict comparison means the first frame that reaches the peak is recorded.
                const float magnitude = std::abs (static_cast<float> (samples[i]));

                if (magnitude > peak)
                {
                    peak = magnitude;
                    peakFrame = i;
                }
            }

            putFloat (out, peak);
            putU32 (out, peakFrame);
        }

        putText (out, "data");
        putU32 (out, dataBytes);

        const auto sampleStart = out.size();
        out.resize (sampleStart + dataBytes);
        auto* sample = out.data() + sampleStart;

        // The samples are interleaved frame by frame, with every channel's sample for frame i
        // before frame i + 1.
        for (std::uint32_t i = 0; i < numFrames; ++i)
        {
            for (const auto& samples : channels)
            {
                // The stored files are little-endian, as is every machine the library is built for.
                const auto value = static_cast<float> (samples[i]);
                std::memcpy (sample, &value, sizeof (value));
                sample += sizeof (value);
            }
        }

        // Checks the written bytes against the size declared in the RIFF and data headers.
        if (out.size() != headerBytes + dataBytes)
            throw std::logic_error ("WAV layout");

        return out;
    }
}

std::vector<std::uint8_t> makeResponseImage (const ResponseSet& set, int sampleRate, int numFrames)
{
    switch (set.kind)
    {
        // The sample rate goes both to the synthesiser and to the WAV header, so the stored rate
        // matches the one the response was computed for.
        case ResponseSet::Kind::headphoneEq: return writeWav (makeHeadphoneEq (set, sampleRate, numFrames), sampleRate);
        case ResponseSet::Kind::room:        return writeWav (makeRoom (set, sampleRate, numFrames), sampleRate);
        case ResponseSet::Kind::loudspeaker: return writeWav (makeLoudspeaker (set, sampleRate, numFrames), sampleRate);
        case ResponseSet::Kind::overallEq:   return writeWav (makeOverallEq (sampleRate, numFrames), sampleRate);
    }

    // Reached only for a kind value outside the four listed cases.
    throw std::logic_error ("response kind");
}
}
