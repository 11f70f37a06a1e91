/*
 * Tests for the store that keeps the user bank as an enciphered file: a PersistenceManager built
 * on a path reads any existing file into its `bank` tree, and savePresetFile writes that tree back
 * and tells each listener whether the file was written. Every UserBank test runs inside its own
 * scoped program folder, so files written by one test never reach another. The tests cover round
 * trips, a file written under a different device identifier, empty files, saves that fail, checks
 * on file names, HRTF path choice and damaged plaintexts. Damaged plaintexts must be refused
 * whole, and the file must be left as it was.
 */
#include "storage/PersistenceManager.h"
#include "storage/UntrustedData.h"
#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include <TestFolders.h>

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <vector>

namespace
{
// Records the flag from each save notification in order, so a test can compare the whole sequence
// of outcomes.
struct RecordingListener final : PersistenceManager::Listener
{
    void presetsSaved (bool fileWritten) override { results.push_back (fileWritten); }
    std::vector<bool> results;
};

// Fixture whose `folder` member gives each test a fresh program folder, and with it an empty
// location for the bank file.
class UserBank : public ::testing::Test
{
protected:
    // The bank path, built from the presets folder of the current program folder; the other file
    // paths the tests expect are derived from its parent directory.
    juce::String bankPath() const { return getPresetsFolderPath() + "Presets"; }

    // Builds one user entry, including a property the store has no use for, so a round trip shows
    // that unknown keys come back unchanged.
    static juce::ValueTree makeUser (const juce::String& name, bool generic, const juce::String& id, const juce::String& hrtfId)
    {
        juce::ValueTree user ("preset");
        user.setProperty ("profileName", name, nullptr);
        user.setProperty ("isGenericMode", generic, nullptr);
        user.setProperty ("id", id, nullptr);
        user.setProperty ("hrtf_id", hrtfId, nullptr);
        user.setProperty ("unknownKeyKeptAsIs", 42, nullptr);
        return user;
    }

    sonoveil::test::ScopedProgramFolder folder;
};

// Saves two users and a bank-level property, then has a second store read the same path while the
// first is still alive.
TEST_F (UserBank, SavedBankReadsBackEqual)
{
    RecordingListener listener;
    {
        PersistenceManager store (bankPath());
        EXPECT_EQ (store.bank.getNumChildren(), 0);
        store.addListener (&listener);
        store.bank.appendChild (makeUser ("ann@example.com", false, "g1", "p1"), nullptr);
        store.bank.appendChild (makeUser ("bob+x@example.com", true, "g2", ""), nullptr);
        store.bank.setProperty ("headphonesMessageDismissed", true, nullptr);
        store.savePresetFile();

        PersistenceManager reread (bankPath());
        EXPECT_TRUE (reread.bank.isEquivalentTo (store.bank));
        store.removeListener (&listener);
    }
    // A single save notifies once, and `true` means the file was written.
    EXPECT_EQ (listener.results, std::vector<bool> { true });

    const juce::File file (bankPath());
    // The stored form is a multiple of 8 bytes long, and the user name never appears in it as
    // plain text.
    EXPECT_EQ (file.getSize() % 8, 0);
    EXPECT_FALSE (file.loadFileAsString().contains ("ann@example.com"));
}

TEST_F (UserBank, AnotherDevicesFileReadsEmptyAndStaysUntouched)
{
    {
        PersistenceManager store (bankPath());
        store.bank.appendChild (makeUser ("ann@example.com", false, "", "p1"), nullptr);
        store.savePresetFile();
    }

    juce::MemoryBlock before;
    juce::File (bankPath()).loadFileAsData (before);

    // Switches to a program folder with a different device identifier, so the file written above
    // is read with another device's key.
    const sonoveil::test::ScopedProgramFolder otherMachine ("99999999-8888-7777-6666-555555555555");
    // The other "machine" reads the same file through an absolute path.
    const auto otherPath = folder.getDataFolder().getFullPathName() + "/Application Support/Sabrel/Sonoveil/DorianKessel/Presets";
    PersistenceManager store (otherPath);
    EXPECT_EQ (store.bank.getNumChildren(), 0);

    juce::MemoryBlock after;
    juce::File (otherPath).loadFileAsData (after);
    // A file that cannot be read is left byte for byte as it was; it is neither rewritten nor
    // removed.
    EXPECT_EQ (after, before);
}

// A zero-length file at the bank path reads as an empty bank, and the next save replaces it with a
// readable one.
TEST_F (UserBank, EmptyFileReadsAsEmptyBankAndIsReplaced)
{
    const juce::File file (bankPath());
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.create());

    PersistenceManager store (bankPath());
    EXPECT_EQ (store.bank.getNumChildren(), 0);
    store.bank.appendChild (makeUser ("ann@example.com", false, "", "p1"), nullptr);
    store.savePresetFile();

    EXPECT_EQ (PersistenceManager (bankPath()).bank.getNumChildren(), 1);
}

