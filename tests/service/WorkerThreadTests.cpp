/*
 * Drives each onboarding worker against the shared local test service and checks what it sends,
 * what it delivers on the message thread, and what it leaves in the user store and the program
 * folder. Owner copies a screen's teardown: it raises the worker's cancelled flag and clears its
 * store pointer before the worker is destroyed. runToCallback starts a worker and pumps the
 * message loop until a test's delivered flag turns true. Tests script the service per path with
 * setAnswers, where a list is consumed one answer per request and the last one repeats.
 * PullClientTest seeds a generic-mode user whose ids every failed pull must leave untouched.
 */
#include "SyncTestSupport.h"
#include "TestServiceSuite.h"

#include "identity/EncipheredFile.h"
#include "identity/SabrelAPI.h"
#include "engine/SofaBuffer.h"
#include "service/Workers/ServiceThreads.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace sonoveil::test;
using corvex::UserData;

/** One delivered result of a worker with four values. */
struct Response
{
    juce::String execId;
    int status = 0;
    int returnCode = 0;
    juce::String message;
};

/** Stands in for an onboarding screen: owns one worker, installs its callback and follows the
    owner protocol in its destructor. */
template <typename Worker>
struct Owner
{
    Owner() = default;

    // Runs before the member worker is destroyed, so the flag is up and the store pointer is gone
    // before the worker's own destructor starts. The flag is raised first, then the pointer is
    // cleared.
    ~Owner()
    {
        worker.cancelled.exchange (true);

        // Only for worker types with a store member; without `if constexpr` the destructor would
        // not compile for the two excluded kinds, which have no `store`.
        if constexpr (hasStore)
            worker.store.exchange (nullptr);
    }

    // True for every worker type except the login and software-check threads; neither is given a
    // store anywhere in this file.
    static constexpr bool hasStore = ! std::is_same_v<Worker, corvex::UserLoginThread>
                                  && ! std::is_same_v<Worker, corvex::SoftwareCheckThread>;

    // Held by value, so destroying the Owner destroys the worker right after the destructor body
    // has run.
    Worker worker;
};

class WorkerThreadTest : public TestServiceSuite
{
protected:
    // gtest builds a fresh test object, and with it a fresh fixture, for each test; the service is
    // shared. The origin is read after the suite's SetUp has asserted the service runs and has
    // cleared its requests.
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        origin = service->getOrigin();
    }

    /** Starts the worker as a screen does and runs the message loop until its callback has run.
        The limit only ends a hang: on a busy machine a download and its profile check take as
        long as the machine makes them. */
    template <typename Worker>
    static bool runToCallback (Worker& worker, const bool& delivered)
    {
        // Starts the worker, then runs the message loop on the calling thread so that results
        // posted to the message thread can reach the callback.
        corvex::startWorker (worker);
        // `delivered` is taken by reference, so the predicate sees the callback's write. The call
        // returns false only when 120000 ms pass without it.
        return runMessageLoopUntil ([&] { return delivered; }, 120000);
    }

    static juce::var body (const juce::var& request)
    {
        // A request without a body gives an empty string, which parses to a void var; member
        // lookups on that also give void.
        return juce::JSON::parse (request.getProperty ("body", {}).toString());
    }

    // Profiles are stored directly in the program folder, with their id as the file name.
    juce::File profileFile (const juce::String& id) const { return fixture.getProgramFolder().getChildFile (id); }

    static bool decipheredFileEquals (const juce::File& file, const juce::File& original)
    {
        juce::MemoryBlock expected;
        original.loadFileAsData (expected);
        // Gives an empty optional when the file is missing or does not decipher with the device
        // key, and the comparison then fails.
        const auto plain = sonoveil::cipher::readFile (file, getEncryptionKeyData());
        return plain.has_value() && *plain == expected;
    }

    // Built on the shared service; as a member it is created anew with each test object.
    ServiceFixture fixture { *service };
    juce::String origin;
};

