#include "identity/EncipheredFile.h"
#include "storage/PersistenceManager.h"
#include "engine/RendererTables.h"
#include "identity/SabrelAPI.h"
#include "engine/SofaBuffer.h"
#include "storage/SofaProbe.h"
#include "service/Workers/ProfileFiles.h"
#include <TestFolders.h>

#include <gtest/gtest.h>
#include <mysofa.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A sanitizer's run-time, where one is linked in, exports this; otherwise it is null.
extern "C" void __sanitizer_set_death_callback (void (*callback)()) __attribute__ ((weak));

namespace
{
juce::File fixture (const juce::String& name)
{
    return juce::File (SONOVEIL_SOFA_FIXTURE_DIR).getChildFile (name + ".sofa");
}

const juce::File kemarFile { SONOVEIL_KEMAR_SOFA };

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock content;
    EXPECT_TRUE (file.loadFileAsData (content)) << file.getFullPathName();
    return content;
}

std::vector<SofaBuffer::Position> roomDirections()
{
    std::vector<SofaBuffer::Position> directions;

    for (const auto& speaker : RendererTables::capturedRoom)
        directions.push_back ({ speaker.azimuthDegrees, speaker.elevationDegrees });

    return directions;
}

float wrapAzimuth (float degrees)
{
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

/** The one click of a channel of the generated sets: where it is and how high. */
struct Click
{
    int delay = -1;
    float height = 0.0f;
    int nonZero = 0;
};

Click clickIn (const juce::AudioBuffer<float>& buffer, int channel)
{
    Click click;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto value = buffer.getSample (channel, i);

        if (value != 0.0f)
        {
            ++click.nonZero;

            if (std::abs (value) > std::abs (click.height))
                click = { i, value, click.nonZero };
        }
    }

    return click;
}

// Delays by which the generator marks each set (see tests/fixtures/make_sofa_fixtures.py).
constexpr int plainDelay = 10;
constexpr int minimumPhaseDelay = 5;
int clearFieldDelay (int variant) { return 20 + 10 * variant; }
int minimumPhaseClearFieldDelay (int variant) { return 25 + 10 * variant; }

class SofaStore : public ::testing::Test
{
protected:
    juce::File programFile (const juce::String& name) const { return juce::File (getPresetsFolderPath() + name); }

    /** Enciphers the bytes as the profile download stores them. */
    juce::File storeProfile (const juce::String& name, const void* data, size_t numBytes,
                             const juce::BlowFish& key = getEncryptionKeyData()) const
    {
        const auto file = programFile (name);
        EXPECT_TRUE (sonoveil::cipher::writeFile (file, key, data, numBytes));
        return file;
    }

    juce::File storeProfile (const juce::String& name, const juce::File& plain) const
    {
        const auto content = bytesOf (plain);
        return storeProfile (name, content.getData(), content.getSize());
    }

    bool load (SofaBuffer& store, const juce::File& plainFixture) const
    {
        return store.loadEncipheredSofaFile (storeProfile ("profile", plainFixture), getEncryptionKeyData());
    }

    /** The measurement of the generated set that the click heights of a pair name, checked to be
        the same in both ears. */
    static int measurementOf (const juce::AudioBuffer<float>& pair)
    {
        const auto left = clickIn (pair, 0);
        const auto right = clickIn (pair, 1);
        EXPECT_EQ (left.nonZero, 1);
        EXPECT_EQ (right.nonZero, 1);
        EXPECT_EQ (right.delay, left.delay + 1);
        EXPECT_EQ (right.height, -left.height);
        return static_cast<int> (std::lround (left.height * 64.0f)) - 1;
    }

    /** Every strip's pair comes from the set marked by `delay`, at exactly its direction. */
    static void expectSelection (const SofaBuffer& store, int delay, const juce::String& context)
    {
        const auto directions = roomDirections();

        for (size_t j = 0; j < directions.size(); ++j)
        {
            SCOPED_TRACE (context + ", strip " + juce::String (static_cast<int> (j)));
            const auto& pair = store.getLoadBuffer (static_cast<int> (j));
            ASSERT_EQ (pair.getNumSamples(), store.getNumTaps());
            EXPECT_EQ (clickIn (pair, 0).delay, delay);

            const auto m = measurementOf (pair);
            ASSERT_GE (m, 0);
            ASSERT_LT (m, store.getNumMeasurements());
            const auto* position = store.getSourcePositions().data() + 3 * m;
            EXPECT_EQ (wrapAzimuth (position[0]), directions[j].azimuth);
            EXPECT_EQ (position[1], directions[j].elevation);
        }
    }

