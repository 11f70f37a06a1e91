/*
 * Exercises the account store that keeps one record per user email in an enciphered bank file. The
 * tests cover making records, merging service answers into them, deriving a user status from them,
 * saving and reloading, and sharing one file between stores, threads and processes. The fixture
 * opens a store on a fresh program folder and attaches a listener that counts saves and failed
 * writes, so each test can assert whether a change reached disk. Record contents are read back
 * through loadData into a UserData, and the raw bank tree is inspected where stored types or exact
 * equality matter. Reopening the same path with a new store proves what was written, and the
 * sharing tests check the three-way bank merge that reconciles concurrent writers.
 */
#include "service/ComboBoxPersistenceManager.h"
#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include <TestFolders.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <atomic>
#include <functional>
#include <limits>
#include <set>
#include <thread>

namespace
{
using corvex::ComboBoxPersistenceManager;
using corvex::UserData;
using corvex::UserStatus;

const juce::String ada ("ada@example.org");

// Tallies save notifications from the store. The counters are atomic because the concurrency tests
// trigger saves from several threads at once.
class SaveCounter final : public PersistenceManager::Listener
{
public:
    // Called once per save attempt. A false argument is counted both as a save and as a failure,
    // so tests can check that nothing failed as well as that a save happened.
    void presetsSaved (bool fileWritten) override
    {
        ++saves;

        if (! fileWritten)
            ++failures;
    }

    // The total of every notification, read before and after an action to see whether that action
    // saved.
    std::atomic<int> saves { 0 };
    std::atomic<int> failures { 0 };
};

// Each test gets its own program folder, so the bank path starts with no file. Members are built
// in declaration order: the folder exists before the path is computed and before the store opens
// it.
class AccountStoreTest : public ::testing::Test
{
protected:
    // The listener is registered before any test body runs, so every save is counted. The
    // destructor body runs before members are destroyed; counter is declared after store and so is
    // destroyed first, which is why it must be unhooked here.
    AccountStoreTest() { store.addListener (&counter); }
    ~AccountStoreTest() override { store.removeListener (&counter); }

    // Parses JSON text and records a test failure, rather than crashing, if the text is not an
    // object. It returns the var itself because the var keeps the reference-counted DynamicObject
    // alive; callers take getDynamicObject within the same full expression while the temporary
    // still lives.
    static juce::var json (const char* text)
    {
        auto value = juce::JSON::parse (text);
        EXPECT_TRUE (value.isObject()) << text;
        return value;
    }

    // Fails the test when the name has no record and then returns a default-constructed UserData,
    // so later checks fail on values instead of crashing.
    UserData load (const juce::String& name)
    {
        UserData data;
        EXPECT_TRUE (store.loadData (name, data)) << name;
        return data;
    }