//==================================================================================================
TEST_F (WorkerThreadTest, RequestsCarryTheMembersOfTheirKind)
{
    // Gives the user stored ids, so workers that copy the record into their request have values to
    // send.
    fixture.addUser (ada, { { "img_id", "img_ada_1" }, { "hrtf_id", "h1" }, { "halvern_id", "x1" } });

    // Each case pairs a path with a runner that builds its worker on the stack and waits for it.
    // It also holds the top-level body members expected, in order, and the expected "otp" value.
    struct Case
    {
        const char* path;
        std::function<void (bool& delivered)> run;
        juce::StringArray members;
        juce::String otp;
    };

    const std::vector<Case> cases {
        { "/credential-generator/v1.0",
          [&] (bool& delivered) {
              corvex::CredentialGeneratorThread worker;
              worker.email = ada;
              worker.callback = [&] (auto&&...) { delivered = true; };
              runToCallback (worker, delivered);
          },
          { "client_key", "product_info", "user_info", "device_info", "cred_info" }, {} },
        { "/user-login/v1.0",
          [&] (bool& delivered) {
              corvex::UserLoginThread worker;
              worker.email = ada;
              worker.pin = "X4Y7Z1";
              worker.callback = [&] (auto&&...) { delivered = true; };
              runToCallback (worker, delivered);
          },
          { "client_key", "product_info", "user_info" }, "X4Y7Z1" },
        { "/status-check/v1.0",
          [&] (bool& delivered) {
              corvex::StatusCheckThread worker;
              worker.email = ada;
              worker.store = fixture.store.get();
              worker.callback = [&] (auto&&...) { delivered = true; };
              runToCallback (worker, delivered);
          },
          { "client_key", "product_info", "user_info", "device_info", "user_hrtf_info_fetch",
            "software_update_check", "halvern_update_check" }, {} },
        { "/qr-code-generator/v1.0",
          [&] (bool& delivered) {
              corvex::QrCodeGeneratorThread worker;
              worker.email = ada;
              worker.callback = [&] (auto&&...) { delivered = true; };
              runToCallback (worker, delivered);
          },
          { "client_key", "product_info", "user_info" }, {} },
        { "/pull-client/v1.1",
          [&] (bool& delivered) {
              corvex::PullClientThread worker;
              worker.email = ada;
              worker.generic = true;
              worker.callback = [&] (auto&&...) { delivered = true; };
              runToCallback (worker, delivered);
          },
          { "client_key", "product_info", "user_info", "device_info", "update_info", "send_generic_hrtf" }, {} },
        { "/status-check/v1.0",
          [&] (bool& delivered) {
              // Posts to the same path as the status check but without a user. Its body has no
              // "user_info", so the otp lookup gives void, whose text matches the empty expected
              // value.
              corvex::SoftwareCheckThread worker;
              worker.callback = [&] (auto&&...) { delivered = true; };
              runToCallback (worker, delivered);
          },
          { "client_key", "product_info", "device_info", "software_update_check" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Clears the record, so the two cases that share the status-check path each see only their
        // own request.
        service->reset();
        // A single answer object keeps answering every request to the path.
        service->setAnswers (c.path, json (R"({"status_code": 200, "exec_id": "e1"})"));

        bool delivered = false;
        c.run (delivered);
        EXPECT_TRUE (delivered);

        // One request per run: a 200 answer is not retried.
        const auto requests = service->getRequests (c.path);
        ASSERT_EQ (requests.size(), 1);
        EXPECT_EQ (requests[0].getProperty ("method", {}).toString(), "POST");
        // Compares names and their order, so an extra, missing or reordered member fails the case.
        EXPECT_EQ (memberNames (body (requests[0])), c.members);
        // For workers that send no "otp", the lookup yields void, whose text is empty and equals
        // the default-constructed expected string.
        EXPECT_EQ (body (requests[0])["user_info"]["otp"].toString(), c.otp);
    }
}

TEST_F (WorkerThreadTest, WithoutAnAnswerCodesAreMinusOneAndTheStoreStaysAsItWas)
{
    // The service drops the connection without answering this path.
    service->setAnswers ("/credential-generator/v1.0", R"({"drop": true})");
    Owner<corvex::CredentialGeneratorThread> owner;
    owner.worker.email = ada;
    owner.worker.store = fixture.store.get();

    // Stays empty until the callback runs; the dereferences below rely on the ASSERT before them
    // having seen a delivery.
    std::optional<Response> response;
    bool delivered = false;
    owner.worker.callback = [&] (const juce::String& execId, int status, int returnCode, const juce::String& message)
    {
        response = Response { execId, status, returnCode, message };
        delivered = true;
    };

    ASSERT_TRUE (runToCallback (owner.worker, delivered));
    // With no answer at all, both codes come back as -1 and both texts empty.
    EXPECT_EQ (response->status, -1);
    EXPECT_EQ (response->returnCode, -1);
    EXPECT_TRUE (response->execId.isEmpty() && response->message.isEmpty());
    // No answer means no user record is written.
    EXPECT_TRUE (fixture.store->getUserNames().empty());

    // An answer of another status reaches the owner but makes no record either; so does a
    // server's error page, as the server error it is.
    service->setAnswers ("/credential-generator/v1.0",
                         json (R"({"status_code": 401, "return_code": 2, "exec_id": "e9", "message": "no"})"));
    // The same Owner runs again. `delivered` is cleared so that the wait needs a fresh callback.
    delivered = false;
    ASSERT_TRUE (runToCallback (owner.worker, delivered));
    EXPECT_EQ (response->status, 401);
    EXPECT_EQ (response->execId, "e9");
    EXPECT_TRUE (fixture.store->getUserNames().empty());

    // A raw HTTP 503 with a non-JSON page instead of a status_code member. The worker still
    // reports 503 and finds no exec_id.
    service->setAnswers ("/credential-generator/v1.0", R"({"status": 503, "text": "<html>down for maintenance</html>"})");
    delivered = false;
    ASSERT_TRUE (runToCallback (owner.worker, delivered));
    EXPECT_EQ (response->status, 503);
    EXPECT_TRUE (response->execId.isEmpty());
    EXPECT_TRUE (fixture.store->getUserNames().empty());
}

// A result reaches the message thread while the worker's run is still returning, which on a busy
// machine takes a while: the next request's start must still run it again, as a screen's does.
TEST_F (WorkerThreadTest, AWorkerStillLeavingItsLastRunRunsAgain)
{
    // A bare thread whose run posts its result and then lingers 300 ms, so the second start lands
    // while the first run has not yet returned.
    struct Lingering : juce::Thread
    {
        Lingering() : juce::Thread ("SonoveilLingeringWorker") {}
        // Waits without a limit for run to end, so the posted lambda's `this` and the counters
        // outlive the thread.
        ~Lingering() override { stopThread (-1); }

        void run() override
        {
            // Atomic because run increments it on the worker thread while the test reads it on the
            // message thread.
            ++runs;
            juce::MessageManager::callAsync ([this] { delivered = true; });
            // What a loaded machine does between the post and the return, made certain: the
            // message thread takes the result and starts the next run before this one has ended.
            juce::Thread::sleep (300);
        }

        std::atomic<int> runs { 0 };
        // Written only by the posted lambda and read only by the loop's predicate, both on the
        // message thread.
        bool delivered = false;
    };

    Lingering worker;
    ASSERT_TRUE (runToCallback (worker, worker.delivered));
    // Cleared before the restart, which begins within the first run's 300 ms sleep.
    worker.delivered = false;
    EXPECT_TRUE (runToCallback (worker, worker.delivered));
    // Two means that the start made during the first run's sleep still ran the worker again.
    EXPECT_EQ (worker.runs.load(), 2);
}

//==================================================================================================
/** The road of one sign-in without an interface: each step's worker started as its screen
    would, each result taken on the message thread. */
class RoadOfOneRequest : public WorkerThreadTest
{
protected:
    // Installs a callback that checks it is on the message thread, forwards every value to the
    // test's check, then marks delivery. The check is copied into the callback.
    template <typename Worker, typename Callback>
    bool step (Owner<Worker>& owner, Callback callback)
    {
        bool delivered = false;
        // `delivered` is a local captured by reference; step does not return until it is set or
        // the wait times out.
        owner.worker.callback = [&delivered, callback] (auto&&... values)
        {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            // The check runs before `delivered` is set, so its expectations are recorded before
            // the wait ends.
            callback (values...);
            delivered = true;
        };

        return runToCallback (owner.worker, delivered);
    }

    /** E-mail, PIN, first status check: the record of a new user. */
    void signIn (bool personal)
    {
        // Both sign-in steps answer 200, and every later request to these paths gets the same
        // answer.
        service->setAnswers ("/credential-generator/v1.0", json (R"({"status_code": 200, "return_code": 0})"));
        service->setAnswers ("/user-login/v1.0", json (R"({"status_code": 200, "return_code": 0})"));

        Owner<corvex::CredentialGeneratorThread> email;
        email.worker.email = ada;
        email.worker.personal = personal;
        email.worker.store = fixture.store.get();
        // The e-mail step writes the new user's record, which is read back next.
        ASSERT_TRUE (step (email, [] (const juce::String&, int status, int, const juce::String&) { EXPECT_EQ (status, 200); }));

        auto record = fixture.load (ada);
        EXPECT_TRUE (record.isFirstTimeUser);
        // A personal sign-in stores the user outside generic mode; a non-personal one stores the
        // user in it.
        EXPECT_EQ (record.isGenericMode, ! personal);

        Owner<corvex::UserLoginThread> pin;
        pin.worker.email = ada;
        pin.worker.pin = "X4Y7Z1";
        // The login worker has no store and is checked only for a 200 status.
        ASSERT_TRUE (step (pin, [] (const juce::String&, int status, int, const juce::String&) { EXPECT_EQ (status, 200); }));
    }

    /** The profile the recall will find: the user's path names it, and the SOFA store reads it
        deciphered with the device key. */
    void checkStoredProfile (const juce::String& id)
    {
        const auto file = profileFile (id);
        // The store's path for the profile must be the full name of the file named after its id.
        EXPECT_EQ (fixture.store->getHrtfPath (0), file.getFullPathName());
        EXPECT_TRUE (decipheredFileEquals (file, getSofaFixture()));

        SofaBuffer hrtfs (2);
        // The profile must also load through SofaBuffer with the same key, as the recall does.
        EXPECT_TRUE (hrtfs.loadEncipheredSofaFile (juce::File (fixture.store->getHrtfPath (0)), getEncryptionKeyData()));
    }
};

TEST_F (RoadOfOneRequest, PersonalisedProfileFromEMailToStoredFile)
{
    signIn (true);

    // Status check: waiting for the ear photograph.
    const auto waiting = json (R"({"status_code": 200, "return_code": 0, "user_hrtf_info":
                                    {"status_code": 401, "return_code": 1, "hrtf_requested": 1}})");
    // The inner status 401 marks a profile still awaited; the worker copies it into the record's
    // hrtf_status_code.
    service->setAnswers ("/status-check/v1.0", waiting);

    Owner<corvex::StatusCheckThread> status;
    status.worker.email = ada;
    status.worker.store = fixture.store.get();
    ASSERT_TRUE (step (status, [] (const juce::String&, int code, int, const juce::String&) { EXPECT_EQ (code, 200); }));
    EXPECT_EQ (fixture.load (ada).hrtf_status_code, 401);

    // QR code and its image.
    service->setAnswers ("/qr-code-generator/v1.0",
                         json (R"({"status_code": 200, "return_code": 0, "qr_image_url": ")" + origin + R"(/files/qr.png"})"));
    // The QR answer points at an image on this service; the image path serves 2345 bytes, the size
    // the callback must see.
    service->setAnswers ("/files/qr.png", R"({"size": 2345})");

    Owner<corvex::QrCodeGeneratorThread> qr;
    qr.worker.email = ada;
    qr.worker.store = fixture.store.get();
    ASSERT_TRUE (step (qr, [] (const juce::String&, int code, int, const juce::String&, const juce::MemoryBlock& image, bool imageOk)
    {
        EXPECT_EQ (code, 200);
        EXPECT_TRUE (imageOk);
        EXPECT_EQ (image.getSize(), 2345u);
    }));
    // The QR step records its own status code in the user's record.
    EXPECT_EQ (fixture.load (ada).qr_status_code, 200);

    // Polled until the photograph is processed; each poll is a new run of the same worker.
    service->setAnswers ("/status-check/v1.0", "[" + waiting + ", " + waiting + ", " + json (R"(
        {"status_code": 200, "return_code": 0, "user_hrtf_info": {"status_code": 200, "return_code": 0, "hrtf_requested": 1}})") + "]");

    // Trace: poll 1 and poll 2 get the waiting answer and leave hrtf_status_code at 401. Poll 3
    // gets 200 and ends the loop with polls at 3. The limit of 5 only stops a worker that never
    // advances.
    int polls = 0;

    while (fixture.load (ada).hrtf_status_code != 200 && polls < 5)
    {
        ++polls;
        // Runs the same Owner's worker again; step replaces its callback each time.
        ASSERT_TRUE (step (status, [] (auto&&...) {}));
    }

    EXPECT_EQ (polls, 3);

    // The profile.
    service->setAnswers ("/pull-client/v1.1", json (R"({"status_code": 200, "return_code": 0, "urls": [
        {"hrtf_id": "hrtf_old", "hrtf_url": "https://127.0.0.1:1/never"},
        {"hrtf_id": "hrtf_ada_1", "hrtf_url": ")" + origin + R"(/files/hrtf_ada_1.sofa", "img_id": "img_ada_1", "halvern_id": "hv1"}]})"));
    // The list has two entries, and the record and the file must end up with the second one's ids.
    // Its address serves the fixture SOFA file from this service.
    service->setAnswers ("/files/hrtf_ada_1.sofa", fileAnswer (getSofaFixture()));

    Owner<corvex::PullClientThread> pull;
    pull.worker.email = ada;
    pull.worker.store = fixture.store.get();
    ASSERT_TRUE (step (pull, [] (const juce::String&, int code, int, int genericStatus, int genericReturnCode,
                                 const juce::String&, bool newProfile, bool saved, const corvex::PullClientThread::DownloadFault&)
    {
        EXPECT_EQ (code, 200);
        // Not a generic pull, so both generic codes are -1.
        EXPECT_EQ (genericStatus, -1);
        EXPECT_EQ (genericReturnCode, -1);
        EXPECT_TRUE (newProfile);
        EXPECT_TRUE (saved);
    }));

    const auto record = fixture.load (ada);
    EXPECT_EQ (record.hrtf_id, "hrtf_ada_1");
    EXPECT_EQ (record.img_id, "img_ada_1");
    EXPECT_EQ (record.halvern_id, "hv1");
    checkStoredProfile ("hrtf_ada_1");

    // Pulled again, the same profile is not new: nothing is downloaded.
    service->reset();
    service->setAnswers ("/pull-client/v1.1", json (R"({"status_code": 200, "urls": [{"hrtf_id": "hrtf_ada_1", "hrtf_url": ")"
                                                        + origin + R"(/files/hrtf_ada_1.sofa"}]})"));
    ASSERT_TRUE (step (pull, [] (const juce::String&, int, int, int, int, const juce::String&, bool newProfile, bool saved, const corvex::PullClientThread::DownloadFault&)
    {
        EXPECT_FALSE (newProfile);
        EXPECT_FALSE (saved);
    }));
    // Same hrtf_id as the record: nothing is new, nothing is saved and nothing is downloaded.
    EXPECT_TRUE (service->getRequests ("/files/hrtf_ada_1.sofa").isEmpty());
}