    sonoveil::test::ScopedProgramFolder folder;
};

struct HrtfDeleter
{
    void operator() (MYSOFA_HRTF* hrtf) const noexcept { mysofa_free (hrtf); }
};

//==================================================================================================
TEST_F (SofaStore, StartsSilentWithOnePairPerStrip)
{
    struct Case { int channels; int buffers; };

    for (const auto c : { Case { 1, 2 }, Case { 2, 2 }, Case { 3, 2 }, Case { 8, 7 }, Case { 16, 15 } })
    {
        SofaBuffer store (c.channels);
        EXPECT_EQ (store.getNumLoadBuffers(), c.buffers) << c.channels;
        EXPECT_EQ (store.getNumMeasurements(), 11);
        EXPECT_FALSE (store.hasClearField());
        EXPECT_FALSE (store.hasMinimumPhase());

        store.setPosition (roomDirections(), 3, true);

        for (int j = 0; j < store.getNumLoadBuffers(); ++j)
        {
            EXPECT_EQ (store.getLoadBuffer (j).getNumChannels(), 2);
            EXPECT_EQ (store.getLoadBuffer (j).getNumSamples(), 200);
            EXPECT_EQ (store.getLoadBuffer (j).getMagnitude (0, 200), 0.0f);
        }
    }
}

// The real KEMAR set, stored as a user's enciphered profile and found through the user bank:
// each loudspeaker direction takes the measurement the search gives, whole (512 taps).
TEST_F (SofaStore, KemarProfilePicksTheNearestMeasurementForEveryLoudspeaker)
{
    PersistenceManager bank (getPresetsFolderPath() + "Presets");
    juce::ValueTree user ("preset");
    user.setProperty ("profileName", "ann@example.com", nullptr);
    user.setProperty ("isGenericMode", false, nullptr);
    user.setProperty ("hrtf_id", "kemar-profile-7", nullptr);
    bank.bank.appendChild (user, nullptr);

    const juce::File profile (bank.getHrtfPath (0));
    storeProfile ("kemar-profile-7", kemarFile);
    ASSERT_EQ (profile, programFile ("kemar-profile-7"));

    SofaBuffer store (16);
    ASSERT_TRUE (store.loadEncipheredSofaFile (profile, getEncryptionKeyData()));
    EXPECT_EQ (store.getNumMeasurements(), 710);
    EXPECT_EQ (store.getNumTaps(), 512);
    EXPECT_EQ (store.getNumReceivers(), 2);
    EXPECT_FALSE (store.hasClearField());
    EXPECT_FALSE (store.hasMinimumPhase());

    // Azimuths as the file stores them (0 to 360). Where two measurements are equally near, the
    // other one is named as the tie partner.
    struct Row { float azimuth, elevation, storedAzimuth, storedElevation, tieAzimuth; };
    constexpr float noTie = -1.0f;
    const Row rows[] = {
        {   30.0f,  0.0f,  30.0f,  0.0f, noTie },
        {  -30.0f,  0.0f, 330.0f,  0.0f, noTie },
        {    0.0f,  0.0f,   0.0f,  0.0f, noTie },
        {  120.0f,  0.0f, 120.0f,  0.0f, noTie },
        { -120.0f,  0.0f, 240.0f,  0.0f, noTie },
        {  165.0f,  0.0f, 165.0f,  0.0f, noTie },
        { -150.0f,  0.0f, 210.0f,  0.0f, noTie },
        {   45.0f, 30.0f,  42.0f, 30.0f, 48.0f },
        {  -45.0f, 30.0f, 318.0f, 30.0f, 312.0f },
        {  115.0f, 30.0f, 114.0f, 30.0f, noTie },
        { -115.0f, 30.0f, 246.0f, 30.0f, noTie },
        {  150.0f, 20.0f, 150.0f, 20.0f, noTie },
        { -150.0f, 20.0f, 210.0f, 20.0f, noTie },
    };

    const auto directions = roomDirections();
    ASSERT_EQ (directions.size(), std::size (rows));

    const auto& positions = store.getSourcePositions();
    const auto indexOf = [&] (float azimuth, float elevation)
    {
        for (int m = 0; m < store.getNumMeasurements(); ++m)
            if (positions[static_cast<size_t> (3 * m)] == azimuth && positions[static_cast<size_t> (3 * m + 1)] == elevation)
                return m;
        return -1;
    };

    std::vector<int> chosen;

    for (size_t j = 0; j < directions.size(); ++j)
    {
        const auto& row = rows[j];
        SCOPED_TRACE ("strip " + juce::String (static_cast<int> (j)));
        ASSERT_EQ (directions[j].azimuth, row.azimuth);
        ASSERT_EQ (directions[j].elevation, row.elevation);

        const auto m = store.findNearestMeasurement (row.azimuth, row.elevation);
        EXPECT_EQ (m, indexOf (row.storedAzimuth, row.storedElevation));

        // Of two equally near measurements the one nearer the median plane is taken.
        if (row.tieAzimuth != noTie)
        {
            const auto folded = [] (float a) { return std::abs (a > 180.0f ? a - 360.0f : a); };
            EXPECT_GE (indexOf (row.tieAzimuth, row.storedElevation), 0);
            EXPECT_LT (folded (row.storedAzimuth), folded (row.tieAzimuth));
        }

        chosen.push_back (m);
    }

    // Mirrored loudspeakers get mirrored measurements (the rear pair is not mirrored in the
    // room itself).
    const auto folded = [&] (int m) { const auto a = positions[static_cast<size_t> (3 * m)]; return a > 180.0f ? a - 360.0f : a; };
    for (const auto& [left, right] : { std::pair { 0, 1 }, { 3, 4 }, { 7, 8 }, { 9, 10 }, { 11, 12 } })
    {
        EXPECT_EQ (folded (chosen[(size_t) left]), -folded (chosen[(size_t) right])) << "strips " << left << ", " << right;
        EXPECT_EQ (positions[static_cast<size_t> (3 * chosen[(size_t) left] + 1)],
                   positions[static_cast<size_t> (3 * chosen[(size_t) right] + 1)]);
    }

    // A direction given as 210 is the one given as -150.
    EXPECT_EQ (store.findNearestMeasurement (210.0f, 0.0f), chosen[6]);

    // The pairs are the file's own responses, read here without the store.
    int error = 0;
    const std::unique_ptr<MYSOFA_HRTF, HrtfDeleter> reference (mysofa_load (kemarFile.getFullPathName().toRawUTF8(), &error));
    ASSERT_NE (reference, nullptr);
    ASSERT_EQ (reference->N, 512u);

    store.setPosition (directions, 0, false);

    for (size_t j = 0; j < directions.size(); ++j)
    {
        const auto& pair = store.getLoadBuffer (static_cast<int> (j));
        ASSERT_EQ (pair.getNumChannels(), 2);
        ASSERT_EQ (pair.getNumSamples(), 512);

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto* expected = reference->DataIR.values + (static_cast<size_t> (chosen[j]) * 2 + static_cast<size_t> (ear)) * 512;
            float worst = 0.0f;

            for (int i = 0; i < 512; ++i)
                worst = std::max (worst, std::abs (pair.getSample (ear, i) - expected[i]));

            EXPECT_EQ (worst, 0.0f) << "strip " << j << " ear " << ear;
        }

        EXPECT_GT (pair.getMagnitude (0, 512), 0.0f);
    }

    // Strips 13 and 14 have no direction and keep their silence.
    EXPECT_EQ (store.getLoadBuffer (13).getMagnitude (0, store.getLoadBuffer (13).getNumSamples()), 0.0f);
}

