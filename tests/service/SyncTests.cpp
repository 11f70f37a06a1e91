/*
 * Tests ApiHelper's background sync pass against a local test service. Each test stores users,
 * scripts the service's answer for each path, builds a client on the fixture's store, an
 * AssetsLoader and two recording listeners, then drives passes through timerCallback and the
 * message loop. It then inspects the requests received, the stored records, the program folder and
 * the listener counts. The service is created once per suite with a 100 ms first tick and reset
 * before each test, while the fixture, loader and listeners are new for each test. The pass order
 * checked is video links, status check, list version, list download, then library downloads.
 */
#include "SyncTestSupport.h"

#include "service/ApiHelper.h"
#include "storage/AssetsLoader.h"
#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using namespace sonoveil::test;
using corvex::ApiHelper;

// A third address, used next to the shared ada and bob.
const juce::String ben ("ben@example.org");

/** Stands in for the editor. Like the editor it takes the message-manager lock in its library
    callback, which must not deadlock against the pass. */
class RecordingStatusListener final : public ApiHelper::StatusCheckListener
{
public:
    void statusCheckCallback() override { record (statusChecks); }
    void headphoneResourceCallback() override { record (listCallbacks); }
    void linearPhaseReloadCallback() override {}
    void linearPhaseUnloadCallback() override {}

    // Takes the message-manager lock as the editor does; a pass that called this while blocking
    // the message thread would hang the test.
    void externalHeadphoneLibrariesCallback() override
    {
        const juce::MessageManagerLock lock;
        record (libraryCallbacks);
    }

    // Atomic because callbacks arrive on the pass thread while the test reads the counts between
    // runs of the message loop.
    std::atomic<int> statusChecks { 0 };
    std::atomic<int> listCallbacks { 0 };
    std::atomic<int> libraryCallbacks { 0 };

    /** Calls made on the message thread, and calls made elsewhere without its lock. */
    std::atomic<int> onMessageThread { 0 };
    // Tests that expect no call outside the message thread without the lock check that this stays
    // at zero.
    std::atomic<int> withoutLock { 0 };

private:
    // Sorts each call by thread: the message thread, another thread holding the message-manager
    // lock (counted only in counter), or another thread without that lock.
    void record (std::atomic<int>& counter)
    {
        auto* messageManager = juce::MessageManager::getInstance();

        if (messageManager->isThisTheMessageThread())
            ++onMessageThread;
        else if (! messageManager->currentThreadHasLockedMessageManager())
            ++withoutLock;

        ++counter;
    }
};

/** Stands in for the renderer. */
class RecordingListListener final : public ApiHelper::HeadphoneResourceListener
{
public:
    // Records each delivered list and whether it arrived on the message thread; the tests expect
    // lists read at construction there and downloaded lists on the pass thread.
    void update (const HeadphoneResource& resource) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        lists.push_back (resource);
        onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
    }

    size_t count()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lists.size();
    }

    // Guards both vectors, which grow together, so index i of each describes the same call.
    std::mutex lock;
    std::vector<HeadphoneResource> lists;
    std::vector<bool> onMessageThread;
};

// One model row of a test list: its name, the address of its library and the library version the
// list claims.
struct ListedModel
{
    std::string name;
    juce::String library;
    int version = 0;
};

/** A headphone list of one brand in the list's own CSV dialect. */
std::string makeList (const std::string& version, const std::vector<ListedModel>& models)
{
    // Writes three header rows, then five rows per model under sections m0, m1 and so on, each as
    // key,,value,1. For version "v7" with one model named Stored, this gives hdr.number,,1,1 and
    // rows from m0.name,,Stored,1 through m0.dylib_x86.
    std::string text = "hdr.ver,," + version + ",1\nhdr.brands,,Acme,1\nhdr.number,," + std::to_string (models.size()) + ",1\n";

    for (size_t i = 0; i < models.size(); ++i)
    {
        const auto section = "m" + std::to_string (i);
        text += section + ".name,," + models[i].name + ",1\n";
        text += section + ".brand,,Acme,1\n";
        text += section + ".position,," + std::to_string (i) + ",1\n";
        text += section + ".library_version,," + std::to_string (models[i].version) + ",1\n";
        text += section + ".dylib_x86,," + models[i].library.toStdString() + ",1\n";
    }

    return text;
}

// The loader reports eqFixtureVersion for this library, so a list naming that version counts the
// library as current and any other version makes it stale.
juce::File eqFixture() { return juce::File (SONOVEIL_EQ_FIXTURE_AMOUNT_FILE); }
constexpr int eqFixtureVersion = 3;

class SyncTest : public ::testing::Test
{
protected:
    // The first tick is shortened to 100 ms so a new client starts its pass quickly; the other
    // periods keep the defaults that tests compare against through Timings().
    static void SetUpTestSuite()
    {
        service = std::make_unique<TestService>();
        ApiHelper::Timings timings;
        timings.firstTickMs = 100;
        ApiHelper::setTimings (timings);
    }