TEST_F (RoadOfOneRequest, GenericProfileFromEMailToStoredFile)
{
    signIn (false);

    // The outer status comes first, then generic_hrtf_info with its own status and return code 7.
    // Both reach the callback as the generic codes.
    service->setAnswers ("/pull-client/v1.1", json (R"({"status_code": 200, "return_code": 0, "generic_hrtf_info":
        {"status_code": 200, "return_code": 7, "urls": [{"id": "generic_v2", "url": ")" + origin + R"(/files/generic_v2", "name": "Generic"}]}})"));
    service->setAnswers ("/files/generic_v2", fileAnswer (getSofaFixture()));

    Owner<corvex::PullClientThread> pull;
    pull.worker.email = ada;
    pull.worker.generic = true;
    pull.worker.store = fixture.store.get();
    ASSERT_TRUE (step (pull, [] (const juce::String&, int code, int, int genericStatus, int genericReturnCode,
                                 const juce::String&, bool newProfile, bool saved, const corvex::PullClientThread::DownloadFault&)
    {
        EXPECT_EQ (code, 200);
        EXPECT_EQ (genericStatus, 200);
        EXPECT_EQ (genericReturnCode, 7);
        EXPECT_TRUE (newProfile);
        EXPECT_TRUE (saved);
    }));

    // A generic pull stores the entry's id and name in the record, and the file takes that id as
    // its name.
    EXPECT_EQ (fixture.load (ada).id, "generic_v2");
    EXPECT_EQ (fixture.load (ada).name, "Generic");
    checkStoredProfile ("generic_v2");
}