// Each clear-field variant and each minimum-phase set is recognised by its delay; options past
// the file's variants, and sets the file lacks, fall back to the plain HRIRs.
TEST_F (SofaStore, PicksEachVariantAndFallsBackToThePlainSet)
{
    struct Case
    {
        const char* file;
        int option;
        bool minimumPhase;
        int delay;
    };

    const Case cases[] = {
        // Seven clear-field variants and minimum-phase data.
        { "clicks_full", 0, false, plainDelay },
        { "clicks_full", 0, true, minimumPhaseDelay },
        { "clicks_full", 1, false, clearFieldDelay (0) },
        { "clicks_full", 2, false, clearFieldDelay (1) },
        { "clicks_full", 4, false, clearFieldDelay (3) },
        { "clicks_full", 7, false, clearFieldDelay (6) },
        { "clicks_full", 1, true, minimumPhaseClearFieldDelay (0) },
        { "clicks_full", 7, true, minimumPhaseClearFieldDelay (6) },
        { "clicks_full", 8, false, plainDelay },
        { "clicks_full", 8, true, minimumPhaseDelay },
        { "clicks_full", -1, false, plainDelay },
        // Two variants, no minimum-phase data.
        { "clicks_small", 2, false, clearFieldDelay (1) },
        { "clicks_small", 2, true, clearFieldDelay (1) },
        { "clicks_small", 3, false, plainDelay },
        { "clicks_small", 0, true, plainDelay },
        // No extra data at all.
        { "clicks_plain", 1, false, plainDelay },
        { "clicks_plain", 7, true, plainDelay },
        // "Data.CFIR" without "Data.CFlist" and "Data.MPIR" without "Data.MPCFIR" count as absent.
        { "clicks_half_extras", 1, false, plainDelay },
        { "clicks_half_extras", 0, true, plainDelay },
    };

    for (const auto& c : cases)
    {
        const auto context = juce::String (c.file) + " option " + juce::String (c.option) + (c.minimumPhase ? " minimum phase" : "");
        SofaBuffer store (16);
        ASSERT_TRUE (load (store, fixture (c.file))) << context;
        store.setPosition (roomDirections(), c.option, c.minimumPhase);
        expectSelection (store, c.delay, context);
    }

    SofaBuffer store (16);
    ASSERT_TRUE (load (store, fixture ("clicks_full")));
    EXPECT_EQ (store.getNumClearFieldVariants(), 7);
    EXPECT_TRUE (store.hasMinimumPhase());

    ASSERT_TRUE (load (store, fixture ("clicks_half_extras")));
    EXPECT_FALSE (store.hasClearField());
    EXPECT_FALSE (store.hasMinimumPhase());
    EXPECT_TRUE (store.getClearFieldHrirs().empty());
    EXPECT_TRUE (store.getMinimumPhaseHrirs().empty());
}