    static void TearDownTestSuite()
    {
        // Default timings are restored before the service goes away, so later suites start from
        // defaults.
        ApiHelper::setTimings ({});
        service.reset();
    }

    void SetUp() override
    {
        // Stops the test if the shared service is down; reset clears the previous test's answers
        // and recorded requests.
        ASSERT_TRUE (service->isRunning());
        service->reset();
        origin = service->getOrigin();
    }

    // Each client shares the fixture's store, the loader and the list listener; the status
    // listener is attached after the constructor returns.
    std::unique_ptr<ApiHelper> makeClient()
    {
        auto client = std::make_unique<ApiHelper> (*fixture.store, loader, lists);
        client->statusCheckListener = &listener;
        return client;
    }

    /** One pass as a tick starts it, run to its end with the message loop going. */
    static void runPass (ApiHelper& client)
    {
        // A pass must not already be running; otherwise this tick would start nothing and the wait
        // below would end at once.
        ASSERT_FALSE (client.passRunning.load());
        client.timerCallback();
        // The loop must keep turning until the pass ends, because pass callbacks can need the
        // message-manager lock.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! client.passRunning.load(); }));
    }

    juce::String listAddress() const { return origin + "/lists/headphones.csv"; }

    /** The service announces a list of that version and serves it. */
    void offerList (const std::string& version, const std::vector<ListedModel>& models, const juce::String& extra = {})
    {
        // The version endpoint names this list's address and version. For "v7" the answer carries
        // file_version "v7" and download_url origin + "/lists/headphones.csv".
        service->setAnswers ("/v1.0/resources", json (R"({"status_code": 200, "resource_info": {"headphones": {"download_url": ")"
                                                      + listAddress() + R"(", "file_version": ")" + version + R"("}}})"));
        // The CSV is served as text; extra applies only to this answer, for example a delay.
        service->setAnswers ("/lists/headphones.csv", "{\"text\": " + juce::JSON::toString (juce::String (makeList (version, models)))
                                                          + (extra.isNotEmpty() ? ", " + extra : juce::String()) + "}");
    }

    void answerStatus (const juce::String& answerJson) { service->setAnswers ("/status-check/v1.0", answerJson); }

    // Paths come back in the order the service received them.
    juce::StringArray requestedPaths()
    {
        juce::StringArray paths;

        for (const auto& request : service->getRequests())
            paths.add (request.getProperty ("path", {}).toString());

        return paths;
    }

    juce::File programFile (const juce::String& name) const { return fixture.getProgramFolder().getChildFile (name); }

    juce::StringArray programFolderNames() const
    {
        juce::StringArray names;

        for (const auto& file : fixture.getProgramFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());

        names.sort (true);
        return names;
    }

    bool headphonesMessageDismissed()
    {
        const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
        // An absent property reads as true, so false means something cleared the dismissal.
        return static_cast<bool> (fixture.store->bank.getProperty (fixture.store->headphonesMessageDismissedKey, true));
    }

    void writeStoredList (const std::string& csv)
    {
        // Enciphers with the same key the client reads with, as the client itself stores a
        // received list.
        ASSERT_TRUE (sonoveil::cipher::writeFile (programFile ("Headphones"), getEncryptionKeyData(), csv.data(), csv.size()));
    }

    // Shared by the suite and created in SetUpTestSuite, which runs before any per-test member
    // below reads it.
    static inline std::unique_ptr<TestService> service;
    ServiceFixture fixture { *service };
    // Declared after fixture, so the loader is built once the fixture's folder member exists.
    AssetsLoader loader { getPresetsFolderPath() };
    RecordingListListener lists;
    RecordingStatusListener listener;
    juce::String origin;
};