//==================================================================================================
class PullClientTest : public WorkerThreadTest
{
protected:
    void SetUp() override
    {
        WorkerThreadTest::SetUp();
        // Each PullClientTest starts with a generic-mode user holding generic_v1 and hrtf_v1, the
        // values a failed pull must leave unchanged.
        fixture.addUser (ada, { { "isGenericMode", true }, { "id", "generic_v1" }, { "hrtf_id", "hrtf_v1" } });
    }

    struct Result
    {
        // Set by the callback. It stays false if the worker never calls back, which every test
        // checks.
        bool delivered = false;
        int genericStatus = 0;
        bool newProfile = false;
        bool saved = false;
    };

    // Runs one pull on a fresh Owner, destroyed on return after delivery. The wait's result is not
    // returned and shows only through `delivered`.
    Result pull (bool generic)
    {
        Result result;
        Owner<corvex::PullClientThread> owner;
        owner.worker.email = ada;
        owner.worker.generic = generic;
        owner.worker.store = fixture.store.get();
        owner.worker.callback = [&] (const juce::String&, int, int, int genericStatus, int, const juce::String&, bool newProfile, bool saved, const corvex::PullClientThread::DownloadFault&)
        {
            result = { true, genericStatus, newProfile, saved };
        };

        runToCallback (owner.worker, result.delivered);
        return result;
    }