// A variant past the end of the data leaves the buffer as it was.
TEST_F (SofaStore, DataPastTheEndLeavesTheBufferUnchanged)
{
    SofaBuffer store (16);
    ASSERT_TRUE (load (store, fixture ("clicks_full")));

    juce::AudioBuffer<float> buffer (2, 7);
    buffer.clear();
    buffer.setSample (0, 3, 0.25f);

    store.fillLoadBufferWithDataCFIR (buffer, 30.0f, 0.0f, 7, false);
    store.fillLoadBufferWithDataCFIR (buffer, 30.0f, 0.0f, -1, true);
    EXPECT_EQ (buffer.getNumSamples(), 7);
    EXPECT_EQ (buffer.getSample (0, 3), 0.25f);

    store.fillLoadBufferWithDataCFIR (buffer, 30.0f, 0.0f, 6, false);
    EXPECT_EQ (buffer.getNumSamples(), 200);
    EXPECT_EQ (clickIn (buffer, 0).delay, clearFieldDelay (6));
}

// A smaller set replaces a larger one entirely: its own sizes, variant count and data only,
// and no pair of the earlier set is left in the load buffers.
TEST_F (SofaStore, ASmallerSetLeavesNothingOfTheLargerOne)
{
    SofaBuffer store (16);

    for (const auto* first : { "kemar", "clicks_full" })
    {
        SCOPED_TRACE (first);
        ASSERT_TRUE (load (store, juce::String (first) == "kemar" ? kemarFile : fixture (first)));
        store.setPosition (roomDirections(), 5, true);

        ASSERT_TRUE (load (store, fixture ("clicks_small")));
        const auto m = static_cast<size_t> (store.getNumMeasurements());
        EXPECT_EQ (m, 45u);
        EXPECT_EQ (store.getNumTaps(), 200);
        EXPECT_EQ (store.getPlainHrirs().size(), m * 2 * 200);
        EXPECT_EQ (store.getSourcePositions().size(), m * 3);
        EXPECT_EQ (store.getClearFieldHrirs().size(), 2 * m * 2 * 200);
        EXPECT_EQ (store.getNumClearFieldVariants(), 2);
        EXPECT_FALSE (store.hasMinimumPhase());
        EXPECT_TRUE (store.getMinimumPhaseHrirs().empty());
        EXPECT_TRUE (store.getMinimumPhaseClearFieldHrirs().empty());

        for (int j = 0; j < store.getNumLoadBuffers(); ++j)
        {
            EXPECT_EQ (store.getLoadBuffer (j).getNumSamples(), 200);
            EXPECT_EQ (store.getLoadBuffer (j).getMagnitude (0, 200), 0.0f);
        }

        // Variant 5 and the minimum-phase set went with the earlier file.
        store.setPosition (roomDirections(), 5, true);
        expectSelection (store, plainDelay, "after the smaller set");
    }
}