//==================================================================================================
TEST_F (SyncTest, TheClientStartsItsTimerOnlyForAFirstUserWithAProfileOrWaitingForThePhotograph)
{
    struct Case
    {
        const char* what;
        std::vector<juce::NamedValueSet> users;
        bool timer;
    };

    // Each case sets the users in order, and only the first user decides. In generic mode only the
    // generic id counts, not the photograph id. The waiting case needs a first-time user with QR
    // status 200, HRTF status 401 and HRTF return code 1.
    const std::vector<Case> cases {
        { "no user", {}, false },
        { "e-mail only", { {} }, false },
        { "ear photograph received", { { { "img_id", "img_1" } } }, true },
        { "generic profile", { { { "isGenericMode", true }, { "id", "generic_v1" } } }, true },
        { "generic mode looks at the generic id only", { { { "isGenericMode", true }, { "img_id", "img_1" } } }, false },
        { "waiting for the photograph",
          { { { "isFirstTimeUser", true }, { "qr_status_code", 200 }, { "hrtf_status_code", 401 }, { "hrtf_return_code", 1 } } },
          true },
        { "only the first user counts", { {}, { { "img_id", "img_1" } } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
            // The bank is emptied in memory without saving, so each case starts with only its own
            // users.
            fixture.store->bank.removeAllChildren (nullptr);
        }

        for (size_t i = 0; i < c.users.size(); ++i)
            fixture.addUser (juce::String (i) + ada, c.users[i]);

        const auto client = makeClient();

        // Whether the timer runs is decided by the constructor, before any tick.
        EXPECT_EQ (client->isTimerRunning(), c.timer);
        EXPECT_EQ (client->noUserStored.load(), c.users.empty());

        if (c.timer)
        {
            // A started timer uses the shortened first-tick period set for the suite.
            EXPECT_EQ (client->getTimerInterval(), 100);
        }
    }

    // Nothing is ever sent for a store without users.
    service->reset();
    {
        const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
        fixture.store->bank.removeAllChildren (nullptr);
    }

    const auto client = makeClient();
    // 400 ms covers several 100 ms first ticks, had any been started.
    runMessageLoopFor (400);
    EXPECT_TRUE (service->getRequests().isEmpty());
    EXPECT_TRUE (client->noUserStored.load());
}

TEST_F (SyncTest, APassChecksTheUserFetchesANewListAndItsLibraryAndTellsBothListeners)
{
    // Ben is added first, but index 1 below selects Ada, so the check must follow the selection
    // rather than the first record.
    fixture.addUser (ben, { { "img_id", "img_ben_1" } });
    fixture.addUser (ada, { { "img_id", "img_ada_1" }, { "hrtf_id", "hrtf_ada_1" } });
    {
        const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
        fixture.store->bank.setProperty (fixture.store->lastSelectedPresetKey, 1, nullptr);
        // Raised so the test can see the pass clear it when a new list arrives.
        fixture.store->bank.setProperty (fixture.store->headphonesMessageDismissedKey, true, nullptr);
    }

    // Only links 0 and 2 are given, so the other indices must come back empty.
    service->setAnswers ("/v1.0/studios/videos", json (R"({"status_code": 200, "studio_video_urls": {"0": "https://v.example/0", "2": "https://v.example/2"}})"));
    answerStatus (json (R"({"status_code": 200, "return_code": 0, "software_update_info": {"status_code": 200,
                            "return_code": 1, "latest_release_version": "9.0"}, "user_hrtf_info": {"status_code": 200, "hrtf_requested": 1}})"));
    offerList ("2024.5", { { "Acme One", origin + "/eq/libAcmeOne.3.so", eqFixtureVersion } });
    service->setAnswers ("/eq/libAcmeOne.3.so", fileAnswer (eqFixture()));

    const auto client = makeClient();
    // No links are known before the first pass, and a negative index also gives an empty link.
    EXPECT_TRUE (client->getVideoURL (0).isEmpty());
    EXPECT_TRUE (client->getVideoURL (-1).isEmpty());

    // The timer's first tick starts the pass.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.libraryCallbacks.load() == 1 && listener.listCallbacks.load() == 1
                                                   && ! client->passRunning.load(); }));

    // One request per step in pass order, and a single library download for the single model.
    EXPECT_EQ (requestedPaths(), (juce::StringArray { "/v1.0/studios/videos", "/status-check/v1.0", "/v1.0/resources",
                                                      "/lists/headphones.csv", "/eq/libAcmeOne.3.so" }));

    // The status check of the selected user, merged into that user's record.
    const auto statusBody = juce::JSON::parse (service->getRequests ("/status-check/v1.0")[0].getProperty ("body", {}).toString());
    EXPECT_EQ (statusBody["user_info"]["user_id"].toString(), ada);
    EXPECT_EQ (statusBody["halvern_update_check"]["params"]["current_img_id"].toString(), "img_ada_1");

    const auto record = fixture.load (ada);
    // The software-update and HRTF parts of the answer are merged into Ada's record only; Ben
    // keeps hrtf_requested 0.
    EXPECT_EQ (record.software_update_status_code, 200);
    EXPECT_EQ (record.hrtf_requested, 1);
    EXPECT_EQ (record.current_version, "1.2.3.67");
    EXPECT_FALSE (record.softwareUpdateShown);
    EXPECT_EQ (record.softwareUpdateShownVersion, "9.0");
    EXPECT_EQ (fixture.load (ben).hrtf_requested, 0);

    // An answered check re-arms the timer with the answered period instead of the first-tick
    // period.
    EXPECT_EQ (client->getTimerInterval(), ApiHelper::Timings().answeredPeriodMs);
    EXPECT_FALSE (client->noUserStored.load());
    EXPECT_TRUE (client->listenerNotified.load());
    EXPECT_FALSE (client->statusRequested.load());

    // The list: applied, handed to the renderer on the pass thread, stored enciphered as received.
    const auto resourcesBody = juce::JSON::parse (service->getRequests ("/v1.0/resources")[0].getProperty ("body", {}).toString());
    EXPECT_EQ (resourcesBody["user_info"]["user_id"].toString(), ada);
    EXPECT_EQ (client->getHeadphoneResource().ver, "2024.5");
    ASSERT_EQ (lists.count(), 1u);
    EXPECT_EQ (lists.lists[0].models.size(), 1u);
    // A downloaded list reaches the renderer off the message thread.
    EXPECT_FALSE (lists.onMessageThread[0]);
    // A new list clears the dismissal so its message shows again.
    EXPECT_FALSE (headphonesMessageDismissed());

    const auto stored = sonoveil::cipher::readFile (programFile ("Headphones"), getEncryptionKeyData());
    ASSERT_TRUE (stored.has_value());
    // The stored plaintext equals the served CSV byte for byte.
    EXPECT_EQ (stored->toString().toStdString(), makeList ("2024.5", { { "Acme One", origin + "/eq/libAcmeOne.3.so", eqFixtureVersion } }));

    // The library: in the program folder, owner-only, and loadable.
    struct stat info {};
    ASSERT_EQ (stat (programFile ("libAcmeOne.so").getFullPathName().toRawUTF8(), &info), 0);
    // Masking with 077 leaves the group and other permission bits; all must be zero.
    EXPECT_EQ (info.st_mode & 077, 0u);
    EXPECT_EQ (loader.getHeadphoneLibraryVersion ("libAcmeOne.so"), eqFixtureVersion);
    // The saved library drops the version part of the served name: libAcmeOne.3.so becomes
    // libAcmeOne.so.
    EXPECT_EQ (programFolderNames(), (juce::StringArray { "Headphones", "libAcmeOne.so", "Presets" }));

    // All three listener calls on the pass thread with the message thread held.
    EXPECT_EQ (listener.statusChecks.load(), 1);
    // No calls on the message thread and none without the lock means every call came from another
    // thread holding the message-manager lock.
    EXPECT_EQ (listener.onMessageThread.load(), 0);
    EXPECT_EQ (listener.withoutLock.load(), 0);

    EXPECT_EQ (client->getVideoURL (0), "https://v.example/0");
    EXPECT_TRUE (client->getVideoURL (1).isEmpty());
    EXPECT_EQ (client->getVideoURL (2), "https://v.example/2");
    EXPECT_TRUE (client->getVideoURL (3).isEmpty());

    // A second pass: links known, list current and complete, so only the check and the version.
    service->reset();
    answerStatus (json (R"({"status_code": 200})"));
    offerList ("2024.5", { { "Acme One", origin + "/eq/libAcmeOne.3.so", eqFixtureVersion } });
    runPass (*client);

    // The links are already known, and the offered version matches a list whose library is
    // present, so only the check and the version query are sent.
    EXPECT_EQ (requestedPaths(), (juce::StringArray { "/status-check/v1.0", "/v1.0/resources" }));
    EXPECT_EQ (listener.statusChecks.load(), 2);
    EXPECT_EQ (lists.count(), 1u);
}