    // Generic and personal answers both serve the profile from /files/profile, so tests count
    // downloads on one path whatever the kind.
    void answerGeneric (const juce::String& id, const juce::String& fileAnswerJson)
    {
        service->setAnswers ("/pull-client/v1.1", json (R"({"status_code": 200, "generic_hrtf_info": {"status_code": 200,
            "urls": [{"id": ")" + id + R"(", "url": ")" + origin + R"(/files/profile", "name": "G"}]}})"));
        service->setAnswers ("/files/profile", fileAnswerJson);
    }

    void answerPersonal (const juce::String& id, const juce::String& fileAnswerJson)
    {
        // The entry carries img_id "img_2"; the failure tests check that it never reaches the
        // record.
        service->setAnswers ("/pull-client/v1.1", json (R"({"status_code": 200, "urls": [{"hrtf_id": ")" + id
                                                            + R"(", "hrtf_url": ")" + origin + R"(/files/profile", "img_id": "img_2"}]})"));
        service->setAnswers ("/files/profile", fileAnswerJson);
    }

    // Writes the bytes as given, without enciphering, under a profile's file name, to model a file
    // already in the folder.
    juce::File writePlainFile (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = profileFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::MemoryBlock sofaBytes() const
    {
        juce::MemoryBlock bytes;
        getSofaFixture().loadFileAsData (bytes);
        return bytes;
    }
};

