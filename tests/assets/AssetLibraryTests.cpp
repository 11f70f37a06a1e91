/*
 * Checks the interface of the built asset library: its file name, full binding, the size and
 * header fields of each WAV response per id and requested rate, and the sharing of model 1 with
 * model 0. It also checks that ids outside the tables return null without touching the size, and
 * that each image id maps to its own PNG or path data. The call helper routes all three entry
 * points through one signature so the range tests can loop over them.
 */
#include "AssetTestSupport.h"

#include "identity/SabrelAPI.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>

using namespace sonoveil::test::assets;

namespace
{
    // Uses memcpy because the offsets need not be aligned. It reads in host byte order, which
    // matches the little-endian RIFF fields on a little-endian machine.
    std::uint32_t readU32 (const void* data, int offset)
    {
        std::uint32_t value = 0;
        std::memcpy (&value, static_cast<const char*> (data) + offset, sizeof (value));
        return value;
    }

    // Placed in the byte count before a call. Finding it unchanged afterwards shows the library
    // did not write the count.
    constexpr int untouched = 0x5eed;

    enum class EntryPoint { headphone, impulseResponse, image };

    // The image entry point takes no rate, so sampleRate is ignored for it.
    const void* call (EntryPoint entryPoint, int id, int sampleRate, int* numBytes)
    {
        const auto& library = getLibrary();

        switch (entryPoint)
        {
            case EntryPoint::headphone:       return library.getMinimumHeadphoneResource (id, sampleRate, numBytes);
            case EntryPoint::impulseResponse: return library.getExternalAsset (id, sampleRate, numBytes);
            case EntryPoint::image:           return library.getExternalAssetWithSize (id, numBytes);
        }

        // Reached only for values outside the enum's three cases.
        return nullptr;
    }
}

TEST (AssetLibrary, BuiltFileHasTheNameTheProgramOpensAndBindsCompletely)
{
    EXPECT_EQ (juce::File (SONOVEIL_ASSET_LIBRARY_FILE).getFileName(), getAssetsFileName());
    // Checked first because every other test reads assets through this library.
    EXPECT_TRUE (getLibrary().isAssetsLibraryComplete());
}

TEST (AssetLibrary, ResponsesHaveTheStoredSizeForEveryIdAndRequestedRate)
{
    ASSERT_TRUE (getLibrary().isAssetsLibraryComplete());

    for (const auto entryPoint : { EntryPoint::headphone, EntryPoint::impulseResponse })
    {
        const bool headphones = entryPoint == EntryPoint::headphone;
        const int first = headphones ? 0 : 1;
        // Headphone ids run from 0 to numHeadphoneModels − 1, and impulse response ids from 1 to
        // numImpulseResponseIds.
        const int last = headphones ? numHeadphoneModels - 1 : numImpulseResponseIds;

        for (int id = first; id <= last; ++id)
        {
            for (const int rate : getRequestedRates())
            {
                SCOPED_TRACE ((headphones ? "model " : "impulse response ") + std::to_string (id) + " at " + std::to_string (rate));
                // A requested rate is served by a stored copy, so the expected size and the rate
                // in the header come from that copy, not from the requested rate.
                const auto& copy = copyForRequestedRate (rate);
                const bool mono = ! headphones && isMonoImpulseResponse (id);

                int numBytes = untouched;
                const auto* data = call (entryPoint, id, rate, &numBytes);
                ASSERT_NE (data, nullptr);
                EXPECT_EQ (numBytes, mono ? copy.monoBytes : copy.stereoBytes);
                // The RIFF size field at offset 4 counts everything after the 8-byte RIFF id and
                // size.
                EXPECT_EQ (readU32 (data, 4) + 8, static_cast<std::uint32_t> (numBytes)) << "RIFF length";
                EXPECT_EQ (readU32 (data, 24), static_cast<std::uint32_t> (copy.sampleRate)) << "rate in the header";
                EXPECT_EQ (readU32 (data, 44), static_cast<std::uint32_t> (copy.numFrames)) << "frames in the fact chunk";
            }
        }
    }
}