// Whatever is wrong with a profile, the load reports it and the set in use stays: nothing in a
// fresh store, the previous profile in a used one.
TEST_F (SofaStore, BadProfilesFailAndKeepTheSetInUse)
{
    const auto good = bytesOf (fixture ("clicks_small"));
    const auto goodSize = good.getSize();

    const auto truncated = [&] (size_t numBytes) { return juce::MemoryBlock (good.getData(), numBytes); };
    const auto kemar = bytesOf (kemarFile);

    juce::Random random (42);
    juce::MemoryBlock garbage (goodSize);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    const auto otherIdentifier = getEncodedIDString ("00000000-1111-2222-3333-444444444444");
    ASSERT_NE (otherIdentifier, getLocalMachineID());
    const juce::BlowFish otherKey (otherIdentifier.toRawUTF8(), static_cast<int> (otherIdentifier.getNumBytesAsUTF8()));

    struct Case
    {
        juce::String name;
        std::function<juce::File()> write;
    };

    const auto enciphered = [this] (const juce::String& name, const juce::MemoryBlock& plain)
    {
        return [this, name, plain] { return storeProfile (name, plain.getData(), plain.getSize()); };
    };

    std::vector<Case> cases = {
        { "missing", [this] { return programFile ("no-such-profile"); } },
        { "empty", [this] { auto f = programFile ("empty"); f.replaceWithData (nullptr, 0); return f; } },
        { "stored unenciphered", [this, good] { auto f = programFile ("plain"); f.replaceWithData (good.getData(), good.getSize()); return f; } },
        { "another device's key", [this, good, otherKey] { return storeProfile ("other-key", good.getData(), good.getSize(), otherKey); } },
        { "garbage", enciphered ("garbage", garbage) },
        { "empty SOFA", enciphered ("empty-sofa", {}) },
        { "cut to the signature", enciphered ("cut-8", truncated (8)) },
        { "cut in the superblock", enciphered ("cut-40", truncated (40)) },
        { "cut in the metadata", enciphered ("cut-5000", truncated (5000)) },
        { "cut in half", enciphered ("cut-half", truncated (goodSize / 2)) },
        { "one byte short", enciphered ("cut-1", truncated (goodSize - 1)) },
        // Cuts at which the reader, left to itself, follows addresses past the end of the data.
        { "KEMAR cut at 5000 bytes", enciphered ("kemar-5000", juce::MemoryBlock (kemar.getData(), 5000)) },
        { "KEMAR cut at 40000 bytes", enciphered ("kemar-40000", juce::MemoryBlock (kemar.getData(), 40000)) },
        { "Data.IR shorter than M x R x N", [this] { return storeProfile ("bad-ir", fixture ("bad_ir_size")); } },
        { "fewer positions than measurements", [this] { return storeProfile ("bad-positions", fixture ("bad_position_count")); } },
        { "more clear-field sets than Data.CFlist", [this] { return storeProfile ("bad-cf", fixture ("bad_clear_field_size")); } },
        { "more minimum-phase clear-field sets than Data.CFlist", [this] { return storeProfile ("bad-mpcf", fixture ("bad_minimum_phase_size")); } },
        { "one ear", [this] { return storeProfile ("one-ear", fixture ("bad_one_ear")); } },
    };

    // HDF5 damage on which the SOFA library itself crashes: refused, and this process lives on.
    for (int n = 1; n <= 5; ++n)
    {
        const auto name = "damaged_" + juce::String (n);
        cases.push_back ({ "HDF5 structure damaged (" + name + ")", [this, name] { return storeProfile (name, fixture (name)); } });
    }

    // Damage to the enciphered bytes themselves: the first block (the SOFA signature) and the
    // last one (the padding).
    for (const auto atEnd : { false, true })
    {
        cases.push_back ({ atEnd ? "last block damaged" : "first block damaged", [this, good, atEnd]
        {
            auto bytes = sonoveil::cipher::encipher (getEncryptionKeyData(), good.getData(), good.getSize());
            auto* block = static_cast<uint8_t*> (bytes.getData()) + (atEnd ? bytes.getSize() - 8 : 0);

            for (int i = 0; i < 8; ++i)
                block[i] ^= 0x5a;

            auto f = programFile (atEnd ? "damaged-end" : "damaged-start");
            f.replaceWithData (bytes.getData(), bytes.getSize());
            return f;
        } });
    }

    SofaBuffer used (16);
    ASSERT_TRUE (load (used, fixture ("clicks_full")));
    used.setPosition (roomDirections(), 3, false);
    const auto plainBefore = used.getPlainHrirs();
    const auto clearFieldBefore = used.getClearFieldHrirs();
    juce::AudioBuffer<float> pairBefore (used.getLoadBuffer (0));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.write();

        SofaBuffer fresh (16);
        EXPECT_FALSE (fresh.loadEncipheredSofaFile (file, getEncryptionKeyData()));
        EXPECT_EQ (fresh.getNumMeasurements(), 11);
        fresh.setPosition (roomDirections(), 0, false);
        EXPECT_EQ (fresh.getLoadBuffer (0).getMagnitude (0, fresh.getLoadBuffer (0).getNumSamples()), 0.0f);

        EXPECT_FALSE (used.loadEncipheredSofaFile (file, getEncryptionKeyData()));
        EXPECT_EQ (used.getNumMeasurements(), 65);
        EXPECT_EQ (used.getNumClearFieldVariants(), 7);
        EXPECT_TRUE (used.hasMinimumPhase());
        EXPECT_EQ (used.getPlainHrirs(), plainBefore);
        EXPECT_EQ (used.getClearFieldHrirs(), clearFieldBefore);
        ASSERT_EQ (used.getLoadBuffer (0).getNumSamples(), pairBefore.getNumSamples());
        EXPECT_EQ (clickIn (used.getLoadBuffer (0), 0).delay, clickIn (pairBefore, 0).delay);
        EXPECT_EQ (clickIn (used.getLoadBuffer (0), 0).height, clickIn (pairBefore, 0).height);
    }

    // The same bytes read straight from memory and from a plain file behave alike.
    SofaBuffer direct (16);
    EXPECT_FALSE (direct.loadSofaData (good.getData(), goodSize - 1));
    EXPECT_FALSE (direct.loadSofaData (nullptr, 0));
    EXPECT_FALSE (direct.loadSofaFile ("relative/path.sofa"));
    EXPECT_FALSE (direct.loadSofaFile (fixture ("bad_ir_size").getFullPathName()));
    EXPECT_TRUE (direct.loadSofaData (good.getData(), goodSize));
    EXPECT_TRUE (direct.loadSofaFile (fixture ("clicks_plain").getFullPathName()));
    EXPECT_FALSE (direct.hasClearField());
}
}