TEST_F (PullClientTest, AGenericFileCountsAsPresentOnlyWhenItDecipheresToAProfile)
{
    const auto key = getEncryptionKeyData();
    const auto profile = sofaBytes();
    // Four kinds of existing file are built: the enciphered profile, its first half, 13 enciphered
    // bytes that are no profile, and the plain bytes.
    const auto enciphered = sonoveil::cipher::encipher (key, profile.getData(), profile.getSize());
    // Half the enciphered size, so deciphering cannot yield the whole profile.
    const auto truncated = juce::MemoryBlock (enciphered.getData(), enciphered.getSize() / 2);
    const auto notSofa = sonoveil::cipher::encipher (key, "not a profile", 13);

    struct Case
    {
        const char* what;
        juce::MemoryBlock existing;
        bool downloads;
    };

    // Only the whole enciphered profile spares a download; every other existing file is replaced
    // by downloading.
    const std::vector<Case> cases {
        { "a whole profile is used as it is", enciphered, false },
        { "an empty file left by a crash", juce::MemoryBlock(), true },
        { "a file cut short", truncated, true },
        { "a file that deciphers to no profile", notSofa, true },
        { "the plain profile, not enciphered", profile, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        answerGeneric ("generic_v2", fileAnswer (getSofaFixture()));
        writePlainFile ("generic_v2", c.existing);

        const auto result = pull (true);

        EXPECT_TRUE (result.delivered);
        EXPECT_EQ (result.genericStatus, 200);
        // True in every case, even without a download, because the record holds generic_v1 while
        // the offer is generic_v2.
        EXPECT_TRUE (result.newProfile);
        EXPECT_TRUE (result.saved);
        EXPECT_EQ (service->getRequests ("/files/profile").size(), c.downloads ? 1 : 0);
        // Whether kept or downloaded, the file on disk must decipher to the fixture profile.
        EXPECT_TRUE (decipheredFileEquals (profileFile ("generic_v2"), getSofaFixture()));
        EXPECT_EQ (fixture.load (ada).id, "generic_v2");

        // Resets the record's id to generic_v1 under the store's lock, so the next case again sees
        // generic_v2 as new. writePlainFile then overwrites the file.
        const std::lock_guard<std::recursive_mutex> guard (fixture.store->lock);
        fixture.store->bank.getChild (0).setProperty ("id", "generic_v1", nullptr);
    }
}

TEST_F (PullClientTest, AFailedDownloadLeavesNoFileAndTheRecordAsItWas)
{
    struct Case
    {
        const char* what;
        bool generic;
        juce::String answer;
    };

    // Six failures, three per kind: a download cut short, bytes that are no profile, a 404, and,
    // for personal, an answer without a length.
    const std::vector<Case> cases {
        { "generic, cut short", true, fileAnswer (getSofaFixture(), R"("length": 2000000)") },
        { "generic, not a profile", true, R"({"size": 4096})" },
        { "generic, not found", true, R"({"status": 404, "text": "gone"})" },
        { "personal, cut short", false, fileAnswer (getSofaFixture(), R"("length": 2000000)") },
        { "personal, not a profile", false, R"({"size": 4096})" },
        { "personal, no length", false, fileAnswer (getSofaFixture(), R"("length": "chunked")") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();

        if (c.generic)
            answerGeneric ("profile_new", c.answer);
        else
            answerPersonal ("profile_new", c.answer);

        const auto result = pull (c.generic);

        EXPECT_TRUE (result.delivered);
        EXPECT_TRUE (result.newProfile);
        // The offer is new but nothing is saved.
        EXPECT_FALSE (result.saved);
        EXPECT_FALSE (profileFile ("profile_new").exists());
        // The record keeps generic_v1 and hrtf_v1, and img_id stays empty, so the entry's img_2
        // was not written.
        EXPECT_EQ (fixture.load (ada).id, "generic_v1");
        EXPECT_EQ (fixture.load (ada).hrtf_id, "hrtf_v1");
        EXPECT_TRUE (fixture.load (ada).img_id.isEmpty());

        // Nothing but the store's own file is left in the folder (and the probe's record of
        // refused profiles, with its lock, where the bytes reached the probe).
        auto left = fixture.getProgramFolder().findChildFiles (juce::File::findFilesAndDirectories, false);
        // Files whose names start with RefusedProfiles are allowed. Once they are removed, only
        // the store's file may remain.
        left.removeIf ([] (const juce::File& f) { return f.getFileName().startsWith ("RefusedProfiles"); });
        EXPECT_EQ (left.size(), 1);
    }
}

TEST_F (PullClientTest, ProfileIdsThatAreNoPlainFileNamesAreRefused)
{
    // Ids that leave the folder, name a subfolder, or match the name from getAssetsFileName() or
    // "Presets", each tried for both kinds.
    for (const auto& id : { juce::String ("../x"), juce::String ("a/b"), getAssetsFileName(), juce::String ("Presets") })
    {
        SCOPED_TRACE (id);

        for (const bool generic : { true, false })
        {
            service->reset();

            if (generic)
                answerGeneric (id, fileAnswer (getSofaFixture()));
            else
                answerPersonal (id, fileAnswer (getSofaFixture()));

            const auto result = pull (generic);

            EXPECT_TRUE (result.delivered);
            // Refused before any download: nothing is new or saved, and the file path gets no
            // request.
            EXPECT_FALSE (result.newProfile);
            EXPECT_FALSE (result.saved);
            EXPECT_TRUE (service->getRequests ("/files/profile").isEmpty());
            // No "x" appears beside the program folder, and the folder still holds only the
            // store's file.
            EXPECT_FALSE (fixture.getProgramFolder().getParentDirectory().getChildFile ("x").exists());
            EXPECT_EQ (fixture.getProgramFolder().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
        }
    }

    EXPECT_EQ (fixture.load (ada).id, "generic_v1");
}

TEST_F (PullClientTest, AnEmptyListOffersNoProfile)
{
    // Both lists are empty, for personal and generic alike.
    service->setAnswers ("/pull-client/v1.1", json (R"({"status_code": 200, "urls": [], "generic_hrtf_info": {"status_code": 200, "urls": []}})"));

    for (const bool generic : { true, false })
    {
        // Each kind runs on its own fresh Owner against the same answer.
        const auto result = pull (generic);
        EXPECT_TRUE (result.delivered);
        EXPECT_FALSE (result.newProfile);
        EXPECT_FALSE (result.saved);
    }
}

TEST_F (PullClientTest, NoProfileFileExistsWhileTheDownloadRunsAndACancelLeavesNone)
{
    // The download is held 1.5 s, so the checks run while it is in flight.
    answerPersonal ("profile_new", fileAnswer (getSofaFixture(), R"("delay": 1.5)"));

    bool delivered = false;

    {
        Owner<corvex::PullClientThread> owner;
        owner.worker.email = ada;
        owner.worker.store = fixture.store.get();
        owner.worker.callback = [&] (auto&&...) { delivered = true; };
        corvex::startWorker (owner.worker);

        // Returns once the service has recorded the download request, while its answer is still
        // held back.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! service->getRequests ("/files/profile").isEmpty(); }));

        // A crash now would leave nothing that could be taken for the profile.
        EXPECT_FALSE (profileFile ("profile_new").exists());
        // Only the store's file: no partial or temporary file sits in the folder either.
        EXPECT_EQ (fixture.getProgramFolder().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
    }

    // Leaves time for a result posted by the cut-off worker to arrive; none may.
    runMessageLoopFor (200);
    EXPECT_FALSE (delivered);
    EXPECT_FALSE (profileFile ("profile_new").exists());
    // The record keeps its old profile id.
    EXPECT_EQ (fixture.load (ada).hrtf_id, "hrtf_v1");
}

TEST_F (PullClientTest, ClosingWhileTheProfileIsCheckedLeavesAtOnceAndTheCheckIsNotRemembered)
{
    // The profile is served from a file with the bytes of makeUncheckedSofaBytes, which the worker
    // must check in a child, as the assertion below demands.
    const auto file = writePlainFile ("unchecked.sofa", makeUncheckedSofaBytes());
    answerPersonal ("profile_probe", fileAnswer (file));

    bool delivered = false;
    bool stoppedAChild = false;
    juce::uint32 closeTime = 0;

    {
        const ChildStopper stopper;
        auto owner = std::make_unique<Owner<corvex::PullClientThread>>();
        owner->worker.email = ada;
        owner->worker.store = fixture.store.get();
        owner->worker.callback = [&] (auto&&...) { delivered = true; };
        corvex::startWorker (owner->worker);

        // Ends when the stopper reports stoppedOne() or the callback has run, within 10000 ms.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return stopper.stoppedOne() || delivered; }, 10000));
        stoppedAChild = stopper.stoppedOne();

        // Times the destruction of the Owner and its worker, which must take under 2000 ms.
        const auto start = juce::Time::getMillisecondCounter();
        owner.reset();
        closeTime = juce::Time::getMillisecondCounter() - start;
    }

    ASSERT_TRUE (stoppedAChild) << "the profile was never checked in a child";
    EXPECT_LT (closeTime, 2000u) << "closing waited out the profile check";
    runMessageLoopFor (100);
    EXPECT_FALSE (delivered);
    EXPECT_FALSE (profileFile ("profile_probe").exists());

    // The broken-off check counts for nothing: the same bytes are checked afresh and pass.
    const auto result = pull (false);
    // The same bytes pass this time and are saved under the profile's id.
    EXPECT_TRUE (result.delivered);
    EXPECT_TRUE (result.saved);
    EXPECT_TRUE (profileFile ("profile_probe").existsAsFile());
}

TEST_F (WorkerThreadTest, AUserRemovedWhileTheirStatusCheckRunsStaysRemoved)
{
    fixture.addUser (ada);
    // The answer is held 0.5 s, leaving room to remove the user after the request arrives but
    // before it is answered.
    service->setAnswers ("/status-check/v1.0", json (R"({"status_code": 200, "exec_id": "late"})", R"("delay": 0.5)"));

    bool delivered = false;
    Owner<corvex::StatusCheckThread> owner;
    owner.worker.email = ada;
    owner.worker.store = fixture.store.get();
    owner.worker.callback = [&] (auto&&...) { delivered = true; };
    corvex::startWorker (owner.worker);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! service->getRequests ("/status-check/v1.0").isEmpty(); }));
    // The user is removed while the request is in flight.
    ASSERT_TRUE (fixture.store->removeUser (ada));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return delivered; }));

    EXPECT_TRUE (fixture.store->getUserNames().empty()) << "the late answer brought the user back";
}