TEST_F (SyncTest, TheTimerIsReArmedAfterEachCheckAndStopsWithoutUsers)
{
    fixture.addUser (ada, { { "img_id", "img_ada_1" } });
    const auto client = makeClient();
    // The timer is stopped so that only runPass starts passes; each pass re-arms it, as the loop
    // checks.
    client->stopTimer();

    struct Case
    {
        const char* what;
        juce::String answer;
        int period;
    };

    // An HTTP 503 or a body that is not JSON counts as no answer. Any JSON answer, even one
    // carrying error codes, counts as answered and gets the answered period.
    const std::vector<Case> cases {
        { "no answer", R"({"status": 503, "text": "busy"})", ApiHelper::Timings().unansweredPeriodMs },
        { "not JSON", R"({"text": "<html>"})", ApiHelper::Timings().unansweredPeriodMs },
        { "an answer", json (R"({"status_code": 200, "return_code": 0})"), ApiHelper::Timings().answeredPeriodMs },
        { "an answer with an error", json (R"({"status_code": 500, "return_code": 9})"), ApiHelper::Timings().answeredPeriodMs },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto checksBefore = listener.statusChecks.load();
        answerStatus (c.answer);
        runPass (*client);

        EXPECT_TRUE (client->isTimerRunning());
        EXPECT_EQ (client->getTimerInterval(), c.period);
        // The listener is told of every check, whether answered or not.
        EXPECT_EQ (listener.statusChecks.load(), checksBefore + 1);
        EXPECT_FALSE (client->noUserStored.load());
    }

    // Unanswered, the record was left alone; answered, the forced-download check ran.
    EXPECT_EQ (fixture.load (ada).current_version, "1.2.3.67");

    // Without users the timer stops, and noUserStored is not raised again.
    {
        const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
        fixture.store->bank.removeAllChildren (nullptr);
    }

    service->reset();
    runPass (*client);
    EXPECT_FALSE (client->isTimerRunning());
    EXPECT_FALSE (client->noUserStored.load());
    // With no users the pass sends no status check and stops the timer.
    EXPECT_TRUE (service->getRequests ("/status-check/v1.0").isEmpty());
}