// The probe reads profile bytes in a child process first, so that damage which crashes the SOFA
// library costs a child, not the host; its verdicts match what the reader can use.
TEST (SofaProbe, PassesReadableSetsAndRefusesDamagedOnes)
{
    sonoveil::test::ScopedProgramFolder folder;   // refusals are kept there
    EXPECT_FALSE (sonoveil::isSofaDataSafeToRead (nullptr, 10));

    const auto good = bytesOf (fixture ("clicks_small"));
    EXPECT_FALSE (sonoveil::isSofaDataSafeToRead (good.getData(), 0));

    for (int round = 0; round < 2; ++round)   // the second round answers from memory
    {
        EXPECT_TRUE (sonoveil::isSofaDataSafeToRead (good.getData(), good.getSize()));

        for (int n = 1; n <= 5; ++n)
        {
            const auto damaged = bytesOf (fixture ("damaged_" + juce::String (n)));
            EXPECT_FALSE (sonoveil::isSofaDataSafeToRead (damaged.getData(), damaged.getSize())) << n;
        }
    }
}

namespace
{
int hostReportPipe = -1;

void reportFaultAsAHostWould (int)
{
    const char mark = 'x';
    [[maybe_unused]] const auto written = ::write (hostReportPipe, &mark, 1);
    ::_exit (3);
}

void reportDeathAsAFuzzerWould() { reportFaultAsAHostWould (0); }
}

// A host's crash reporter, a sanitizer's report or a fuzzer's finding belongs to the host's own
// faults: the reader's fault in the child is only a verdict and reaches none of them.
TEST (SofaProbe, AFaultInTheChildReachesNoneOfTheHostsHandlers)
{
    sonoveil::test::ScopedProgramFolder folder;   // refusals are kept there
    int report[2];
    ASSERT_EQ (::pipe2 (report, O_NONBLOCK | O_CLOEXEC), 0);
    hostReportPipe = report[1];

    const int signals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGALRM };
    struct sigaction reporter {}, previous[std::size (signals)];
    reporter.sa_handler = reportFaultAsAHostWould;
    sigemptyset (&reporter.sa_mask);

    for (size_t i = 0; i < std::size (signals); ++i)
        ::sigaction (signals[i], &reporter, &previous[i]);

    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback (reportDeathAsAFuzzerWould);

    for (int n = 1; n <= 5; ++n)
    {
        const auto damaged = bytesOf (fixture ("damaged_" + juce::String (n)));
        EXPECT_FALSE (sonoveil::isSofaDataSafeToRead (damaged.getData(), damaged.getSize())) << n;
    }

    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback (nullptr);

    for (size_t i = 0; i < std::size (signals); ++i)
        ::sigaction (signals[i], &previous[i], nullptr);

    char mark = 0;
    EXPECT_EQ (::read (report[0], &mark, 1), -1) << "a handler of the host ran in the child";
    ::close (report[0]);
    ::close (report[1]);
}

