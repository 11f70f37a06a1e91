#include "engine/storage/PersistenceManager.h"
#include "service/identity/SabrelAPI.h"
#include <TestFolders.h>

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <vector>

namespace
{
struct RecordingListener final : PersistenceManager::Listener
{
    void presetsSaved (bool fileWritten) override { results.push_back (fileWritten); }
    std::vector<bool> results;
};

class UserBank : public ::testing::Test
{
protected:
    juce::String bankPath() const { return getPresetsFolderPath() + "Presets"; }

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
    EXPECT_EQ (listener.results, std::vector<bool> { true });

    const juce::File file (bankPath());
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

    const sonoveil::test::ScopedProgramFolder otherMachine ("99999999-8888-7777-6666-555555555555");
    // The other "machine" reads the same file through an absolute path.
    const auto otherPath = folder.getDataFolder().getFullPathName() + "/Application Support/Sabrel/Sonoveil/DorianKessel/Presets";
    PersistenceManager store (otherPath);
    EXPECT_EQ (store.bank.getNumChildren(), 0);

    juce::MemoryBlock after;
    juce::File (otherPath).loadFileAsData (after);
    EXPECT_EQ (after, before);
}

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

    for (int i = 0; i < 200; ++i)
        store.bank.appendChild (makeUser ("user" + juce::String (i) + "@example.com", false, "", "p"), nullptr);

    std::signal (SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t> (before.getSize());
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);
    store.savePresetFile();
    setrlimit (RLIMIT_FSIZE, &old);

    EXPECT_EQ (listener.results, (std::vector<bool> { true, false }));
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
    const auto blocker = folder.getDataFolder().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));

    PersistenceManager store (blocker.getFullPathName() + "/Presets");
    RecordingListener listener;
    store.addListener (&listener);
    store.savePresetFile();
    EXPECT_EQ (listener.results, std::vector<bool> { false });
    store.removeListener (&listener);
}

TEST_F (UserBank, FilePathsNeverDoubleTheSeparatorAndRefuseOutsideNames)
{
    PersistenceManager store (bankPath());
    const auto folderPath = juce::File (bankPath()).getParentDirectory().getFullPathName();

    EXPECT_EQ (store.getFilePath ("Headphones"), folderPath + "/Headphones");
    EXPECT_EQ (store.getExternalFilePath ("abc-123_X.sofa"), folderPath + "/abc-123_X.sofa");

    for (const auto* name : { "", ".", "..", "../escape", "a/b", "/etc/passwd", "a\\b", "with space", "caf\xc3\xa9",
                              "Presets", "Headphones", "libDorianKesselSonoveil.so", "DeviceUUID", "x\ny" })
        EXPECT_TRUE (store.getExternalFilePath (juce::String::fromUTF8 (name)).isEmpty()) << name;
}

TEST_F (UserBank, HrtfPathPicksTheProfileOfTheMode)
{
    PersistenceManager store (bankPath());
    store.bank.appendChild (makeUser ("personal@example.com", false, "generic-1", "personal-1"), nullptr);
    store.bank.appendChild (makeUser ("generic@example.com", true, "generic-2", "personal-2"), nullptr);
    store.bank.appendChild (makeUser ("hostile@example.com", false, "", "../../evil"), nullptr);
    store.bank.appendChild (makeUser ("none@example.com", false, "", ""), nullptr);

    EXPECT_EQ (store.getHrtfPath (0), store.getFilePath ("personal-1"));
    EXPECT_EQ (store.getHrtfPath (1), store.getFilePath ("generic-2"));
    EXPECT_TRUE (store.getHrtfPath (2).isEmpty());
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
    EXPECT_EQ ((int) store.bank.getProperty ("lastSelectedPreset"), 1);

    store.setLastSelectedPreset ("B@example.com");
    EXPECT_EQ ((int) store.bank.getProperty ("lastSelectedPreset"), 1);
}
}