    sonoveil::test::ScopedProgramFolder folder;
    // The bank file sits directly in the per-test presets folder, and the tests reopen this same
    // path to see what was saved.
    juce::String path { getPresetsFolderPath() + "Presets" };
    ComboBoxPersistenceManager store { path };
    SaveCounter counter;
};

// Walks one record through a fixed sequence of actions, checking the record and the derived status
// after each one. The order matters because later expectations rely on values kept from earlier
// steps. For example, the software status code 200 from the first status check must survive the
// ignored 403 answer three steps later.
TEST_F (AccountStoreTest, AnswersMergeIntoTheRecordStepByStep)
{
    struct Step
    {
        const char* what;
        std::function<void()> action;
        std::function<void (const UserData&, const UserStatus&)> check;
    };

    // Turns JSON text into a deferred merge action. Only the pointer is captured, which stays
    // valid when the step runs later because every argument here is a string literal with static
    // storage.
    const auto merge = [this] (const char* answer)
    {
        return [this, answer] { store.createData (ada, json (answer).getDynamicObject()); };
    };

    // The steps run in order, and each one's action is followed by its check against freshly
    // loaded data.
    const std::vector<Step> steps {
        { "sign-in for a personalised profile", [this] { store.createData (ada, true); },
          [] (const UserData& d, const UserStatus& s)
          {
              // Signing in for a personalised profile makes a first-time, non-generic record bound
              // to this machine, with every status flag false.
              EXPECT_EQ (d.profileName, ada);
              EXPECT_TRUE (d.isFirstTimeUser);
              EXPECT_FALSE (d.isGenericMode);
              EXPECT_EQ (d.localMachineId, getLocalMachineID());
              EXPECT_FALSE (s.profileUpdatePending || s.softwareUpdateAvailable || s.softwareUpdateForced);
          } },
        { "first status check",
          merge (R"({"exec_id": "x-1", "timestamp": 1700000000, "status_code": 200,
                     "user_hrtf_info": {"hrtf_requested": 1, "status_code": 401, "return_code": 1, "message": "waiting for the photo"},
                     "software_update_info": {"status_code": 200, "return_code": 1, "message": "new version", "release_notes": "faster",
                                              "latest_release_version": "1.3.0", "force_update": 0,
                                              "os_specific_download_url": {"macos": "https://example.org/mac", "windows": "https://example.org/win"},
                                              "download_url": "https://example.org/any"},
                     "halvern_update_info": {"status_code": 404, "return_code": 2, "message": "no profile yet"},
                     "generic_hrtf_update_check": {"status_code": 200, "return_code": 1}})"),
          [] (const UserData& d, const UserStatus& s)
          {
              // The numeric timestamp in the answer is expected back as the text "1700000000".
              EXPECT_EQ (d.exec_id, "x-1");
              EXPECT_EQ (d.timestamp, "1700000000");
              EXPECT_EQ (d.hrtf_requested, 1);
              EXPECT_EQ (d.hrtf_status_code, 401);
              EXPECT_EQ (d.hrtf_return_code, 1);
              EXPECT_EQ (d.hrtf_message, "waiting for the photo");
              // The per-system list names only macos and windows, so neither key is taken on the
              // system running these tests and the general download_url is stored.
              EXPECT_EQ (d.download_url, "https://example.org/any") << "no build for this system: the general page";
              EXPECT_EQ (d.release_notes, "faster");
              EXPECT_EQ (d.latest_release_version, "1.3.0");
              EXPECT_EQ (d.software_update_message, "new version");
              EXPECT_EQ (d.software_update_status_code, 200);
              EXPECT_EQ (d.software_update_return_code, 1);
              EXPECT_FALSE (d.force_update);
              // The 404 profile check is dropped whole, so its status code stays at the zero
              // default and its message stays empty.
              EXPECT_EQ (d.halvern_update_status_code, 0) << "only a status-200 profile check is kept";
              EXPECT_TRUE (d.halvern_update_message.isEmpty());
              EXPECT_EQ (d.generic_hrtf_update_status_code, 200);
              EXPECT_EQ (d.generic_hrtf_update_return_code, 1);
              EXPECT_TRUE (d.isFirstTimeUser);
              EXPECT_TRUE (s.profileUpdatePending) << "the first profile is awaited";
              // A software section with status 200, return code 1 and force_update 0 shows as an
              // available, unforced update.
              EXPECT_TRUE (s.softwareUpdateAvailable);
              EXPECT_FALSE (s.softwareUpdateForced);
          } },
        { "QR-code answer", [this] { store.updateQRInfo (ada, json (R"({"status_code": 200, "return_code": 0, "qr_image_url": "https://q"})").getDynamicObject()); },
          [] (const UserData& d, const UserStatus&)
          {
              // Only the two codes are checked here; qr_image_url is not read back through
              // UserData.
              EXPECT_EQ (d.qr_status_code, 200);
              EXPECT_EQ (d.qr_return_code, 0);
          } },
        { "personalised profile stored",
          [this]
          {
              // updateURLs returns true here because every id in the answer is a plain file name.
              EXPECT_TRUE (store.updateURLs (ada, json (R"({"hrtf_id": "hrtf-1", "hrtf_url": "https://example.org/1",
                                                            "img_id": "img_1", "halvern_id": "hv-1"})").getDynamicObject()));
          },
          [] (const UserData& d, const UserStatus& s)
          {
              EXPECT_EQ (d.hrtf_id, "hrtf-1");
              EXPECT_EQ (d.hrtf_url, "https://example.org/1");
              EXPECT_EQ (d.img_id, "img_1");
              EXPECT_EQ (d.halvern_id, "hv-1");
              EXPECT_FALSE (s.profileUpdatePending) << "the generic answer counts only in generic mode";
          } },
        { "software answer 403 with return code 2 is ignored",
          merge (R"({"exec_id": "x-2", "software_update_info": {"status_code": 403, "return_code": 2, "message": "nope"}})"),
          [] (const UserData& d, const UserStatus& s)
          {
              // The top-level exec_id is merged even though the software section is rejected, so
              // each part of an answer is accepted or dropped on its own.
              EXPECT_EQ (d.exec_id, "x-2");
              // A software section with 403 and return code 2 changes nothing, so the values from
              // the first status check remain.
              EXPECT_EQ (d.software_update_status_code, 200);
              EXPECT_EQ (d.software_update_message, "new version");
              EXPECT_EQ (d.hrtf_status_code, 401) << "no user_hrtf_info object: nothing to merge";
              EXPECT_TRUE (s.softwareUpdateAvailable);
          } },
        { "forced software update",
          merge (R"({"software_update_info": {"status_code": 403, "return_code": 1, "message": "must update", "force_update": 1,
                                              "download_url": "https://example.org/any", "latest_release_version": "2.0.0"}})"),
          [] (const UserData& d, const UserStatus& s)
          {
              // A 403 with return code 1 is kept, unlike the 403 with return code 2 above. After
              // it, the status reads forced and not available.
              EXPECT_EQ (d.download_url, "https://example.org/any");
              EXPECT_TRUE (d.force_update);
              EXPECT_EQ (d.latest_release_version, "2.0.0");
              EXPECT_TRUE (s.softwareUpdateForced);
              EXPECT_FALSE (s.softwareUpdateAvailable);
          } },
        { "profile check: no update", merge (R"({"halvern_update_info": {"status_code": 200, "return_code": 4, "message": "current"}})"),
          [] (const UserData& d, const UserStatus& s)
          {
              // A status-200 profile check with return code 4 is stored and clears the pending
              // profile update.
              EXPECT_EQ (d.halvern_update_return_code, 4);
              EXPECT_FALSE (s.profileUpdatePending);
          } },
        { "failed profile check keeps the last good one", merge (R"({"halvern_update_info": {"status_code": 500, "return_code": 9, "message": "down"}})"),
          [] (const UserData& d, const UserStatus& s)
          {
              // A 500 profile check is discarded, so the 200, 4 and "current" from the previous
              // step remain.
              EXPECT_EQ (d.halvern_update_status_code, 200);
              EXPECT_EQ (d.halvern_update_return_code, 4);
              EXPECT_EQ (d.halvern_update_message, "current");
              EXPECT_FALSE (s.profileUpdatePending);
          } },
        { "profile update required", merge (R"({"halvern_update_info": {"status_code": 200, "return_code": 3, "message": "download"}})"),
          [] (const UserData&, const UserStatus& s) { EXPECT_TRUE (s.profileUpdatePending); } },
        { "forced download decided for this version", [this] { store.setForceDownloadFlag (ada, true); },
          [] (const UserData& d, const UserStatus&)
          {
              EXPECT_TRUE (d.force_download);
              EXPECT_TRUE (d.isForceDownloadShown);
              EXPECT_EQ (d.current_version, "1.2.3.67");
          } },
        { "same version: decision not taken again", [this] { store.setForceDownloadFlag (ada, true); },
          [] (const UserData& d, const UserStatus&)
          {
              // A repeated call for the same version keeps the flag but does not mark it shown
              // again, so the decision is taken once per version.
              EXPECT_TRUE (d.force_download);
              EXPECT_FALSE (d.isForceDownloadShown);
          } },
        { "forced download lifted", [this] { store.setForceDownloadFlag (ada, false); },
          [] (const UserData& d, const UserStatus&) { EXPECT_FALSE (d.force_download); } },
        { "generic answer ignored while personalised",
          merge (R"({"halvern_update_info": {"status_code": 200, "return_code": 4}})"),
          [] (const UserData&, const UserStatus& s) { EXPECT_FALSE (s.profileUpdatePending); } },
        { "generic mode makes the generic answer count", [this] { store.setGenericMode (ada, true); },
          [] (const UserData& d, const UserStatus& s)
          {
              // Switching to generic mode makes the stored generic check, return code 1 from the
              // first status check, count without any new answer, so the status turns pending.
              EXPECT_TRUE (d.isGenericMode);
              EXPECT_TRUE (s.profileUpdatePending);
          } },
        { "generic check: no new profile", merge (R"({"generic_hrtf_update_check": {"status_code": 200, "return_code": 0}})"),
          [] (const UserData&, const UserStatus& s) { EXPECT_FALSE (s.profileUpdatePending); } },
        { "failed generic check changes nothing", merge (R"({"generic_hrtf_update_check": {"status_code": 503, "return_code": 1}})"),
          [] (const UserData& d, const UserStatus& s)
          {
              // The 503 generic check is dropped, so the return code stays at 0 from the step
              // before.
              EXPECT_EQ (d.generic_hrtf_update_return_code, 0);
              EXPECT_FALSE (s.profileUpdatePending);
          } },
        { "software notice re-armed for 2.0.0", [this] { store.setSoftwareUpdateShown (ada, false); },
          [] (const UserData& d, const UserStatus&)
          {
              // Re-arming records the latest release version then stored, which is 2.0.0 from the
              // forced-update step.
              EXPECT_FALSE (d.softwareUpdateShown);
              EXPECT_EQ (d.softwareUpdateShownVersion, "2.0.0");
          } },
        { "software notice dismissed", [this] { store.setSoftwareUpdateShown (ada, true); },
          [] (const UserData& d, const UserStatus&) { EXPECT_TRUE (d.softwareUpdateShown); } },
        { "dismissed notice stays dismissed for the same version", [this] { store.setSoftwareUpdateShown (ada, false); },
          [] (const UserData& d, const UserStatus&) { EXPECT_TRUE (d.softwareUpdateShown); } },
        { "a newer version re-arms it",
          [this]
          {
              // Merging a newer latest_release_version, 2.1.0, is what lets the next call re-arm a
              // notice that was dismissed for 2.0.0.
              store.createData (ada, json (R"({"software_update_info": {"status_code": 200, "return_code": 1, "latest_release_version": "2.1.0"}})")
                                         .getDynamicObject());
              store.setSoftwareUpdateShown (ada, false);
          },
          [] (const UserData& d, const UserStatus&)
          {
              EXPECT_FALSE (d.softwareUpdateShown);
              EXPECT_EQ (d.softwareUpdateShownVersion, "2.1.0");
          } },
        { "profile notice dismissed", [this] { store.setHRTFUpdateShown (ada, true); },
          [] (const UserData& d, const UserStatus&) { EXPECT_TRUE (d.hrtfUpdateShownID); } },
    };

    // SCOPED_TRACE labels any failure with the step's description. EXPECT_GT is used instead of an
    // exact count because some actions make more than one store call, such as the newer-version
    // step, which merges and then sets the flag.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto savesBefore = counter.saves.load();
        step.action();
        EXPECT_GT (counter.saves.load(), savesBefore) << "every change ends with a save";
        // Data and status are read anew after each action, so each check sees what the store now
        // holds.
        step.check (load (ada), store.getUserStatus (ada));
    }

    // Every write reached disk, and the many calls for one email left a single record: answers
    // merge into the existing record and never add one.
    EXPECT_EQ (counter.failures.load(), 0);
    EXPECT_EQ (store.bank.getNumChildren(), 1);
}

// Checks which download address is stored from the software section. The expected values assume
// the tests run on Linux: the "linux" entry wins over the general page, and any other system's
// entry is ignored.
TEST_F (AccountStoreTest, TheDownloadAddressIsThisSystemsBuildElseTheGeneralPage)
{
    struct Case
    {
        const char* what;
        const char* members;
        const char* expected;
    };

    const Case cases[] = {
        { "a Linux build named", R"("os_specific_download_url": {"macos": "https://d.example/mac", "linux": "https://d.example/linux"},
                                    "download_url": "https://d.example/any")", "https://d.example/linux" },
        { "only a macOS build", R"("os_specific_download_url": {"macos": "https://d.example/mac"}, "download_url": "https://d.example/any")",
          "https://d.example/any" },
        { "no per-system list", R"("download_url": "https://d.example/any")", "https://d.example/any" },
        { "neither a Linux build nor a general page", R"("os_specific_download_url": {"macos": "https://d.example/mac"})", "" },
    };

    // The record must exist first, because status answers never create records.
    store.createData (ada, true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto answer = juce::String (R"({"status_code": 200, "software_update_info": {"status_code": 200, "return_code": 1,
                                                 "latest_release_version": "1.3.0", )") + c.members + "}}";
        // Each merge overwrites the stored address. The last case expects an empty string, so a
        // missing general page clears the address left by the previous case instead of keeping it.
        store.createData (ada, json (answer.toRawUTF8()).getDynamicObject());
        EXPECT_EQ (load (ada).download_url, c.expected);
    }
}

// Checks how the first-time and generic flags are set when records are made, and that repeats and
// lookups behave as expected.
TEST_F (AccountStoreTest, RecordsAreMadeWithTheirFirstTimeFlag)
{
    store.createData (ada, true);
    store.createData ("bob@example.org", false);

    EXPECT_TRUE (load (ada).isFirstTimeUser);
    EXPECT_FALSE (load ("bob@example.org").isFirstTimeUser);
    // A record made with false is in generic mode from the start.
    EXPECT_TRUE (load ("bob@example.org").isGenericMode);

    // Making an existing record again clears its first-time flag and adds no second record, as the
    // name list shows.
    store.createData (ada, true);
    EXPECT_FALSE (load (ada).isFirstTimeUser);
    EXPECT_EQ (store.getUserNames(), (std::vector<std::string> { "ada@example.org", "bob@example.org" }));

    // A status answer for someone without a record (removed while the check ran) makes none.
    const auto savesBefore = counter.saves.load();
    // The email has no record yet, so this status answer must neither create one nor trigger a
    // save.
    store.createData ("cy@example.org", json (R"({"exec_id": "x-9", "status_code": 200})").getDynamicObject());
    EXPECT_EQ (store.getUserNames(), (std::vector<std::string> { "ada@example.org", "bob@example.org" }));
    EXPECT_EQ (counter.saves.load(), savesBefore);

    // New records are appended, so the third user lands at index 2.
    store.createData ("cy@example.org", false);
    int index = -1;
    EXPECT_TRUE (store.presetExists ("cy@example.org", index));
    EXPECT_EQ (index, 2);
    // The index is preset to show that a failed lookup leaves the out-parameter untouched.
    index = 7;
    EXPECT_FALSE (store.presetExists ("Ada@example.org", index)) << "lookups are case-sensitive";
    EXPECT_EQ (index, 7);
}

// Every call below hits one guard: an empty email, a null answer, or an email with no record. The
// test then proves that none of them saved or changed the bank.
TEST_F (AccountStoreTest, NothingHappensWithoutARecordAnEmailOrAnAnswer)
{
    store.createData (ada, true);
    // A deep copy, so later comparison is against the bank as it was and not a shared reference to
    // it.
    const auto before = store.bank.createCopy();
    const auto savesBefore = counter.saves.load();
    const juce::String nobody ("nobody@example.org");
    const auto answer = json (R"({"status_code": 200, "return_code": 1, "hrtf_id": "h", "id": "g"})");
    const auto* object = answer.getDynamicObject();

    store.createData ({}, true);
    store.createData ({}, object);
    // The cast makes the null argument select the answer overload of createData instead of the
    // flag overload.
    store.createData (ada, static_cast<const juce::DynamicObject*> (nullptr));
    store.updateQRInfo (nobody, object);
    store.updateQRInfo (ada, nullptr);
    EXPECT_FALSE (store.updateURLs (nobody, object));
    EXPECT_FALSE (store.updateGenericURLs (nobody, object));
    EXPECT_FALSE (store.hrtfIsNew (nobody, object));
    EXPECT_FALSE (store.genericHrtfFTU (nobody, object));
    EXPECT_FALSE (store.genericHrtfIsNew (ada, nullptr));
    store.setHRTFUpdateShown (nobody, true);
    store.setGenericMode (nobody, true);
    store.setSoftwareUpdateShown (nobody, false);
    store.setForceDownloadFlag (nobody, true);

    EXPECT_EQ (counter.saves.load(), savesBefore);
    // Structural equality shows that no property or child was touched by any of the calls above.
    EXPECT_TRUE (store.bank.isEquivalentTo (before));

    // A preset name shows that a failed loadData leaves the output object as it was.
    UserData untouched;
    untouched.name = "kept";
    EXPECT_FALSE (store.loadData (nobody, untouched));
    EXPECT_EQ (untouched.name, "kept");

    // An unknown user reads as having nothing pending, available or forced.
    const auto status = store.getUserStatus (nobody);
    EXPECT_FALSE (status.profileUpdatePending || status.softwareUpdateAvailable || status.softwareUpdateForced);
}

// Rejected ids are ones that are not plain file names: path separators, dot entries, the empty
// string, a space, and names of files the program keeps itself. For these, all five calls return
// false and nothing is written to the record.
TEST_F (AccountStoreTest, ProfileIdsMustBePlainFileNames)
{
    store.createData (ada, true);

    for (const auto* id : { "../Presets", "Presets", "Headphones", "a/b", "..", "", "libDorianKesselSonoveil.so", "id with space" })
    {
        SCOPED_TRACE (id);
        // DynamicObject is reference counted. The holder var takes a reference, so the entry is
        // freed when holder goes out of scope at the end of each iteration.
        auto* entry = new juce::DynamicObject();
        const juce::var holder (entry);
        entry->setProperty ("hrtf_id", id);
        entry->setProperty ("id", id);
        entry->setProperty ("img_id", "img_1");

        EXPECT_FALSE (store.hrtfIsNew (ada, entry));
        EXPECT_FALSE (store.genericHrtfFTU (ada, entry));
        EXPECT_FALSE (store.genericHrtfIsNew (ada, entry));
        EXPECT_FALSE (store.updateURLs (ada, entry));
        EXPECT_FALSE (store.updateGenericURLs (ada, entry));

        const auto data = load (ada);
        // Even the valid img_id is not stored, so a rejected answer leaves no partial update.
        EXPECT_TRUE (data.hrtf_id.isEmpty() && data.id.isEmpty() && data.img_id.isEmpty());
    }

    const auto entry = json (R"({"hrtf_id": "hrtf-2", "id": "generic-2", "url": "https://g", "name": "Generic 2"})");
    // With no id stored yet, any valid id counts as new.
    EXPECT_TRUE (store.hrtfIsNew (ada, entry.getDynamicObject())) << "no stored id differs from any";
    EXPECT_TRUE (store.genericHrtfFTU (ada, entry.getDynamicObject()));
    EXPECT_TRUE (store.updateURLs (ada, entry.getDynamicObject()));
    EXPECT_TRUE (store.updateGenericURLs (ada, entry.getDynamicObject()));
    // Once an id is stored, the same id no longer counts as new, and neither the personalised nor
    // the generic check fires.
    EXPECT_FALSE (store.hrtfIsNew (ada, entry.getDynamicObject()));
    EXPECT_FALSE (store.genericHrtfFTU (ada, entry.getDynamicObject()));
    EXPECT_FALSE (store.genericHrtfIsNew (ada, entry.getDynamicObject()));
    // A different generic id than the stored one counts as new.
    EXPECT_TRUE (store.genericHrtfIsNew (ada, json (R"({"id": "generic-3"})").getDynamicObject()));

    const auto data = load (ada);
    EXPECT_EQ (data.id, "generic-2");
    EXPECT_EQ (data.name, "Generic 2");
    // The generic url lives only in the bank record, so it is read from the tree directly.
    EXPECT_EQ (store.bank.getChild (0).getProperty ("url").toString(), "https://g");
    // Record 0's profile path is the file path built from its stored hrtf id.
    EXPECT_EQ (store.getHrtfPath (0), store.getFilePath ("hrtf-2"));
}

// Checks that merged values keep the JSON type they arrived with. A number stays a number and the
// string "2" stays a string in the tree; loadData converts when reading, so hrtf_requested still
// reads as 2.
TEST_F (AccountStoreTest, ValuesAreKeptAsTheServiceGaveThem)
{
    store.createData (ada, true);
    // The nested object and the array cannot be kept in the bank file, so those properties are
    // expected to read as absent.
    store.createData (ada, json (R"({"timestamp": 1700000000, "exec_id": {"nested": true},
                                     "user_hrtf_info": {"hrtf_requested": "2", "status_code": 200, "message": [1, 2]}})")
                               .getDynamicObject());

    const auto record = store.bank.getChild (0);
    // JSON parsing may produce either an int or an int64 for this value, so both are accepted.
    EXPECT_TRUE (record.getProperty ("timestamp").isInt() || record.getProperty ("timestamp").isInt64());
    EXPECT_TRUE (record.getProperty ("hrtf_requested").isString());
    EXPECT_TRUE (record.getProperty ("hrtf_status_code").isInt());
    // Objects and lists cannot live in the bank file; they read as absent.
    EXPECT_TRUE (record.getProperty ("exec_id").isVoid());
    EXPECT_TRUE (record.getProperty ("hrtf_message").isVoid());

    const auto data = load (ada);
    EXPECT_EQ (data.hrtf_requested, 2);
    EXPECT_EQ (data.timestamp, "1700000000");

    // A fresh store on the same file must hold an equal tree, so the stored types survive a save
    // and reload.
    ComboBoxPersistenceManager reloaded (path);
    EXPECT_TRUE (reloaded.bank.isEquivalentTo (store.bank));
}

// The userPrograms property is parsed as XML on request. A missing property or an empty email
// fails, and so does text that is not well-formed XML.
TEST_F (AccountStoreTest, UserProgramsAreReadAsXml)
{
    store.createData (ada, true);
    std::unique_ptr<juce::XmlElement> programs;

    EXPECT_FALSE (store.getUserPrograms (ada, programs)) << "no text";
    EXPECT_FALSE (store.getUserPrograms ({}, programs));

    // Set straight on the tree, without saving, because getUserPrograms reads the tree held in
    // memory.
    store.bank.getChild (0).setProperty ("userPrograms", "<programs><program name=\"a\"/></programs>", nullptr);
    ASSERT_TRUE (store.getUserPrograms (ada, programs));
    EXPECT_TRUE (programs->hasTagName ("programs"));
    EXPECT_EQ (programs->getNumChildElements(), 1);

    store.bank.getChild (0).setProperty ("userPrograms", "not xml at all <", nullptr);
    EXPECT_FALSE (store.getUserPrograms (ada, programs));
}

// Checks that headphone resources and video links are read only from status-200 answers that carry
// the expected section. In every other case the caller's strings are left as they were.
TEST_F (AccountStoreTest, ListAnswersAreReadOnlyOnSuccess)
{
    struct Case
    {
        const char* answer;
        const char* url;
        const char* version;
    };

    // A numeric file_version, 8, is returned as the text "8". A missing section, a section without
    // headphones, or status 500 leaves "old" and "v0".
    for (const auto& c : std::vector<Case> {
             { R"({"status_code": 200, "resource_info": {"headphones": {"download_url": "https://l/list.csv", "file_version": "7"}}})",
               "https://l/list.csv", "7" },
             { R"({"status_code": 200, "resource_info": {"headphones": {"download_url": "https://l/x", "file_version": 8}}})", "https://l/x", "8" },
             { R"({"status_code": 200})", "old", "v0" },
             { R"({"status_code": 200, "resource_info": {"other": {}}})", "old", "v0" },
             { R"({"status_code": 500, "resource_info": {"headphones": {"download_url": "https://l/x", "file_version": "9"}}})", "old", "v0" },
         })
    {
        SCOPED_TRACE (c.answer);
        juce::String url ("old"), version ("v0");
        ComboBoxPersistenceManager::getHeadphoneResources (json (c.answer).getDynamicObject(), url, version);
        EXPECT_EQ (url, c.url);
        EXPECT_EQ (version, c.version);
    }

    // One empty entry to start with shows that the 404 answer leaves the list exactly as given.
    juce::StringArray links { "" };
    ComboBoxPersistenceManager::getVideoURLs (json (R"({"status_code": 404, "studio_video_urls": {"0": "https://v/0"}})").getDynamicObject(), links);
    EXPECT_EQ (links, juce::StringArray ({ "" }));

    // Keys are list indices. "0" and "2" fill slots 0 and 2, slot 1 becomes empty, "x" is not a
    // number and is skipped, and "99999" is skipped as well. The result is three entries,
    // replacing the earlier content.
    ComboBoxPersistenceManager::getVideoURLs (
        json (R"({"status_code": 200, "studio_video_urls": {"2": "https://v/2", "0": "https://v/0", "x": "https://v/x", "99999": "https://v/far"}})")
            .getDynamicObject(),
        links);
    EXPECT_EQ (links, juce::StringArray ({ "https://v/0", "", "https://v/2" }));

    // Null answers must leave the outputs alone. The references point into links, so its size
    // still being 3 shows nothing was cleared or resized.
    ComboBoxPersistenceManager::getHeadphoneResources (nullptr, links.getReference (0), links.getReference (1));
    ComboBoxPersistenceManager::getVideoURLs (nullptr, links);
    EXPECT_EQ (links.size(), 3);
}

// Checks that records, including values set by several calls, are written enciphered and read back
// equal by a new store.
TEST_F (AccountStoreTest, RecordsSurviveARestart)
{
    store.createData (ada, true);
    store.createData ("bob@example.org", false);
    store.createData (ada, json (R"({"exec_id": "x-1", "timestamp": "2024-05-01T10:00:00Z",
                                     "user_hrtf_info": {"hrtf_requested": 1, "status_code": 200, "return_code": 0, "message": "done"},
                                     "software_update_info": {"status_code": 200, "return_code": 1, "latest_release_version": "1.3.0"}})")
                               .getDynamicObject());
    store.updateURLs (ada, json (R"({"hrtf_id": "hrtf-1", "hrtf_url": "https://x", "img_id": "img_1", "halvern_id": "hv"})").getDynamicObject());
    store.setForceDownloadFlag (ada, true);
    EXPECT_EQ (counter.failures.load(), 0);

    juce::MemoryBlock stored;
    // Reads the raw bytes of the bank file to search them for the email in plain text.
    ASSERT_TRUE (juce::File (path).loadFileAsData (stored));
    const std::string clearName ("ada@example.org");
    const auto* bytes = static_cast<const char*> (stored.getData());
    // The search reaching the end means the email does not appear in the file bytes.
    EXPECT_EQ (std::search (bytes, bytes + stored.getSize(), clearName.begin(), clearName.end()), bytes + stored.getSize())
        << "the file is enciphered";

    ComboBoxPersistenceManager reloaded (path);
    EXPECT_TRUE (reloaded.bank.isEquivalentTo (store.bank));

    UserData data;
    ASSERT_TRUE (reloaded.loadData (ada, data));
    EXPECT_EQ (data.exec_id, "x-1");
    EXPECT_EQ (data.timestamp, "2024-05-01T10:00:00Z");
    EXPECT_EQ (data.hrtf_id, "hrtf-1");
    EXPECT_EQ (data.latest_release_version, "1.3.0");
    // The version recorded when the forced-download flag was set is reloaded with the rest of the
    // record.
    EXPECT_EQ (data.current_version, "1.2.3.67");
    EXPECT_TRUE (data.isFirstTimeUser);
    EXPECT_TRUE (reloaded.getUserStatus (ada).softwareUpdateAvailable);
    EXPECT_EQ (reloaded.getUserNames(), (std::vector<std::string> { "ada@example.org", "bob@example.org" }));
}

// Six threads each make eight users, merging an answer and a QR answer into each, while all of
// them toggle and read one shared record. Every record must end complete, with no duplicates and
// no lost changes.
TEST_F (AccountStoreTest, ConcurrentChangesLoseNothing)
{
    constexpr int numThreads = 6;
    constexpr int usersPerThread = 8;
    store.createData ("shared@example.org", true);

    std::vector<std::thread> threads;
    // Threads spin on this flag so they start their work at about the same moment, which raises
    // contention.
    std::atomic<bool> go { false };

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([this, t, &go]
        {
            while (! go.load())
                std::this_thread::yield();

            for (int u = 0; u < usersPerThread; ++u)
            {
                const auto name = "user-" + juce::String (t) + "-" + juce::String (u) + "@example.org";
                const auto answer = juce::JSON::parse (R"({"exec_id": ")" + name + R"(", "user_hrtf_info": {"hrtf_requested": )"
                                                       + juce::String (u) + "}}");
                const auto qr = juce::JSON::parse (R"({"status_code": 200, "return_code": )" + juce::String (t) + "}");

                // Even users get personalised records and odd users generic ones, which the check
                // below relies on.
                store.createData (name, u % 2 == 0);
                store.createData (name, answer.getDynamicObject());
                store.updateQRInfo (name, qr.getDynamicObject());
                // Every thread writes to the same record, putting concurrent changes on one child
                // of the bank.
                store.setHRTFUpdateShown ("shared@example.org", (u + t) % 2 == 0);

                UserData copy;
                // Reads of the shared record run alongside the writes from the other threads.
                store.loadData ("shared@example.org", copy);
            }
        });
    }

    go = true;

    for (auto& thread : threads)
        thread.join();

    const auto names = store.getUserNames();
    // 6 × 8 users plus the shared record gives 49 names.
    EXPECT_EQ (names.size(), static_cast<size_t> (numThreads * usersPerThread + 1));
    EXPECT_EQ (std::set<std::string> (names.begin(), names.end()).size(), names.size()) << "no user twice";

    for (int t = 0; t < numThreads; ++t)
    {
        for (int u = 0; u < usersPerThread; ++u)
        {
            const auto name = "user-" + juce::String (t) + "-" + juce::String (u) + "@example.org";
            const auto data = load (name);
            EXPECT_EQ (data.exec_id, name);
            EXPECT_EQ (data.hrtf_requested, u);
            EXPECT_EQ (data.qr_status_code, 200);
            EXPECT_EQ (data.qr_return_code, t);
            // Odd u was made with false, so those records are generic, matching the pattern set
            // above.
            EXPECT_EQ (data.isGenericMode, u % 2 != 0);
            EXPECT_FALSE (data.isFirstTimeUser);
        }
    }

    EXPECT_EQ (counter.failures.load(), 0);
    ComboBoxPersistenceManager reloaded (path);
    // The file on disk must equal the tree in memory, so the final save holds every thread's
    // change.
    EXPECT_TRUE (reloaded.bank.isEquivalentTo (store.bank)) << "the last save holds every change";
}

// Checks that removeUser saves every time. It returns true only when a record was removed, and the
// removal must be visible to a store opened afterwards.
TEST_F (AccountStoreTest, RemovingAUserSavesWhetherOrNotTheUserWasThere)
{
    const juce::String bob ("bob@example.org"), cy ("cy@example.org");
    store.createData (ada, true);
    store.createData (bob, false);
    store.createData (cy, true);
    const auto savesBefore = counter.saves.load();

    EXPECT_TRUE (store.removeUser (bob));
    EXPECT_EQ (counter.saves.load(), savesBefore + 1);
    EXPECT_EQ (store.getUserNames(), (std::vector<std::string> { "ada@example.org", "cy@example.org" }));
    // A temporary store on the same path reads the file, proving the removal was saved.
    EXPECT_EQ (ComboBoxPersistenceManager (path).getUserNames(), store.getUserNames()) << "the removal is on disk";

    // Another editor removed the user already, or the name is not stored: saved all the same.
    for (const auto& gone : { bob, juce::String(), juce::String ("ADA@example.org") })
    {
        // A name already removed, an empty name and a differently cased name all return false,
        // since lookups are case-sensitive.
        EXPECT_FALSE (store.removeUser (gone)) << gone;
        EXPECT_EQ (store.getUserNames().size(), 2u);
    }
    // One save for the removal plus one for each of the three misses gives four.
    EXPECT_EQ (counter.saves.load(), savesBefore + 4);

    EXPECT_TRUE (store.removeUser (ada));
    EXPECT_TRUE (store.removeUser (cy));
    EXPECT_TRUE (store.getUserNames().empty());
    // Removing the last records leaves a bank with no children on disk.
    EXPECT_EQ (ComboBoxPersistenceManager (path).bank.getNumChildren(), 0);
    EXPECT_EQ (counter.failures.load(), 0);
}

// Checks that getSelectedIndex reads the stored value only when it is a valid user index, and 0
// otherwise. The raw stored value is kept unchanged in the bank.
TEST_F (AccountStoreTest, SelectedIndexReadsZeroOutsideTheUsers)
{
    EXPECT_EQ (store.getSelectedIndex(), 0) << "no property, no user";

    store.createData (ada, true);
    store.createData ("bob@example.org", true);
    store.createData ("cy@example.org", true);
    const auto savesBefore = counter.saves.load();

    // With three users, only 0 to 2 are in range. So 3, -1, 127 and the smallest int all read as 0
    // while being stored as given.
    const struct { int stored; int read; } cases[] { { 2, 2 }, { 1, 1 }, { 0, 0 }, { 3, 0 }, { -1, 0 }, { 127, 0 },
                                                      { std::numeric_limits<int>::min(), 0 } };

    for (const auto& c : cases)
    {
        store.setSelectedIndex (c.stored);
        EXPECT_EQ (store.getSelectedIndex(), c.read) << c.stored;
        EXPECT_EQ (static_cast<int> (store.bank.getProperty ("lastSelectedPreset")), c.stored) << "kept as given";
    }

    EXPECT_EQ (counter.saves.load(), savesBefore) << "selecting does not save";

    // The next save keeps the selection; removing the selected last user leaves an index that
    // reads as the first user.
    store.setSelectedIndex (2);
    store.setHeadphonesMessageDismissed (false);
    EXPECT_EQ (ComboBoxPersistenceManager (path).getSelectedIndex(), 2);
    // Removing the third user leaves two, so the stored index 2 is out of range and reads as 0.
    store.removeUser ("cy@example.org");
    EXPECT_EQ (store.getSelectedIndex(), 0);
}

// Checks that the dismissed flag defaults to false and that each change saves once. A store opened
// afterwards reads the same value.
TEST_F (AccountStoreTest, DismissedHeadphoneMessageIsSaved)
{
    EXPECT_FALSE (store.isHeadphonesMessageDismissed()) << "absent reads false";

    for (const bool dismissed : { true, false, true })
    {
        const auto savesBefore = counter.saves.load();
        store.setHeadphonesMessageDismissed (dismissed);
        EXPECT_EQ (counter.saves.load(), savesBefore + 1);
        EXPECT_EQ (store.isHeadphonesMessageDismissed(), dismissed);
        // A fresh store on the path reads the value, so it was saved and not just held in memory.
        EXPECT_EQ (ComboBoxPersistenceManager (path).isHeadphonesMessageDismissed(), dismissed);
    }
}

// The main thread adds, selects and removes temporary users and toggles the dismissed flag, while
// a worker merges answers into the one lasting record. At the end nothing from either side may be
// lost.
TEST_F (AccountStoreTest, InterfaceChangesAndWorkerMergesInterleaveWithoutLoss)
{
    constexpr int rounds = 40;
    store.createData (ada, true);

    std::atomic<bool> go { false };
    // The worker's merges run in order on one thread, so the last exec_id written is the one from
    // the final round.
    std::thread worker ([this, &go]
    {
        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < rounds; ++i)
        {
            const auto answer = juce::JSON::parse (R"({"exec_id": "x-)" + juce::String (i) + R"("})");
            store.createData (ada, answer.getDynamicObject());
            store.setHRTFUpdateShown (ada, i % 2 == 0);
        }
    });

    go = true;

    for (int i = 0; i < rounds; ++i)
    {
        const auto name = "temp-" + juce::String (i) + "@example.org";
        store.createData (name, true);
        // Selection changes race with the worker's saves, which store whatever selection is
        // current at that moment.
        store.setSelectedIndex (i % 3);
        store.setHeadphonesMessageDismissed (i % 2 == 0);
        EXPECT_TRUE (store.removeUser (name));
    }

    worker.join();

    // Every temporary user was removed, so only the lasting record remains.
    EXPECT_EQ (store.getUserNames(), std::vector<std::string> { "ada@example.org" });
    // With 40 rounds the last exec_id is "x-39".
    EXPECT_EQ (load (ada).exec_id, "x-" + juce::String (rounds - 1));
    // The last main-thread round is i = 39, which is odd, so the final dismissed value is false.
    EXPECT_FALSE (store.isHeadphonesMessageDismissed());
    EXPECT_EQ (counter.failures.load(), 0);

    ComboBoxPersistenceManager reloaded (path);
    EXPECT_TRUE (reloaded.bank.isEquivalentTo (store.bank)) << "the last save holds every change";
}
}

// A damaged or foreign bank can hold numbers no int can: they are clamped, never cast.
TEST_F (AccountStoreTest, NumbersBeyondIntRangeAreClamped)
{
    // Each stored value is read through loadData into an int field. ±2^40 and ±1e300 clamp to the
    // int limits, NaN reads as 0, an in-range int is kept, and the string "200" is converted to
    // 200.
    struct Case { juce::var stored; int expected; };
    const Case cases[] = {
        { juce::var ((juce::int64) 1 << 40), std::numeric_limits<int>::max() },
        { juce::var (-((juce::int64) 1 << 40)), std::numeric_limits<int>::min() },
        { juce::var (1.0e300), std::numeric_limits<int>::max() },
        { juce::var (-1.0e300), std::numeric_limits<int>::min() },
        { juce::var (std::numeric_limits<double>::quiet_NaN()), 0 },
        { juce::var (403), 403 },
        { juce::var ("200"), 200 },
    };

    for (const auto& c : cases)
    {
        // A hand-made record outside the bank, read through the loadData overload that takes a
        // record tree.
        juce::ValueTree record ("preset");
        record.setProperty ("profileName", "ann@example.com", nullptr);
        record.setProperty ("hrtf_status_code", c.stored, nullptr);

        UserData data;
        store.loadData (record, data);
        EXPECT_EQ (data.hrtf_status_code, c.expected) << c.stored.toString();
    }
}

//==================================================================================================
// Several instances of the program on one bank file.

TEST (AccountStoreSharing, OneStorePerFileInAProcess)
{
    // openShared returns one store per path, so two calls with the same path share an instance and
    // a different path gets another.
    sonoveil::test::ScopedProgramFolder folder;
    const auto path = getPresetsFolderPath() + "Presets";

    auto first = ComboBoxPersistenceManager::openShared (path);
    auto second = ComboBoxPersistenceManager::openShared (path);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_NE (ComboBoxPersistenceManager::openShared (path + "-other").get(), first.get());

    // Because both handles point to one store, a record added through one is visible through the
    // other.
    first->createData ("ann@example.com", true);
    int index = -1;
    EXPECT_TRUE (second->presetExists ("ann@example.com", index));
}

// Calls the three-way merge with a base bank, my bank and the bank from the file ("theirs"), and
// checks the merged records and selection. Records added on either side are kept, with theirs
// placed before mine. A change on one side beats the base; when both sides changed a record, mine
// wins.
TEST (AccountStoreSharing, MergeKeepsWhatEitherSideAddedOrChanged)
{
    // Builds a record holding only a name and a status code, which is all the merge needs to tell
    // records apart and see changes.
    const auto user = [] (const char* name, int code)
    {
        juce::ValueTree record ("preset");
        record.setProperty ("profileName", name, nullptr);
        record.setProperty ("hrtf_status_code", code, nullptr);
        return record;
    };
    // Builds a bank from copies of the given records. Copying keeps the same record tree from
    // being a child of two banks.
    const auto bankOf = [] (std::initializer_list<juce::ValueTree> records, int selected = 0)
    {
        juce::ValueTree bank ("bank");
        bank.setProperty ("lastSelectedPreset", selected, nullptr);
        for (const auto& r : records)
            bank.appendChild (r.createCopy(), nullptr);
        return bank;
    };
    // Renders a bank as "name:code" pairs in order, so one string compares both order and values.
    const auto names = [] (const juce::ValueTree& bank)
    {
        juce::StringArray result;
        for (const auto& r : bank)
            result.add (r.getProperty ("profileName").toString() + ":" + r.getProperty ("hrtf_status_code").toString());
        return result.joinIntoString (" ");
    };

    const auto base = bankOf ({ user ("a", 1), user ("b", 1) });

    struct Case { const char* what; juce::ValueTree mine, theirs; const char* expected; int selected; };
    // My removal of an unchanged record sticks, but removing a record they changed brings it back
    // (a:9). The selection follows the selected user: in "they added before mine" my selection m
    // at 2 becomes 3 in a b t m. An invalid file tree leaves my bank as it is.
    const Case cases[] = {
        { "both added",               bankOf ({ user ("a", 1), user ("b", 1), user ("m", 1) }),
                                      bankOf ({ user ("a", 1), user ("b", 1), user ("t", 1) }),    "a:1 b:1 t:1 m:1", 0 },
        { "they changed one",         bankOf ({ user ("a", 1), user ("b", 1), user ("m", 1) }),
                                      bankOf ({ user ("a", 7), user ("b", 1) }),                   "a:7 b:1 m:1", 0 },
        { "both changed one",         bankOf ({ user ("a", 5), user ("b", 1) }),
                                      bankOf ({ user ("a", 7), user ("b", 1), user ("t", 1) }),    "a:5 b:1 t:1", 0 },
        { "I removed, they kept",     bankOf ({ user ("b", 1) }, 1),
                                      bankOf ({ user ("a", 1), user ("b", 1), user ("t", 1) }),    "b:1 t:1", 0 },
        { "I removed, they changed",  bankOf ({ user ("b", 1) }),
                                      bankOf ({ user ("a", 9), user ("b", 1), user ("t", 1) }),    "a:9 b:1 t:1", 1 },
        { "they removed, I kept",     bankOf ({ user ("a", 1), user ("b", 1), user ("m", 1) }),
                                      bankOf ({ user ("b", 1) }, 1),                               "b:1 m:1", 1 },
        { "they added before mine",   bankOf ({ user ("a", 1), user ("b", 1), user ("m", 1) }, 2),
                                      bankOf ({ user ("a", 1), user ("b", 1), user ("t", 1) }, 1), "a:1 b:1 t:1 m:1", 3 },
        { "they removed before mine", bankOf ({ user ("a", 1), user ("b", 1) }, 1),
                                      bankOf ({ user ("b", 1), user ("t", 1) }),                   "b:1 t:1", 0 },
        { "unreadable file",          bankOf ({ user ("a", 1) }), juce::ValueTree(),                "a:1", 0 },
    };

    for (const auto& c : cases)
    {
        // Argument order is base, then mine, then theirs, and the expected results depend on it.
        const auto merged = PersistenceManager::mergeBanks (base, c.mine, c.theirs);
        EXPECT_EQ (names (merged), juce::String (c.expected)) << c.what;
        EXPECT_EQ ((int) merged.getProperty ("lastSelectedPreset"), c.selected) << c.what;
    }
}

// Two processes each add a user and select it, then save and re-read in turn (two stores on one
// file stand for them): the records keep one order, the file's, and each store's selection still
// names its own user after every merge.
TEST (AccountStoreSharing, SelectionsKeepTheirUsersThroughMerges)
{
    // Two stores on one file stand for two processes. Each adds and selects its own user, then
    // they save and re-read in turn. After every step each store's selection must still name its
    // own user, and both must hold the file's record order.
    sonoveil::test::ScopedProgramFolder folder;
    const auto path = getPresetsFolderPath() + "Presets";

    ComboBoxPersistenceManager first (path);
    first.createData ("ann@example.com", true);
    // Both are opened after the first record was saved, so each starts with that one record.
    ComboBoxPersistenceManager plugIn (path), application (path);

    // Maps the selected index to a name. getSelectedIndex reads 0 when out of range, so the index
    // is valid while any user exists.
    const auto selectedName = [] (ComboBoxPersistenceManager& store)
    {
        return juce::String (store.getUserNames()[(size_t) store.getSelectedIndex()]);
    };

    plugIn.createData ("plug-in@example.com", true);
    // The selection is set by name, and the store turns it into the matching index.
    plugIn.setLastSelectedPreset ("plug-in@example.com");
    application.createData ("application@example.com", true);
    application.setLastSelectedPreset ("application@example.com");

    // Saves and re-reads alternate, so each save must merge with what the other store wrote and
    // each re-read must move the selection to its user's new index.
    const std::pair<const char*, std::function<void()>> steps[] = {
        { "the plug-in saves", [&] { plugIn.savePresetFile(); } },
        { "the application re-reads", [&] { application.loadPresetFile(); } },
        { "the application saves", [&] { application.savePresetFile(); } },
        { "the plug-in re-reads", [&] { plugIn.loadPresetFile(); } },
        { "the plug-in saves again", [&] { plugIn.savePresetFile(); } },
        { "the application re-reads again", [&] { application.loadPresetFile(); } },
    };

    for (const auto& [name, step] : steps)
    {
        SCOPED_TRACE (name);
        step();
        EXPECT_EQ (selectedName (plugIn), "plug-in@example.com");
        EXPECT_EQ (selectedName (application), "application@example.com");
    }

    // Both hold the file's order.
    ComboBoxPersistenceManager reread (path);
    // Both stores end with the same order as a store freshly opened on the file.
    EXPECT_EQ (plugIn.getUserNames(), reread.getUserNames());
    EXPECT_EQ (application.getUserNames(), reread.getUserNames());
}

// Two processes (two plug-in instances, or the plug-in and the application) add different users
// to one bank at the same time: every user of both survives, and the file always reads whole.
TEST (AccountStoreSharing, TwoProcessesAddingUsersAtOnceLoseNoUser)
{
    // The same identifier is passed to the scoped folder and to each writer process.
    const juce::String uuid = "4C4C4544-0042-3510-8052-B4C04F4E4D32";
    constexpr int usersEach = 15;

    // Four independent rounds, each in a fresh folder. The round number goes into each name prefix
    // so names differ between rounds.
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        sonoveil::test::ScopedProgramFolder folder (uuid);
        const auto path = getPresetsFolderPath() + "Presets";

        std::vector<std::unique_ptr<juce::ChildProcess>> writers;
        for (const auto* prefix : { "left", "right" })
        {
            auto writer = std::make_unique<juce::ChildProcess>();
            // Each writer gets the bank path, a name prefix, the number of users to add and the
            // identifier. The 0 passes no stream flags to the child process.
            ASSERT_TRUE (writer->start (juce::StringArray { SONOVEIL_ACCOUNT_STORE_WRITER, path,
                                                            juce::String (prefix) + juce::String (round) + "-",
                                                            juce::String (usersEach), uuid },
                                        0));
            writers.push_back (std::move (writer));
        }

        int reads = 0;
        // While either writer runs, the file is polled. Every read that deciphers must parse as a
        // valid bank, so no torn file is ever seen.
        while (std::any_of (writers.begin(), writers.end(), [] (auto& w) { return w->isRunning(); }))
        {
            if (auto plain = sonoveil::cipher::readFile (juce::File (path), getEncryptionKeyData()))
            {
                EXPECT_TRUE (PersistenceManager::readBankData (plain->getData(), plain->getSize()).isValid());
                ++reads;
            }
            // A 1 ms pause between polls lets the writers make progress without the loop spinning
            // flat out.
            juce::Thread::sleep (1);
        }

        for (auto& writer : writers)
        {
            // Each writer gets up to 60 seconds to finish and must exit with code 0.
            EXPECT_TRUE (writer->waitForProcessToFinish (60000));
            EXPECT_EQ (writer->getExitCode(), 0u);
        }

        ComboBoxPersistenceManager reread (path);
        const auto users = reread.getUserNames();
        // Two writers with 15 users each must leave exactly 30 names in the file.
        EXPECT_EQ ((int) users.size(), 2 * usersEach);

        for (const auto* prefix : { "left", "right" })
            for (int i = 0; i < usersEach; ++i)
            {
                const auto name = juce::String (prefix) + juce::String (round) + "-" + juce::String (i) + "@example.com";
                EXPECT_NE (std::find (users.begin(), users.end(), name.toStdString()), users.end()) << name;
            }
    }
}