namespace
{
struct Start
{
    bool loaded = false;
    int readers = -1;   // child processes the start ran to judge the bytes
};

// One start of a program that recalls `profile`, in a process of its own.
Start startRecalling (const juce::File& dataFolder, const juce::File& profile)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { SONOVEIL_PROFILE_RECALL_START, dataFolder.getFullPathName(),
                                             profile.getFullPathName() }, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "the start could not be run";
        return {};
    }

    const auto output = process.readAllProcessOutput();   // until the start has ended
    EXPECT_TRUE (process.waitForProcessToFinish (60000));
    const auto exitCode = process.getExitCode();
    EXPECT_LE (exitCode, 1u);
    EXPECT_TRUE (output.startsWith ("readers ")) << output;
    return { exitCode == 0, output.fromFirstOccurrenceOf ("readers ", false, false).getIntValue() };
}

bool refusalIsKept (const juce::File& dataFolder, const juce::String& digest)
{
    for (const auto& file : dataFolder.findChildFiles (juce::File::findFiles, true, "RefusedProfiles"))
        if (file.loadFileAsString().contains (digest))
            return true;

    return false;
}
}

// A stored profile that makes the SOFA reader loop costs one start one reader, stopped at its time
// limit, and later starts none: its refusal is kept in the program folder.
TEST (SofaProbe, ALoopingProfileStallsOneStartBrieflyAndNoLaterOne)
{
    sonoveil::test::ScopedProgramFolder folder;
    const auto looping = fixture ("looping");
    const auto bytes = bytesOf (looping);
    const auto digest = juce::SHA256 (bytes.getData(), bytes.getSize()).toHexString();

    const auto clean = startRecalling (folder.getDataFolder(), fixture ("clicks_small"));
    EXPECT_TRUE (clean.loaded);
    EXPECT_EQ (clean.readers, 1);

    // A reader that a busy machine kept from its time limit on the processor until the bound
    // learnt nothing, and its start keeps nothing: the user's next start judges again. The first
    // reader that had its time refuses.
    int starts = 0;

    for (; starts < 10 && ! refusalIsKept (folder.getDataFolder(), digest); ++starts)
    {
        const auto first = startRecalling (folder.getDataFolder(), looping);
        EXPECT_FALSE (first.loaded);
        EXPECT_EQ (first.readers, 1);
    }

    if (! refusalIsKept (folder.getDataFolder(), digest))
        GTEST_SKIP() << "the machine kept the readers of all " << starts
                     << " starts off the processor until the bound, so none judged the bytes";

    for (int later = 0; later < 2; ++later)
    {
        const auto second = startRecalling (folder.getDataFolder(), looping);
        EXPECT_FALSE (second.loaded);
        EXPECT_EQ (second.readers, 0) << "a later start ran the reader again";
    }

    // Refusals only: the clean profile is judged afresh each run.
    const auto again = startRecalling (folder.getDataFolder(), fixture ("clicks_small"));
    EXPECT_TRUE (again.loaded);
    EXPECT_EQ (again.readers, 1);
}

namespace
{
// Bytes no earlier probe of this process has judged: a readable set whose comment, of the same
// length, is its own.
juce::MemoryBlock unjudgedReadableBytes()
{
    auto bytes = bytesOf (fixture ("clicks_small"));
    const juce::String comment ("synthetic clicks for tests");
    const auto own = ("unjudged " + juce::Uuid().toString()).substring (0, comment.length());
    auto* const begin = static_cast<char*> (bytes.getData());
    auto* const end = begin + bytes.getSize();
    auto* const at = std::search (begin, end, comment.toRawUTF8(), comment.toRawUTF8() + comment.length());
    EXPECT_NE (at, end);

    if (at != end)
        std::copy_n (own.toRawUTF8(), comment.length(), at);

    return bytes;
}

juce::String digestOf (const juce::MemoryBlock& bytes)
{
    return juce::SHA256 (bytes.getData(), bytes.getSize()).toHexString();
}

std::atomic<int> heldReaderReport { -1 };   // the write end of a pipe while readers are held

// What a loaded machine does to the probe's reader, made certain: before it reads, the child
// reports its id and stops until someone continues it. It stops in a process group of its own:
// should the test's group lose its last tie to its session (the shell that started the run in
// the background ends), the kernel hangs up that group's stopped members, and the reader would
// die of it.
void holdReaderInChild()
{
    if (const int report = heldReaderReport.load(); report >= 0)
    {
        ::setpgid (0, 0);
        const pid_t self = ::getpid();
        [[maybe_unused]] const auto written = ::write (report, &self, sizeof (self));
        ::raise (SIGSTOP);
    }
}

/** Judges bytes on a thread of its own while every reader forked meanwhile is held stopped. */
class HeldReaders
{
public:
    HeldReaders()
    {
        static const bool registered = ::pthread_atfork (nullptr, nullptr, holdReaderInChild) == 0;
        EXPECT_TRUE (registered);
        EXPECT_EQ (::pipe2 (report, O_CLOEXEC), 0);
        heldReaderReport = report[1];
    }

