// A downloaded headphone-EQ library of our own, built in three variants for the tests:
//   SONOVEIL_EQ_FIXTURE_AMOUNT:     the EQ depends on the amount index (one image per index 0-5)
//   SONOVEIL_EQ_FIXTURE_FIXED:      the same image for every amount index
//   SONOVEIL_EQ_FIXTURE_INCOMPLETE: like FIXED but without "getLibraryVersion"
// Images are stereo 32-bit float WAV files at 44100 Hz whatever rate is asked for (a library's
// own choice); an amount index outside 0-5 gives no image.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#define FIXTURE_EXPORT extern "C" __attribute__ ((visibility ("default")))

// The entry points the asset loader looks up (their call shapes are in storage/AssetsLoader.h).
FIXTURE_EXPORT const void* getAssetWithSize (int* numBytes, int* numFrames, int* channelCode, int reserved,
                                             int sampleRate, int amountIndex);
FIXTURE_EXPORT const void* getImageAssetWithSize (int* numBytes, int index);
#if ! defined (SONOVEIL_EQ_FIXTURE_INCOMPLETE)
FIXTURE_EXPORT int getLibraryVersion();
#endif

namespace
{
    constexpr int numFrames = 512;
    constexpr int numChannels = 2;

    void put (std::vector<std::uint8_t>& out, const void* data, size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        out.insert (out.end(), bytes, bytes + size);
    }

    void put32 (std::vector<std::uint8_t>& out, std::uint32_t value) { put (out, &value, 4); }
    void put16 (std::vector<std::uint8_t>& out, std::uint16_t value) { put (out, &value, 2); }

    /** A decaying impulse whose level falls with the amount index. */
    std::vector<std::uint8_t> makeWav (int amountIndex)
    {
        std::vector<std::uint8_t> out;
        const std::uint32_t dataBytes = numFrames * numChannels * 4;
        put (out, "RIFF", 4);
        put32 (out, 36 + dataBytes);
        put (out, "WAVEfmt ", 8);
        put32 (out, 16);
        put16 (out, 3);
        put16 (out, numChannels);
        put32 (out, 44100);
        put32 (out, 44100 * 4 * numChannels);
        put16 (out, 4 * numChannels);
        put16 (out, 32);
        put (out, "data", 4);
        put32 (out, dataBytes);

        for (int frame = 0; frame < numFrames; ++frame)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                float value = 0.0f;

                if (frame < 64)
                    value = (1.0f - 0.15f * static_cast<float> (amountIndex)) * (1.0f - static_cast<float> (frame) / 64.0f)
                          * (channel == 0 ? 1.0f : 0.9f);

                put (out, &value, 4);
            }
        }

        return out;
    }

    const std::vector<std::uint8_t>& imageFor (int amountIndex)
    {
        static const auto images = []
        {
            std::array<std::vector<std::uint8_t>, 6> result;

            for (int i = 0; i < 6; ++i)
                result[static_cast<size_t> (i)] = makeWav (i);

            return result;
        }();

#if defined (SONOVEIL_EQ_FIXTURE_AMOUNT)
        return images[static_cast<size_t> (amountIndex)];
#else
        (void) amountIndex;
        return images[3];
#endif
    }

    // 2 x 2 red and 1 x 1 blue RGBA PNG files.
    const std::uint8_t picture[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00,
        0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x38, 0x21, 0x27, 0xf7, 0x1f, 0x84, 0x19, 0x60, 0x0c, 0x00,
        0x47, 0x34, 0x08, 0x0d, 0x1b, 0x27, 0x91, 0xb7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
        0x60, 0x82
    };

    const std::uint8_t logo[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
        0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x90, 0x93, 0x3b, 0xf1, 0x1f, 0x00, 0x03, 0x66, 0x02, 0x04,
        0x6c, 0x94, 0x4a, 0x5a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82
    };
}

FIXTURE_EXPORT const void* getAssetWithSize (int* numBytes, int* numFrames_, int* channelCode, int, int, int amountIndex)
{
    if (amountIndex < 0 || amountIndex > 5)
        return nullptr;

    const auto& image = imageFor (amountIndex);
    *numBytes = static_cast<int> (image.size());
    *numFrames_ = numFrames;
    *channelCode = 1;
    return image.data();
}

FIXTURE_EXPORT const void* getImageAssetWithSize (int* numBytes, int index)
{
    if (index == 0)
    {
        *numBytes = static_cast<int> (sizeof (picture));
        return picture;
    }

    if (index == -1)
    {
        *numBytes = static_cast<int> (sizeof (logo));
        return logo;
    }

    return nullptr;
}

#if ! defined (SONOVEIL_EQ_FIXTURE_INCOMPLETE)
FIXTURE_EXPORT int getLibraryVersion()
{
  #if defined (SONOVEIL_EQ_FIXTURE_AMOUNT)
    return 3;
  #else
    return 2;
  #endif
}
#endif