TEST_F (SyncTest, LibrariesComeOnlyOverHttpsFromTheServiceHostUnderACheckedName)
{
    fixture.addUser (ada, { { "img_id", "img_ada_1" } });

    const auto port = juce::String (service->getPort());
    // The asset base is the assets file name without its last extension; a library named after it
    // must be refused.
    const auto assetBase = getAssetsFileName().upToLastOccurrenceOf (".", false, false);

    // Only the first entry qualifies. The others are refused: another host name, the service's
    // address placed before @ as a user part, plain http, a name built from the assets file, and
    // relative addresses that would climb out of the folder.
    offerList ("2024.6", {
        { "Good", origin + "/eq/libGood.3.so", eqFixtureVersion },
        { "Other host", "https://localhost:" + port + "/eq/libOther.3.so", eqFixtureVersion },
        { "User part", "https://127.0.0.1:" + port + "@localhost:" + port + "/eq/libTrick.3.so", eqFixtureVersion },
        { "Plain", service->getPlainOrigin() + "/eq/libPlain.3.so", eqFixtureVersion },
        { "Asset library", origin + "/eq/" + assetBase + ".3.so", eqFixtureVersion },
        { "Relative", "../x", eqFixtureVersion },
        { "Relative library", "../x.so", eqFixtureVersion },
    });

    // Answers are scripted for the refused addresses too, so a refusal shows as a missing request
    // rather than as a failed download.
    for (const auto& path : { "/eq/libGood.3.so", "/eq/libOther.3.so", "/eq/libTrick.3.so", "/eq/libPlain.3.so" })
        service->setAnswers (path, fileAnswer (eqFixture()));

    service->setAnswers ("/eq/" + assetBase + ".3.so", fileAnswer (eqFixture()));

    const auto client = makeClient();
    client->stopTimer();
    runPass (*client);

    juce::StringArray libraryRequests;

    for (const auto& request : service->getRequests())
        if (request.getProperty ("path", {}).toString().startsWith ("/eq/"))
            libraryRequests.add (request.getProperty ("scheme", {}).toString() + " " + request.getProperty ("path", {}).toString());

    // The plain address is fetched as https from the same host, which the plain port cannot answer.
    EXPECT_EQ (libraryRequests, (juce::StringArray { "https /eq/libGood.3.so" }));
    EXPECT_EQ (programFolderNames(), (juce::StringArray { "Headphones", "libGood.so", "Presets" }));
    // The relative names would have landed in the program folder's parent.
    EXPECT_FALSE (fixture.getProgramFolder().getParentDirectory().getChildFile ("x.so").exists());
    EXPECT_FALSE (fixture.getProgramFolder().getParentDirectory().getChildFile ("x").exists());
    // The single good library gives exactly one library callback for the pass.
    EXPECT_EQ (listener.libraryCallbacks.load(), 1);
}

TEST_F (SyncTest, ShutDownEndsTheDownloadInFlightAndACheckStopsTheLibraryLoopAtTheNextLibrary)
{
    struct Case
    {
        const char* what;
        bool destroy;
    };

    for (const auto& c : { Case { "the client is destroyed", true }, Case { "a status check is asked for", false } })
    {
        SCOPED_TRACE (c.what);
        service->reset();

        {
            const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
            fixture.store->bank.removeAllChildren (nullptr);
        }

        fixture.addUser (ada, { { "img_id", "img_ada_1" } });

        for (const auto& name : { "libSlowA.so", "libSlowB.so", "libSlowC.so" })
            programFile (name).deleteFile();

        // Each case offers a different list version, because the stored list from the first case
        // stays in the folder.
        const auto version = std::string (c.destroy ? "slow-1" : "slow-2");
        offerList (version, { { "A", origin + "/eq/libSlowA.3.so", 3 }, { "B", origin + "/eq/libSlowB.3.so", 3 },
                              { "C", origin + "/eq/libSlowC.3.so", 3 } });

        // Each download is held for 0.8 s, so the waits below catch the first one while it is
        // still in flight.
        for (const auto& path : { "/eq/libSlowA.3.so", "/eq/libSlowB.3.so", "/eq/libSlowC.3.so" })
            service->setAnswers (path, fileAnswer (eqFixture(), R"("delay": 0.8)"));

        auto client = makeClient();
        client->stopTimer();
        const auto libraryCallbacks = listener.libraryCallbacks.load();
        const auto listCallbacks = listener.listCallbacks.load();

        client->timerCallback();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! service->getRequests ("/eq/libSlowA.3.so").isEmpty(); }));

        if (c.destroy)
        {
            // The download in flight ends with the client; nothing of it is kept.
            const auto start = juce::Time::getMillisecondCounter();
            // Destruction must abort the held download instead of sitting out its 0.8 s; the bound
            // is 500 ms.
            client.reset();
            EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u) << "closing waited out the download";
        }
        else
        {
            // A request raised during library A's download lets A finish and be kept, then stops
            // the loop before B.
            client->statusRequested.exchange (true);
            ASSERT_TRUE (runMessageLoopUntil ([&] { return ! client->passRunning.load(); }));

            // The list itself is finished: stored and reported.
            EXPECT_EQ (listener.listCallbacks.load(), listCallbacks + 1);
        }

        // The extra 300 ms gives any later library request time to show up.
        runMessageLoopFor (300);
        EXPECT_EQ (service->getRequests ("/eq/libSlowA.3.so").size(), 1);
        EXPECT_TRUE (service->getRequests ("/eq/libSlowB.3.so").isEmpty());
        EXPECT_EQ (programFile ("libSlowA.so").existsAsFile(), ! c.destroy);
        // Neither case gives a library callback, even when A was kept.
        EXPECT_EQ (listener.libraryCallbacks.load(), libraryCallbacks);
        // The list was stored before the library loop started, in both cases.
        EXPECT_TRUE (programFile ("Headphones").existsAsFile());
    }
}