//==================================================================================================
TEST_F (WorkerThreadTest, QrImageIsFetchedOnlyFromAWebAddressAndOnlyWholeCounts)
{
    // QR results are written to the user's record, so a user must exist.
    fixture.addUser (ada);

    struct Case
    {
        const char* what;
        juce::String answer;
        juce::String image;
        bool imageOk;
        int imageRequests;
    };

    // With no length, the test expects 25 fetches of the image before the worker gives up. The two
    // cases without a web address make none.
    const std::vector<Case> cases {
        { "whole", R"({"status_code": 200, "qr_image_url": ")" + origin + R"(/files/qr.png"})", R"({"size": 300})", true, 1 },
        { "no length, tried again", R"({"status_code": 200, "qr_image_url": ")" + origin + R"(/files/qr.png"})",
          R"({"size": 300, "length": "chunked"})", false, 25 },
        { "no address", R"({"status_code": 200})", R"({"size": 300})", false, 0 },
        { "not a web address", R"({"status_code": 200, "qr_image_url": "file:///etc/passwd"})", R"({"size": 300})", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        service->setAnswers ("/qr-code-generator/v1.0", json (c.answer));
        service->setAnswers ("/files/qr.png", c.image);

        Owner<corvex::QrCodeGeneratorThread> owner;
        owner.worker.email = ada;
        owner.worker.store = fixture.store.get();

        bool delivered = false;
        // Starts opposite to the expected value, so a callback that never sets it fails the check.
        bool imageOk = ! c.imageOk;
        owner.worker.callback = [&] (const juce::String&, int, int, const juce::String&, const juce::MemoryBlock& image, bool ok)
        {
            imageOk = ok;
            // The image bytes are non-empty whenever a fetch was made, even in the no-length case
            // where imageOk is false.
            EXPECT_EQ (image.isEmpty(), c.imageRequests == 0);
            delivered = true;
        };

        ASSERT_TRUE (runToCallback (owner.worker, delivered));
        EXPECT_EQ (imageOk, c.imageOk);
        EXPECT_EQ (service->getRequests ("/files/qr.png").size(), c.imageRequests);
        // The QR status is recorded as 200 in every case, whatever became of the image.
        EXPECT_EQ (fixture.load (ada).qr_status_code, 200);
    }
}

TEST_F (WorkerThreadTest, SoftwareCheckWaitsItsDelayAndReadsTheUpdate)
{
    struct Case
    {
        const char* what;
        const char* answer;
        int updateStatus;
        juce::String downloadUrl;
        bool forced;
    };

    // Case one expects the "linux" entry of os_specific_download_url over download_url; case
    // three, with only "macos", falls back to download_url. A 403 with return code 1 passes
    // through with force_update, while a 403 with return code 2 gives -1 and no address.
    const std::vector<Case> cases {
        { "update available", R"({"status_code": 200, "exec_id": "e", "software_update_info": {"status_code": 200, "return_code": 1,
              "download_url": "https://d/plain", "os_specific_download_url": {"macos": "https://d/mac", "linux": "https://d/os"}, "force_update": 0,
              "release_notes": "notes", "latest_release_version": "2.0", "message": "new"}})", 200, "https://d/os", false },
        { "forced, without a per-system address", R"({"status_code": 200, "software_update_info": {"status_code": 403,
              "return_code": 1, "download_url": "https://d/plain", "force_update": 1, "latest_release_version": "2.0"}})",
          403, "https://d/plain", true },
        { "another system's build only", R"({"status_code": 200, "software_update_info": {"status_code": 200,
              "return_code": 1, "download_url": "https://d/plain", "os_specific_download_url": {"macos": "https://d/mac"}}})",
          200, "https://d/plain", false },
        { "refused otherwise", R"({"status_code": 200, "software_update_info": {"status_code": 403, "return_code": 2,
              "download_url": "https://d/plain", "force_update": 1}})", -1, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        service->setAnswers ("/status-check/v1.0", json (c.answer));

        Owner<corvex::SoftwareCheckThread> owner;
        // The worker waits 500 ms before sending its request.
        owner.worker.startDelayMs = 500;

        bool delivered = false;
        juce::uint32 deliveredAt = 0;
        int updateStatus = 0;
        juce::String downloadUrl;
        // Inverted like imageOk above, so a missing write is caught.
        bool forced = ! c.forced;
        owner.worker.callback = [&] (const juce::String&, int status, int, int uStatus, int, const juce::String&,
                                     const juce::String&, const juce::String& url, const juce::String&,
                                     const juce::String&, bool force)
        {
            EXPECT_EQ (status, 200);
            updateStatus = uStatus;
            downloadUrl = url;
            forced = force;
            deliveredAt = juce::Time::getMillisecondCounter();
            delivered = true;
        };

        const auto start = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (runToCallback (owner.worker, delivered));
        // A difference of unsigned millisecond counters: delivery may come no sooner than the 500
        // ms delay.
        EXPECT_GE (deliveredAt - start, 500u);
        EXPECT_EQ (updateStatus, c.updateStatus);
        EXPECT_EQ (downloadUrl, c.downloadUrl);
        EXPECT_EQ (forced, c.forced);
    }
}