    ~HeldReaders()
    {
        heldReaderReport = -1;
        ::close (report[0]);
        ::close (report[1]);
    }

    static std::future<bool> judge (const juce::MemoryBlock& bytes, int timeLimitMilliseconds)
    {
        return std::async (std::launch::async, [&bytes, timeLimitMilliseconds]
                           { return sonoveil::isSofaDataSafeToRead (bytes.getData(), bytes.getSize(), timeLimitMilliseconds); });
    }

    /** The next reader, once it has stopped; 0 when none came. */
    pid_t nextStoppedReader() const
    {
        pid_t child = 0;

        if (::read (report[0], &child, sizeof (child)) != (ssize_t) sizeof (child))
            return 0;

        siginfo_t info {};

        while (::waitid (P_PID, (id_t) child, &info, WSTOPPED) != 0)
            if (errno != EINTR)
                return 0;

        return child;
    }

private:
    int report[2] { -1, -1 };
};
}

// The time limit is the reader's own processor time, so a busy machine makes a verdict later,
// never different: a reader held off the processor for twice its limit still gives its verdict; a
// reader caught in a loop is refused for good; one that never runs again is given up at the bound
// and refuses nothing for later.
TEST (SofaProbe, AReaderHeldOffTheProcessorIsJudgedByTheTimeItRan)
{
    sonoveil::test::ScopedProgramFolder folder;   // refusals are kept there
    constexpr int limit = 1000;
    const auto bound = std::chrono::milliseconds (limit * sonoveil::sofaProbeBoundFactor);

    {
        const HeldReaders held;
        const auto bytes = unjudgedReadableBytes();
        auto verdict = held.judge (bytes, limit);
        const auto reader = held.nextStoppedReader();
        ASSERT_GT (reader, 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (2 * limit));
        ::kill (reader, SIGCONT);
        EXPECT_TRUE (verdict.get()) << "a readable set held off the processor was refused";
    }

    {
        const auto looping = bytesOf (fixture ("looping"));
        EXPECT_FALSE (sonoveil::isSofaDataSafeToRead (looping.getData(), looping.getSize(), limit));
        EXPECT_TRUE (refusalIsKept (folder.getDataFolder(), digestOf (looping)))
            << "the looping reader was not refused by its own time";
    }

    {
        const auto bytes = unjudgedReadableBytes();
        const HeldReaders held;
        const auto started = std::chrono::steady_clock::now();
        auto verdict = held.judge (bytes, limit);
        const auto reader = held.nextStoppedReader();
        ASSERT_GT (reader, 0);
        EXPECT_FALSE (verdict.get());
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started);
        EXPECT_GE (waited.count(), bound.count()) << "given up before the bound";
        EXPECT_TRUE (::kill (reader, 0) != 0 && errno == ESRCH) << "the stopped reader was left behind";
        EXPECT_FALSE (refusalIsKept (folder.getDataFolder(), digestOf (bytes)));
    }

    // Nothing was remembered of those bytes either: judged afresh, they pass.
    const auto again = unjudgedReadableBytes();
    EXPECT_TRUE (sonoveil::isSofaDataSafeToRead (again.getData(), again.getSize(), limit));
}

TEST (SofaProbe, ADamagedDownloadIsNotStored)
{
    sonoveil::test::ScopedProgramFolder folder;
    const auto target = folder.getDataFolder().getChildFile ("downloaded-profile");

    for (int n = 1; n <= 5; ++n)
    {
        const auto damaged = bytesOf (fixture ("damaged_" + juce::String (n)));
        EXPECT_FALSE (corvex::profiles::isReadableProfile (damaged.getData(), damaged.getSize())) << n;
        EXPECT_FALSE (corvex::profiles::storeProfile (target, damaged)) << n;
        EXPECT_FALSE (target.exists()) << n;
    }

    const auto good = bytesOf (fixture ("clicks_small"));
    EXPECT_TRUE (corvex::profiles::storeProfile (target, good));
}