TEST_F (SyncTest, DestroyingTheClientEndsEveryStepTheServiceHoldsAtOnce)
{
    // A server that accepts and never answers, at each step of a pass in turn.
    struct Case
    {
        const char* what;
        const char* heldPath;
    };

    const Case cases[] { { "video links", "/v1.0/studios/videos" },
                         { "status check", "/status-check/v1.0" },
                         { "headphone list version", "/v1.0/resources" },
                         { "headphone list download", "/lists/headphones.csv" },
                         { "EQ library download", "/eq/libHeld.3.so" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        // Each case starts from a fresh record for Ada, and the deleted list and library force
        // every step to run again.
        fixture.store->removeUser (ada);
        fixture.addUser (ada, { { "img_id", "img_ada_1" } });
        programFile ("libHeld.so").deleteFile();
        programFile ("Headphones").deleteFile();

        answerStatus (json (R"({"status_code": 200})"));
        // &c - cases is the case index, so the versions run from held-0 to held-4.
        offerList ("held-" + std::to_string (&c - cases), { { "Held", origin + "/eq/libHeld.3.so", 3 } });
        service->setAnswers ("/eq/libHeld.3.so", fileAnswer (eqFixture()));
        // The held path's answer is replaced with a 30 s delay, overriding any answer scripted for
        // it above.
        service->setAnswers (c.heldPath, R"({"delay": 30, "json": {"status_code": 200}})");

        auto client = makeClient();
        client->stopTimer();
        client->timerCallback();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! service->getRequests (c.heldPath).isEmpty(); }));

        // Only the library's own download tells the interface that it is downloading.
        EXPECT_EQ (client->isDownloadingLibrary ("libHeld.so"), juce::String (c.heldPath) == "/eq/libHeld.3.so");
        // An empty name is never reported as downloading.
        EXPECT_FALSE (client->isDownloadingLibrary ({}));

        const auto start = juce::Time::getMillisecondCounter();
        client.reset();
        // The 2 s bound sits far below the 30 s hold.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "closing the plug-in waited on the service";

        // The pass ended there: no later step, nothing of the held answer kept.
        runMessageLoopFor (100);
        // The last request received is the held one, so no later step started.
        EXPECT_EQ (service->getRequests().getLast().getProperty ("path", {}).toString(), c.heldPath);
        EXPECT_FALSE (programFile ("libHeld.so").exists());
        EXPECT_EQ (listener.libraryCallbacks.load(), 0);
    }
}

TEST_F (SyncTest, ACheckAskedForAnotherUserDoesNotWaitBehindTheRunningPass)
{
    // The check of Ada never gets an answer, whether the pass runs on its own or serves the
    // editor's request; then the editor switches to Ben.
    fixture.addUser (ada, { { "img_id", "img_ada_1" } });
    fixture.addUser (ben, { { "img_id", "img_ben_1" } });

    // Selects a user by setting the last-selected index under the store's lock.
    const auto select = [this] (int index)
    {
        const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
        fixture.store->bank.setProperty (fixture.store->lastSelectedPresetKey, index, nullptr);
    };

    for (const bool adaAskedFor : { false, true })
    {
        SCOPED_TRACE (adaAskedFor ? "the pass serves a request for Ada" : "the pass runs on its own");
        service->reset();
        select (0);
        // Ada's check is held for 30 s in both cases.
        answerStatus (json (R"({"status_code": 200})", R"("delay": 30)"));
        const auto checksBefore = listener.statusChecks.load();

        auto client = makeClient();
        client->stopTimer();
        client->statusRequested = adaAskedFor;
        client->timerCallback();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return service->getRequests ("/status-check/v1.0").size() == 1; }));

        // Switches to Ben and scripts the answer his check will get.
        select (1);
        answerStatus (json (R"({"status_code": 200, "user_hrtf_info": {"status_code": 200, "hrtf_requested": 1}})"));
        client->statusRequested = true;
        // This tick arrives during the running pass; the pass must drop Ada's held check within 2
        // s.
        client->timerCallback();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! client->passRunning.load(); }, 2000)) << "the held check went on";
        EXPECT_TRUE (client->statusRequested.load()) << "the request is still to be served";
        // Ada's dropped check reaches no listener, and the request stays raised for Ben.
        EXPECT_EQ (listener.statusChecks.load(), checksBefore);

        // The next tick checks Ben at once, and only Ben's check reaches the editor.
        client->timerCallback();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.statusChecks.load() == checksBefore + 1 && ! client->passRunning.load(); }));
        const auto checks = service->getRequests ("/status-check/v1.0");
        ASSERT_EQ (checks.size(), 2);
        EXPECT_EQ (juce::JSON::parse (checks[1].getProperty ("body", {}).toString())["user_info"]["user_id"].toString(), ben);
        EXPECT_FALSE (client->statusRequested.load());
        EXPECT_EQ (fixture.load (ben).hrtf_requested, 1);
    }
}

