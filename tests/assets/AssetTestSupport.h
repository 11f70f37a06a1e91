#pragma once

#include "storage/AssetsLoader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace sonoveil::test::assets
{
    /** The built asset library, bound once for the whole test binary through the engine's loader. */
    const AssetsLoader& getLibrary();

    /** One stored copy of every response, by rate: frames per channel and whole-file sizes. */
    struct StoredCopy
    {
        int sampleRate, numFrames, stereoBytes, monoBytes;
    };

    const std::vector<StoredCopy>& getStoredCopies();

    /** The copy a requested rate gets: an exact stored rate, else the 44100 Hz one. */
    const StoredCopy& copyForRequestedRate (int sampleRate);

    /** Rates a caller may pass: the six stored ones and others that must fall back. */
    const std::vector<int>& getRequestedRates();

    constexpr int numHeadphoneModels = 36;
    constexpr int numImpulseResponseIds = 17;

    /** Impulse-response ids 14-16 (loudspeakers) are mono; the rest stereo. */
    inline bool isMonoImpulseResponse (int id) { return id >= 14 && id <= 16; }

    /** A stored WAV image decoded with JUCE's WAV reader. */
    struct DecodedResponse
    {
        double sampleRate = 0.0;
        juce::AudioBuffer<float> samples;
    };

    std::optional<DecodedResponse> decodeWav (const void* data, int numBytes);

    /** Level in dB of a response's transfer function at one frequency (direct DFT). */
    double magnitudeDb (const float* samples, int numSamples, double sampleRate, double frequency);

    double energy (const float* samples, int numSamples);

    /** Pixel size an image id must have; nullopt for the four paths and the ids without an image. */
    std::optional<juce::Point<int>> expectedPictureSize (int imageAssetId);

    inline bool isPathId (int id) { return id >= 126 && id <= 129; }
    inline bool hasNoImage (int id) { return (id >= 151 && id <= 154) || (id >= 175 && id <= 178); }
}