TEST_F (UserBank, FailedSaveReportsFalseAndKeepsThePreviousFile)
{
    PersistenceManager store (bankPath());
    RecordingListener listener;
    store.addListener (&listener);
    store.savePresetFile();

    juce::MemoryBlock before;
    juce::File (bankPath()).loadFileAsData (before);

    // Two hundred users make the next file larger than the first save, which held an empty bank.
    for (int i = 0; i < 200; ++i)
        store.bank.appendChild (makeUser ("user" + juce::String (i) + "@example.com", false, "", "p"), nullptr);

    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // test process.
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // The limit equals the size of the file already on disk, so the larger bank cannot be written.
    tight.rlim_cur = static_cast<rlim_t> (before.getSize());
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);
    store.savePresetFile();
    // The limit is restored before any check, so the save after it, and later tests, run without
    // it.
    setrlimit (RLIMIT_FSIZE, &old);

    EXPECT_EQ (listener.results, (std::vector<bool> { true, false }));
    // The listener saw the first save succeed and this one fail; the bank in memory still holds
    // all 200 users.
    EXPECT_EQ (store.bank.getNumChildren(), 200) << "the change stays in memory for the next save";

    juce::MemoryBlock after;
    juce::File (bankPath()).loadFileAsData (after);
    EXPECT_EQ (after, before);

    store.savePresetFile();
    EXPECT_EQ (listener.results.back(), true);
    EXPECT_EQ (PersistenceManager (bankPath()).bank.getNumChildren(), 200);
    store.removeListener (&listener);
}

TEST_F (UserBank, UncreatableFolderReportsFalse)
{
    // A plain file takes the place of the folder the store would have to create, so the save
    // cannot succeed.
    const auto blocker = folder.getDataFolder().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));

    PersistenceManager store (blocker.getFullPathName() + "/Presets");
    RecordingListener listener;
    store.addListener (&listener);
    store.savePresetFile();
    EXPECT_EQ (listener.results, std::vector<bool> { false });
    store.removeListener (&listener);
}

// Paths join the folder and the name with exactly one separator.
TEST_F (UserBank, FilePathsNeverDoubleTheSeparatorAndRefuseOutsideNames)
{
    PersistenceManager store (bankPath());
    const auto folderPath = juce::File (bankPath()).getParentDirectory().getFullPathName();

    EXPECT_EQ (store.getFilePath ("Headphones"), folderPath + "/Headphones");
    EXPECT_EQ (store.getExternalFilePath ("abc-123_X.sofa"), folderPath + "/abc-123_X.sofa");

    // Every name here must give an empty path: empty and dot names, separators of either kind, a
    // space, non-ASCII text, a newline, and the names of the program's own files.
    for (const auto* name : { "", ".", "..", "../escape", "a/b", "/etc/passwd", "a\\b", "with space", "caf\xc3\xa9",
                              "Presets", "Headphones", "libDorianKesselSonoveil.so", "DeviceUUID", "x\ny" })
        EXPECT_TRUE (store.getExternalFilePath (juce::String::fromUTF8 (name)).isEmpty()) << name;
}

// A generic-mode user takes `id`, and a personal user takes `hrtf_id`.
TEST_F (UserBank, HrtfPathPicksTheProfileOfTheMode)
{
    PersistenceManager store (bankPath());
    store.bank.appendChild (makeUser ("personal@example.com", false, "generic-1", "personal-1"), nullptr);
    store.bank.appendChild (makeUser ("generic@example.com", true, "generic-2", "personal-2"), nullptr);
    store.bank.appendChild (makeUser ("hostile@example.com", false, "", "../../evil"), nullptr);
    store.bank.appendChild (makeUser ("none@example.com", false, "", ""), nullptr);

    EXPECT_EQ (store.getHrtfPath (0), store.getFilePath ("personal-1"));
    EXPECT_EQ (store.getHrtfPath (1), store.getFilePath ("generic-2"));
    // An id that climbs out of the folder gives an empty path, not a path outside it.
    EXPECT_TRUE (store.getHrtfPath (2).isEmpty());
    // An empty id, and an index past the last user as well, give the path built from an empty
    // name.
    EXPECT_EQ (store.getHrtfPath (3), store.getFilePath ({}));
    EXPECT_EQ (store.getHrtfPath (17), store.getFilePath ({}));
}

TEST_F (UserBank, LastSelectedPresetTakesTheFirstMatchOnly)
{
    PersistenceManager store (bankPath());
    store.bank.appendChild (makeUser ("a@example.com", false, "", ""), nullptr);
    store.bank.appendChild (makeUser ("b@example.com", false, "", ""), nullptr);
    store.bank.appendChild (makeUser ("b@example.com", false, "", ""), nullptr);

    store.setLastSelectedPreset ("b@example.com");
    // Two users share the name at indices 1 and 2; the first of them, 1, is stored.
    EXPECT_EQ ((int) store.bank.getProperty ("lastSelectedPreset"), 1);

    // The expected 1 holds whether the differently cased name matches index 1 or leaves the
    // earlier value in place.
    store.setLastSelectedPreset ("B@example.com");
    EXPECT_EQ ((int) store.bank.getProperty ("lastSelectedPreset"), 1);
}
}