TEST_F (SyncTest, ACheckSomeoneWaitsForDoesNotWaitBehindTheVideoLinks)
{
    // The editor's waiting layer is up until this check is answered: the silent video-links
    // request must not hold it.
    fixture.addUser (ada, { { "img_id", "img_ada_1" } });
    // These settings replace the fixture's for the whole test, so the held video request is not
    // ended early by the client's side.
    const ScopedServiceSettings patient (service->makeClientSettings (60000));
    service->setAnswers ("/v1.0/studios/videos", R"({"delay": 30, "json": {"status_code": 200}})");
    answerStatus (json (R"({"status_code": 200})"));

    auto client = makeClient();
    client->stopTimer();
    // A raised request marks a check that someone waits for.
    client->statusRequested = true;
    client->timerCallback();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.statusChecks.load() == 1; }, 2000))
        << "the check waited for the held video links (30 s)";
    EXPECT_FALSE (client->statusRequested.load());
    // The video request is still sent, after the check.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return service->getRequests ("/v1.0/studios/videos").size() == 1; }))
        << "the links are still fetched";
}

TEST_F (SyncTest, ATickDuringAPassStartsNothing)
{
    fixture.addUser (ada, { { "img_id", "img_ada_1" } });
    answerStatus (json (R"({"status_code": 200})", R"("delay": 0.5)"));

    auto client = makeClient();
    client->stopTimer();
    // Two back-to-back ticks, then a third while the check is held, must give exactly one pass.
    client->timerCallback();
    client->timerCallback();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! service->getRequests ("/status-check/v1.0").isEmpty(); }));
    client->timerCallback();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! client->passRunning.load(); }));

    EXPECT_EQ (service->getRequests ("/status-check/v1.0").size(), 1);
    EXPECT_EQ (service->getRequests ("/v1.0/resources").size(), 1);
}

TEST_F (SyncTest, AUserRemovedWhileTheirStatusCheckRunsStaysRemoved)
{
    fixture.addUser (ada, { { "img_id", "img_ada_1" } });
    // A 0.5 s delay leaves time to remove the user while the check is in flight; the late answer
    // carries fields that would be merged into the record.
    answerStatus (json (R"({"status_code": 200, "exec_id": "late", "user_hrtf_info": {"status_code": 200, "hrtf_requested": 1}})",
                        R"("delay": 0.5)"));

    auto client = makeClient();
    client->stopTimer();
    client->timerCallback();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! service->getRequests ("/status-check/v1.0").isEmpty(); }));

    ASSERT_TRUE (fixture.store->removeUser (ada));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! client->passRunning.load(); }));

    EXPECT_TRUE (fixture.store->getUserNames().empty()) << "the late answer brought the user back";
}

TEST_F (SyncTest, TheStoredListIsReadAtConstructionAndItsLibrariesLoaded)
{
    const auto list = makeList ("v7", { { "Stored", origin + "/eq/libStored.3.so", eqFixtureVersion } });

    {
        SCOPED_TRACE ("no stored list");
        const auto client = makeClient();
        EXPECT_EQ (lists.count(), 0u);
    }

    {
        SCOPED_TRACE ("a list that fails the padding check");
        // An all-zero file fails the decipher check, yet the client still reports a list, with no
        // models.
        const char bytes[13] = {};
        programFile ("Headphones").replaceWithData (bytes, sizeof (bytes));
        const auto client = makeClient();
        ASSERT_EQ (lists.count(), 1u);
        EXPECT_TRUE (lists.lists.back().models.empty());
    }

    {
        SCOPED_TRACE ("a stored list");
        writeStoredList (list);
        // The library is put in place so that reading the stored list also loads it.
        ASSERT_TRUE (eqFixture().copyFileTo (programFile ("libStored.so")));

        const auto client = makeClient();
        ASSERT_EQ (lists.count(), 2u);
        EXPECT_EQ (lists.lists.back().ver, "v7");
        // The stored list is delivered on the message thread during construction.
        EXPECT_TRUE (lists.onMessageThread.back());
        EXPECT_EQ (client->getHeadphoneResource().models.size(), 1u);

        // The returned guard keeps the library list locked while the found entry is used.
        const auto guard = loader.lockHeadphoneLibraries();
        const auto* library = loader.findHeadphoneLibrary ("libStored.so");
        ASSERT_NE (library, nullptr);
        EXPECT_TRUE (library->isComplete());
    }
}