//==================================================================================================
TEST_F (WorkerThreadTest, DestroyingTheOwnerMidRequestWaitsAndDeliversNothing)
{
    // The answer is held 1 s, so the Owner is destroyed with the request in flight.
    service->setAnswers ("/credential-generator/v1.0", json (R"({"status_code": 200})", R"("delay": 1.0)"));
    bool delivered = false;

    auto owner = std::make_unique<Owner<corvex::CredentialGeneratorThread>>();
    owner->worker.email = ada;
    owner->worker.personal = true;
    owner->worker.store = fixture.store.get();
    owner->worker.callback = [&] (auto&&...) { delivered = true; };
    corvex::startWorker (owner->worker);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! service->getRequests ("/credential-generator/v1.0").isEmpty(); }));
    // Raises the flag, clears the store pointer, then destroys the worker.
    owner.reset();

    // The answer came after the flag and the cleared pointer: no record, no callback.
    runMessageLoopFor (300);
    EXPECT_FALSE (delivered);
    EXPECT_TRUE (fixture.store->getUserNames().empty());
    // No Presets folder appears at the presets path either.
    EXPECT_FALSE (juce::File (getPresetsFolderPath() + "Presets").exists());
}

TEST_F (WorkerThreadTest, ARequestHeldOpenIsAbortedWhenItsOwnerGoes)
{
    // Every kind of wait: the software check's start delay, and a request the service holds.
    service->setAnswers ("/credential-generator/v1.0", json (R"({"status_code": 200})", R"("delay": 30)"));
    // Both paths hold their answer 30 s, far longer than the 2000 ms the teardown may take.
    service->setAnswers ("/status-check/v1.0", json (R"({"status_code": 200})", R"("delay": 30)"));
    bool delivered = false;

    auto credential = std::make_unique<Owner<corvex::CredentialGeneratorThread>>();
    credential->worker.email = ada;
    credential->worker.store = fixture.store.get();
    credential->worker.callback = [&] (auto&&...) { delivered = true; };

    auto delayed = std::make_unique<Owner<corvex::SoftwareCheckThread>>();
    // A 20 s start delay, so this worker sends no request during the test.
    delayed->worker.startDelayMs = 20000;
    delayed->worker.callback = [&] (auto&&...) { delivered = true; };

    auto held = std::make_unique<Owner<corvex::SoftwareCheckThread>>();
    held->worker.callback = [&] (auto&&...) { delivered = true; };

    corvex::startWorker (credential->worker);
    corvex::startWorker (delayed->worker);
    corvex::startWorker (held->worker);
    // Waits until the credential worker and the held software check have reached the service; the
    // delayed worker is still in its start delay.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! service->getRequests ("/credential-generator/v1.0").isEmpty()
                                                && ! service->getRequests ("/status-check/v1.0").isEmpty(); }));

    const auto start = juce::Time::getMillisecondCounter();
    credential.reset();
    delayed.reset();
    held.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "the owners waited for the service";

    runMessageLoopFor (300);
    EXPECT_FALSE (delivered);
    EXPECT_TRUE (fixture.store->getUserNames().empty());
    // The single status-check request is the held worker's, since the delayed one never sent.
    EXPECT_EQ (service->getRequests ("/status-check/v1.0").size(), 1);
}

TEST_F (WorkerThreadTest, AResultPostedBeforeItsWorkerWentIsDropped)
{
    service->setAnswers ("/user-login/v1.0", json (R"({"status_code": 200})"));
    bool delivered = false;

    {
        // Not even the flag is raised: the delivery must notice that the worker is gone.
        corvex::UserLoginThread worker;
        worker.email = ada;
        worker.callback = [&] (auto&&...) { delivered = true; };
        corvex::startWorker (worker);

        // Sleeps off the message loop until run has returned, so the result is already posted when
        // the worker is destroyed at scope end.
        while (worker.isThreadRunning())
            juce::Thread::sleep (5);
    }

    // Pumps the loop so the posted result is handled after its worker is gone; the callback must
    // not run.
    runMessageLoopFor (300);
    EXPECT_FALSE (delivered);
}

TEST_F (WorkerThreadTest, ACallbackMayDestroyItsOwnerAndAWorkerRunsAgainWithNewInputs)
{
    // Trace: the first login gets 401, the second and every later one 200.
    service->setAnswers ("/user-login/v1.0", "[" + json (R"({"status_code": 401, "return_code": 3})") + ", "
                                                 + json (R"({"status_code": 200})") + "]");

    auto owner = std::make_unique<Owner<corvex::UserLoginThread>>();
    owner->worker.email = ada;
    owner->worker.pin = "WRONG1";

    std::vector<int> statuses;
    // On 200 the callback destroys the Owner, and with it the worker, from inside the delivery.
    owner->worker.callback = [&] (const juce::String&, int status, int, const juce::String&)
    {
        statuses.push_back (status);

        if (status == 200)
            owner.reset();
    };

    corvex::startWorker (owner->worker);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return statuses.size() == 1; }));

    // New inputs go onto the same worker before its second start.
    owner->worker.pin = "RIGHT1";
    corvex::startWorker (owner->worker);
    // Ends only once the callback has reset `owner`.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return owner == nullptr; }));

    EXPECT_EQ (statuses, (std::vector<int> { 401, 200 }));
    const auto requests = service->getRequests ("/user-login/v1.0");
    ASSERT_EQ (requests.size(), 2);
    // The second request carries the new PIN, so the worker reads its inputs on each run.
    EXPECT_EQ (body (requests[1])["user_info"]["otp"].toString(), "RIGHT1");
}
}