TEST (AssetLibrary, ModelOneSharesModelZerosSetAndEveryOtherSetIsItsOwn)
{
    for (const auto& copy : getStoredCopies())
    {
        SCOPED_TRACE (copy.sampleRate);
        int bytesOfZero = 0, bytesOfOne = 0;
        const auto* zero = getLibrary().getMinimumHeadphoneResource (0, copy.sampleRate, &bytesOfZero);
        // Model 1 must return the same pointer and size as model 0, not a copy of it.
        EXPECT_EQ (getLibrary().getMinimumHeadphoneResource (1, copy.sampleRate, &bytesOfOne), zero);
        EXPECT_EQ (bytesOfOne, bytesOfZero);

        std::set<const void*> distinct;

        for (int model = 0; model < numHeadphoneModels; ++model)
        {
            int numBytes = 0;
            distinct.insert (getLibrary().getMinimumHeadphoneResource (model, copy.sampleRate, &numBytes));
        }

        for (int id = 1; id <= numImpulseResponseIds; ++id)
        {
            int numBytes = 0;
            distinct.insert (getLibrary().getExternalAsset (id, copy.sampleRate, &numBytes));
        }

        // Only model 1 adds no new pointer, so the count is one less than all models plus all
        // impulse responses.
        EXPECT_EQ (distinct.size(), static_cast<size_t> (numHeadphoneModels - 1 + numImpulseResponseIds));
    }
}

TEST (AssetLibrary, IdsOutsideTheTablesGiveNullAndLeaveTheCountUntouched)
{
    const struct
    {
        EntryPoint entryPoint;
        std::vector<int> ids;
    } cases[] = {
        { EntryPoint::headphone, { -1, 36, 37, 127, INT_MIN, INT_MAX } },
        { EntryPoint::impulseResponse, { 0, -1, 18, 190, INT_MIN, INT_MAX } },
        { EntryPoint::image, { 0, 1, 17, 191, -18, INT_MIN, INT_MAX, 151, 152, 153, 154, 175, 176, 177, 178 } },
    };

    for (const auto& c : cases)
    {
        for (const int id : c.ids)
        {
            // Rate 0 is included to show that a bad id is rejected whatever the rate.
            for (const int rate : { 44100, 48000, 0 })
            {
                SCOPED_TRACE (std::to_string (static_cast<int> (c.entryPoint)) + ": id " + std::to_string (id));
                int numBytes = untouched;
                EXPECT_EQ (call (c.entryPoint, id, rate, &numBytes), nullptr);
                EXPECT_EQ (numBytes, untouched);
            }
        }
    }
}

TEST (AssetLibrary, EveryImageIdNamesItsOwnFileOrNothing)
{
    std::set<const void*> distinct;

    for (int id = 18; id <= 190; ++id)
    {
        SCOPED_TRACE (id);
        int numBytes = untouched;
        const auto* data = getLibrary().getExternalAssetWithSize (id, &numBytes);

        if (hasNoImage (id))
        {
            EXPECT_EQ (data, nullptr);
            EXPECT_EQ (numBytes, untouched);
            continue;
        }

        ASSERT_NE (data, nullptr);
        EXPECT_GT (numBytes, 0);
        distinct.insert (data);

        const auto* bytes = static_cast<const unsigned char*> (data);

        if (isPathId (id))
        {
            // Path data begins with the non-zero-winding marker that
            // PathsLoadAsJucePathsOfTheirShapes also checks, and it ends with an end marker and
            // two zero bytes.
            EXPECT_EQ (bytes[0], 'n');
            EXPECT_EQ (bytes[numBytes - 3], 'e');
            EXPECT_EQ (bytes[numBytes - 2], 0);
            EXPECT_EQ (bytes[numBytes - 1], 0);
        }
        else
        {
            // Checks the PNG signature, and that the reported length ends exactly at the IEND
            // chunk with its CRC.
            EXPECT_EQ (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8), 0);
            EXPECT_EQ (std::memcmp (bytes + numBytes - 8, "IEND\xae\x42\x60\x82", 8), 0) << "length ends with IEND";
        }
    }

    // 165 of the 173 ids from 18 to 190 have data, each at its own address.
    EXPECT_EQ (distinct.size(), 165u);

    int numBytes = 0;
    EXPECT_NE (getLibrary().getExternalAssetWithSize (126, &numBytes), nullptr);
    EXPECT_EQ (numBytes, 41) << "the disclosure triangle: 39 bytes of commands and two zero bytes";
}

TEST (AssetLibrary, ExamplesOfStoredSizes)
{
    const struct
    {
        int id, rate, bytes;
    } cases[] = {
        { 14, 48000, 71416 }, { 1, 48000, 142760 }, { 15, 192000, 285424 }, { 2, 96000, 285424 },
        { 3, 44099, 131160 }, { 16, 384000, 65616 }, { 17, 88200, 262232 },
    };

    for (const auto& c : cases)
    {
        int numBytes = 0;
        EXPECT_NE (getLibrary().getExternalAsset (c.id, c.rate, &numBytes), nullptr);
        EXPECT_EQ (numBytes, c.bytes) << "id " << c.id << " at " << c.rate;
    }
}