TEST_F (SyncTest, AListOfTheHeldVersionIsFetchedAgainOnlyWhileALibraryIsMissing)
{
    fixture.addUser (ada, { { "img_id", "img_ada_1" } });
    // The stored and offered lists are both v7, but libStored.so is missing from the folder.
    writeStoredList (makeList ("v7", { { "Stored", origin + "/eq/libStored.3.so", eqFixtureVersion } }));
    offerList ("v7", { { "Stored", origin + "/eq/libStored.3.so", eqFixtureVersion } });
    service->setAnswers ("/eq/libStored.3.so", fileAnswer (eqFixture()));

    const auto client = makeClient();
    client->stopTimer();

    for (const bool sandboxed : { true, false })
    {
        SCOPED_TRACE (sandboxed ? "sandboxed host" : "plain host");
        // The list is fetched again either way. A sandboxed host gets no library download and no
        // callback, while a plain host gets both.
        client->hostIsSandboxed = sandboxed;
        {
            const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
            // Raised again each round so the test can see each refetch clear it.
            fixture.store->bank.setProperty (fixture.store->headphonesMessageDismissedKey, true, nullptr);
        }

        service->reset();
        offerList ("v7", { { "Stored", origin + "/eq/libStored.3.so", eqFixtureVersion } });
        service->setAnswers ("/eq/libStored.3.so", fileAnswer (eqFixture()));
        const auto libraryCallbacks = listener.libraryCallbacks.load();
        runPass (*client);

        // The library is missing: the list comes again and its message is shown again.
        EXPECT_EQ (service->getRequests ("/lists/headphones.csv").size(), 1);
        EXPECT_FALSE (headphonesMessageDismissed());
        EXPECT_EQ (service->getRequests ("/eq/libStored.3.so").size(), sandboxed ? 0 : 1);
        EXPECT_EQ (listener.libraryCallbacks.load(), libraryCallbacks + (sandboxed ? 0 : 1));
        EXPECT_EQ (programFile ("libStored.so").existsAsFile(), ! sandboxed);
    }

    // Complete now: nothing is fetched.
    service->reset();
    offerList ("v7", { { "Stored", origin + "/eq/libStored.3.so", eqFixtureVersion } });
    // The v7 list and its library are now both present, so the list is not requested.
    runPass (*client);
    EXPECT_TRUE (service->getRequests ("/lists/headphones.csv").isEmpty());

    // A library reporting another version than the list names is fetched again.
    service->reset();
    // The list now claims version eqFixtureVersion + 1, but the library reports eqFixtureVersion,
    // so the library is stale and is fetched again.
    offerList ("v8", { { "Stored", origin + "/eq/libStored.3.so", eqFixtureVersion + 1 } });
    service->setAnswers ("/eq/libStored.3.so", fileAnswer (eqFixture()));
    runPass (*client);
    EXPECT_EQ (service->getRequests ("/eq/libStored.3.so").size(), 1);
}

TEST_F (SyncTest, ADroppedListFileIsAppliedButNeitherStoredNorFollowed)
{
    const auto client = makeClient();
    // The dropped list sits in the data folder, outside the program folder.
    const auto file = fixture.folder.getDataFolder().getChildFile ("dropped.csv");
    ASSERT_TRUE (file.replaceWithText (makeList ("drop-1", { { "Dropped", origin + "/eq/libDropped.3.so", 3 } })));
    {
        const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
        fixture.store->bank.setProperty (fixture.store->headphonesMessageDismissedKey, true, nullptr);
    }

    // Applied at once on the calling thread, as the checks below show.
    client->updateHeadphoneResourcesFromFile (file.getFullPathName());

    ASSERT_EQ (lists.count(), 1u);
    EXPECT_EQ (lists.lists[0].ver, "drop-1");
    EXPECT_TRUE (lists.onMessageThread[0]);
    EXPECT_EQ (client->getHeadphoneResource().ver, "drop-1");
    EXPECT_EQ (listener.listCallbacks.load(), 1);
    EXPECT_EQ (listener.onMessageThread.load(), 1);
    EXPECT_FALSE (headphonesMessageDismissed());
    // A dropped list is not stored as the Headphones file.
    EXPECT_FALSE (programFile ("Headphones").exists());

    runMessageLoopFor (200);
    // No pass follows the dropped list, so the service receives nothing.
    EXPECT_TRUE (service->getRequests().isEmpty());
}
}
