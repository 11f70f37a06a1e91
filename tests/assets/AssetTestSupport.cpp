/*
 * Test helpers for the asset library tests. They cover a loader bound once and shared by the test
 * binary, the table of stored response copies with the rate fallback, and the rates tests pass in.
 * They also cover WAV decoding through JUCE, two signal measures (level at one frequency and
 * energy), and the pixel size each image id must have. Only copyForRequestedRate depends on
 * another helper; the rest stand alone.
 */
#include "AssetTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace sonoveil::test::assets
{
const AssetsLoader& getLibrary()
{
    struct BoundLibrary
    {
        // This body runs after both members are built, so the loader already knows the library's
        // directory and gets only the file name.
        BoundLibrary() { loader.loadAssetsLibrary (library.getFileName()); }

        // Declared before loader, so it is initialised first; loader's initializer reads its
        // parent directory.
        const juce::File library { SONOVEIL_ASSET_LIBRARY_FILE };
        AssetsLoader loader { juce::File::addTrailingSeparator (library.getParentDirectory().getFullPathName()) };
    };

    // A function-local static: built on the first call, with initialisation thread-safe in C++11,
    // and then shared by every later call.
    static const BoundLibrary bound;
    return bound.loader;
}

const std::vector<StoredCopy>& getStoredCopies()
{
    // Each row holds the rate, frames per channel, and stereo and mono whole-file bytes. Only the
    // first row's position matters: it is the fallback.
    static const std::vector<StoredCopy> copies {
        { 44100, 16384, 131160, 65616 },  { 48000, 17834, 142760, 71416 },
        { 88200, 32768, 262232, 131152 }, { 96000, 35667, 285424, 142748 },
        { 176400, 65536, 524376, 262224 }, { 192000, 71336, 570776, 285424 },
    };
    return copies;
}

const StoredCopy& copyForRequestedRate (int sampleRate)
{
    for (const auto& copy : getStoredCopies())
        if (copy.sampleRate == sampleRate)
            return copy;

    // Any rate without an exact match falls back to the first row, at 44100 Hz. For example,
    // 44099, 0 and -48000 all get it.
    return getStoredCopies().front();
}

const std::vector<int>& getRequestedRates()
{
    // The first six match the stored rates. The rest are near misses, other rates, zero and
    // negatives, and copyForRequestedRate maps all of them to the 44100 row.
    static const std::vector<int> rates { 44100, 48000, 88200, 96000, 176400, 192000,
                                          44099, 47999, 32000, 22050, 384000, 0, -1, -48000 };
    return rates;
}

std::optional<DecodedResponse> decodeWav (const void* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return std::nullopt;

    juce::WavAudioFormat format;
    // The reader owns and deletes the stream. The stream does not copy the bytes, so data must
    // outlive the reader, which dies on return.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (data, static_cast<size_t> (numBytes), false), true));

    if (reader == nullptr)
        return std::nullopt;

    DecodedResponse decoded;
    decoded.sampleRate = reader->sampleRate;
    decoded.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));

    // Reads every frame from the start into the buffer; any read failure gives nullopt rather than
    // a partly filled buffer.
    if (! reader->read (&decoded.samples, 0, decoded.samples.getNumSamples(), 0, true, true))
        return std::nullopt;

    return decoded;
}

double magnitudeDb (const float* samples, int numSamples, double sampleRate, double frequency)
{
    // Radians per sample at the probed frequency; for example, 1000 Hz at 48000 Hz gives 2π/48.
    const double step = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    double re = 0.0, im = 0.0;

    for (int n = 0; n < numSamples; ++n)
    {
        re += samples[n] * std::cos (step * n);
        im -= samples[n] * std::sin (step * n);
    }

    // The result is an unnormalised power, so the level rises with numSamples. The tiny offset
    // keeps log10 finite: silence gives -300 dB.
    return 10.0 * std::log10 (re * re + im * im + 1.0e-30);
}

double energy (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int n = 0; n < numSamples; ++n)
        sum += static_cast<double> (samples[n]) * samples[n];

    return sum;
}

std::optional<juce::Point<int>> expectedPictureSize (int id)
{
    using P = juce::Point<int>;

    if (id >= 29 && id <= 84)
    {
        // Speakers L R C LFE LS RS LR RR LFH RFH LSH RSH LRH RRH; the muted and soloed looks of the
        // rear, side-height and rear-height pairs are slightly larger.
        const P plain[] = { { 75, 177 }, { 75, 177 }, { 42, 63 }, { 60, 60 }, { 147, 174 }, { 147, 177 },
                            { 333, 403 }, { 333, 403 }, { 69, 75 }, { 69, 75 }, { 205, 172 }, { 205, 172 },
                            { 465, 377 }, { 465, 377 } };
        const P marked[] = { { 75, 177 }, { 75, 177 }, { 42, 63 }, { 60, 60 }, { 147, 174 }, { 147, 177 },
                             { 333, 408 }, { 333, 408 }, { 69, 75 }, { 69, 75 }, { 210, 174 }, { 210, 174 },
                             { 468, 384 }, { 468, 384 } };
        // Ids 29-84 form four runs of 14 speakers. For example, id 60 gives speaker (31 % 14) = 3
        // and state 2, so marked[3].
        const int speaker = (id - 29) % 14;
        const int state = (id - 29) / 14;
        return state < 2 ? plain[speaker] : marked[speaker];
    }

    if (id >= 23 && id <= 26) return P { 2000, 1000 };
    if (id >= 85 && id <= 87) return P { 40, 24 };
    if (id >= 88 && id <= 90) return P { 40, 40 };
    if (id >= 92 && id <= 97) return P { 766, 472 };
    if ((id >= 98 && id <= 109) || (id >= 137 && id <= 140)) return P { 3000, 2370 };
    if (id >= 116 && id <= 123) return id == 121 ? P { 165, 150 } : P { 168, 150 };
    // This check must stay before the next one, whose 155-174 range also covers 165-172 and would
    // give 276 instead of 828.
    if (id >= 165 && id <= 172) return P { 828, 828 };
    if ((id >= 141 && id <= 150) || (id >= 155 && id <= 174) || (id >= 179 && id <= 190)) return P { 276, 276 };

    switch (id)
    {
        case 18:  return P { 108, 108 };
        case 19:  return P { 1236, 189 };
        case 20:  return P { 824, 126 };
        case 21:  return P { 2000, 1000 };
        case 22:  return P { 572, 640 };
        case 27:  return P { 2218, 537 };
        case 28:  return P { 2101, 815 };
        case 91:  return P { 766, 476 };
        case 110: return P { 260, 120 };
        case 111: return P { 390, 180 };
        case 112: case 114: case 115: return P { 72, 72 };
        case 113: return P { 72, 73 };
        case 124: return P { 171, 171 };
        case 125: return P { 48, 57 };
        case 130: return P { 40, 58 };
        case 131: return P { 30, 30 };
        case 132: return P { 168, 168 };
        case 133: return P { 24, 32 };
        case 134: return P { 333, 489 };
        case 135: return P { 1000, 290 };
        case 136: return P { 1500, 435 };
        // Path ids 126-129, the no-image ids and any unlisted id all end here.
        default:  return std::nullopt;
    }
}
}
