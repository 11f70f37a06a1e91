#pragma once

// Internal to the asset library: how a stored file is described and how a rate picks one copy.

/** Declares one stored file generated into the library's read-only data. Hidden: only the three
    entry points leave the library. */
#define SONOVEIL_STORED_RESOURCE(name) \
    extern "C" __attribute__ ((visibility ("hidden"))) const unsigned char name[]

namespace sonoveil::assets
{
    struct StoredFile
    {
        const unsigned char* data;
        int numBytes;
    };

    using ResponseGetter = const void* (*) (int sampleRate, int* numBytes) noexcept;

    constexpr int numStoredRates = 6;

    /** The copy of a response for a sample rate: an exact match of 48000, 88200, 96000, 176400 or
        192000 picks that copy; every other value (44100, but also 32000, 0 or -1) the 44100 Hz one.
        Nothing is rounded: a caller at an unstored rate gets 44100 Hz data, whose header says so. */
    constexpr int storedRateSlot (int sampleRate) noexcept
    {
        switch (sampleRate)
        {
            case 48000:  return 1;
            case 88200:  return 2;
            case 96000:  return 3;
            case 176400: return 4;
            case 192000: return 5;
            default:     return 0;
        }
    }

    /** Hands out one stored file: its first byte, with its length written through `numBytes`. */
    inline const void* handOut (const StoredFile& file, int* numBytes) noexcept
    {
        if (file.data == nullptr)
            return nullptr;

        if (numBytes != nullptr)
            *numBytes = file.numBytes;

        return file.data;
    }

    inline const void* pickByRate (const StoredFile (&files)[numStoredRates], int sampleRate, int* numBytes) noexcept
    {
        return handOut (files[storedRateSlot (sampleRate)], numBytes);
    }
}