//==================================================================================================
// Damaged banks: plaintexts that decipher but that JUCE's reader cannot take without harm are
// refused whole, and the file stays as it was.
namespace
{
    // Serialises a tree in the binary form that the bank file holds once it is deciphered.
    juce::MemoryBlock streamOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** A well-formed bank whose one user's program list ends inside a multi-byte character. */
    juce::MemoryBlock bankWithCutCharacter()
    {
        juce::ValueTree bank ("bank");
        juce::ValueTree user ("preset");
        user.setProperty ("profileName", "ann@example.com", nullptr);
        user.setProperty ("userPrograms", "<PROGRAMS><P name=\"aZ", nullptr);
        bank.appendChild (user, nullptr);

        // The property string ends right after "aZ", so replacing Z leaves a lead byte as the last
        // byte of the string.
        auto bytes = streamOf (bank);
        auto* data = static_cast<char*> (bytes.getData());
        for (size_t i = 0; i + 1 < bytes.getSize(); ++i)
            if (data[i] == 'a' && data[i + 1] == 'Z')
                data[i + 1] = (char) 0xC1;   // a lead byte whose character never comes
        return bytes;
    }

    juce::MemoryBlock handWritten (std::initializer_list<int> bytes)
    {
        juce::MemoryBlock block;
        for (const auto b : bytes)
            block.append (&b, 1);
        return block;
    }
}

// Each case is enciphered with the program's own key, so only the checks made after deciphering
// can refuse it.
TEST_F (UserBank, DamagedBanksAreRefusedWholeAndTheFileStays)
{
    juce::Random random (7);
    juce::MemoryBlock garbage (4000);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    struct Case { const char* name; juce::MemoryBlock plain; };
    const std::vector<Case> cases = {
        { "string cut inside a character", bankWithCutCharacter() },
        // "bank", no properties, 2^31 - 1 children announced in five bytes.
        { "huge child count", handWritten ({ 'b', 'a', 'n', 'k', 0, 0, 0x04, 0xff, 0xff, 0xff, 0x7f }) },
        // "bank" with 100 000 properties announced and only empty names to read.
        { "property count past the end", handWritten ({ 'b', 'a', 'n', 'k', 0, 0x03, 0xa0, 0x86, 0x01, 0, 0, 0 }) },
        // "bank" with one property whose name is empty.
        { "empty property name", handWritten ({ 'b', 'a', 'n', 'k', 0, 0x01, 0x01, 0, 0x01, 0x02, 0 }) },
        { "empty type", handWritten ({ 0, 0, 0 }) },
        { "garbage", garbage },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::File file (bankPath());
        ASSERT_TRUE (sonoveil::cipher::writeFile (file, getEncryptionKeyData(), c.plain.getData(), c.plain.getSize()));
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));

        // A refused plaintext leaves the bank without children and without properties, not partly
        // filled.
        PersistenceManager store (bankPath());
        EXPECT_EQ (store.bank.getNumChildren(), 0);
        EXPECT_EQ (store.bank.getNumProperties(), 0);

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        // Reading a refused file must not rewrite it.
        EXPECT_EQ (before, after);
    }

    // The same bank without the damage reads as it was written.
    juce::ValueTree bank ("bank");
    bank.appendChild (makeUser ("ann@example.com", false, "g1", "p1"), nullptr);
    const auto plain = streamOf (bank);
    // The undamaged stream passes the check and reads back equivalent, so the refusals above come
    // from the damage alone.
    ASSERT_TRUE (sonoveil::isSafeValueTreeStream (plain.getData(), plain.getSize()));
    ASSERT_TRUE (sonoveil::cipher::writeFile (juce::File (bankPath()), getEncryptionKeyData(), plain.getData(), plain.getSize()));
    EXPECT_TRUE (PersistenceManager (bankPath()).bank.isEquivalentTo (bank));
}

// The tree uses strings with multi-byte characters, a 64-bit integer, a double, a bool and an
// array, so every kind of value is cut somewhere.
TEST (ValueTreeStream, EveryCutOfAGoodStreamIsReadSafelyOrRefused)
{
    juce::ValueTree bank ("bank");
    juce::ValueTree user ("preset");
    user.setProperty ("profileName", juce::String::fromUTF8 ("\xc3\xa9l\xc3\xa8ve@example.com"), nullptr);
    user.setProperty ("hrtf_requested", 3, nullptr);
    user.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    user.setProperty ("ratio", 0.5, nullptr);
    user.setProperty ("flag", true, nullptr);
    juce::Array<juce::var> list { 1, "two", 3.0 };
    user.setProperty ("list", list, nullptr);
    bank.appendChild (user, nullptr);
    const auto whole = streamOf (bank);

    EXPECT_TRUE (sonoveil::isSafeValueTreeStream (whole.getData(), whole.getSize()));

    // Every prefix shorter than the whole stream, the empty one included, must be refused.
    for (size_t cut = 0; cut < whole.getSize(); ++cut)
        EXPECT_FALSE (sonoveil::isSafeValueTreeStream (whole.getData(), cut)) << cut;
}
