/*
 * Sends requests through corvex::callEndpoint to the local TestService and checks both ends. On
 * the sending end these are the method, query, headers and ordered JSON body members. On the
 * receiving end handleResponse turns each kind of answer into an exec id, status, return code and
 * message. Further tests cover missing, late, refused, oversized, trickled and non-https answers,
 * and show that getResourcesBody keeps its JSON structure whatever the values. Each test gets a
 * fresh ScopedProgramFolder and client settings pointing at the shared service; service->reset
 * before a case empties the log that onlyRequest reads.
 */
#include "TestServiceSuite.h"

#include "identity/SabrelAPI.h"
#include "service/ServiceRequests.h"
#include <SonoveilSettings.h>
#include <TestFolders.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using sonoveil::test::headerOf;
using sonoveil::test::memberNames;
using sonoveil::test::ScopedServiceSettings;
using sonoveil::test::TestService;
using sonoveil::test::TestServiceSuite;

class ServiceRequestTest : public TestServiceSuite
{
protected:
    // Expects exactly one request logged at the path and returns it; with none it returns a void
    // var, so the checks that follow read empty values.
    static juce::var onlyRequest (const juce::String& path)
    {
        const auto requests = service->getRequests (path);
        EXPECT_EQ (requests.size(), 1) << path;
        return requests.isEmpty() ? juce::var() : requests.getFirst();
    }

    // Built before settings and torn down after it, in reverse declaration order.
    sonoveil::test::ScopedProgramFolder folder;
    ScopedServiceSettings settings { service->makeClientSettings() };
};

// Every id set, so status-check adds both update-check members: id feeds the generic check, and
// halvern_id, hrtf_id and img_id feed the other.
corvex::UserData recordWithBothIds()
{
    corvex::UserData record;
    record.id = "generic-7";
    record.img_id = "img_2";
    record.hrtf_id = "hrtf-42";
    record.halvern_id = "hv-9";
    return record;
}

TEST_F (ServiceRequestTest, BodiesCarryTheirMembersInOrder)
{
    struct Case
    {
        const char* what;
        const char* endpoint;
        // Each call is one callEndpoint whose positional bools decide which body members appear.
        std::function<juce::var()> call;
        juce::StringArray members;
        juce::StringArray userInfo;
    };

    const juce::String email ("ada+test@example.org");
    const corvex::UserData empty;
    const auto withIds = recordWithBothIds();

    // The two status checks differ only in the record, and only the one with ids gets the two
    // update-check members. An empty address, as in the software-update check, drops user_info.
    // The last flag adds send_generic_hrtf only when update_info is also asked for.
    const std::vector<Case> cases {
        { "credential generator", "credential-generator/v1.0",
          [&] { return corvex::callEndpoint ("credential-generator/v1.0?client_name=", email, {}, true, true, false, false, false, empty, true, false); },
          { "client_key", "product_info", "user_info", "device_info", "cred_info" }, { "user_id" } },
        { "user login", "user-login/v1.0",
          [&] { return corvex::callEndpoint ("user-login/v1.0?client_name=", email, "123456", false, false, false, false, false, empty, true, false); },
          { "client_key", "product_info", "user_info" }, { "user_id", "otp" } },
        { "status check of a user with both ids", "status-check/v1.0",
          [&] { return corvex::callEndpoint ("status-check/v1.0?client_name=", email, {}, true, false, true, true, false, withIds, true, false); },
          { "client_key", "product_info", "user_info", "device_info", "user_hrtf_info_fetch", "software_update_check",
            "generic_hrtf_update_check", "halvern_update_check" }, { "user_id" } },
        { "status check of a user without ids", "status-check/v1.0",
          [&] { return corvex::callEndpoint ("status-check/v1.0?client_name=", email, {}, true, false, true, true, false, empty, true, false); },
          { "client_key", "product_info", "user_info", "device_info", "user_hrtf_info_fetch", "software_update_check" }, { "user_id" } },
        { "software-update check", "status-check/v1.0",
          [&] { return corvex::callEndpoint ("status-check/v1.0?client_name=", {}, {}, true, false, false, true, false, empty, true, false); },
          { "client_key", "product_info", "device_info", "software_update_check" }, {} },
        { "QR code", "qr-code-generator/v1.0",
          [&] { return corvex::callEndpoint ("qr-code-generator/v1.0?client_name=", email, {}, false, false, false, false, false, empty, true, false); },
          { "client_key", "product_info", "user_info" }, { "user_id" } },
        { "pull client, personalised", "pull-client/v1.1",
          [&] { return corvex::callEndpoint ("pull-client/v1.1?client_name=", email, {}, true, false, false, false, true, empty, true, false); },
          { "client_key", "product_info", "user_info", "device_info", "update_info" }, { "user_id" } },
        { "pull client, generic", "pull-client/v1.1",
          [&] { return corvex::callEndpoint ("pull-client/v1.1?client_name=", email, {}, true, false, false, false, true, empty, true, true); },
          { "client_key", "product_info", "user_info", "device_info", "update_info", "send_generic_hrtf" }, { "user_id" } },
        { "generic flag without the update member", "pull-client/v1.1",
          [&] { return corvex::callEndpoint ("pull-client/v1.1?client_name=", email, {}, false, false, false, false, false, empty, true, true); },
          { "client_key", "product_info", "user_info" }, { "user_id" } },
        { "studio videos", "v1.0/studios/videos",
          [&] { return corvex::callEndpoint ("v1.0/studios/videos?client_name=", {}, {}, false, false, false, false, false, empty, true, false); },
          { "client_key", "product_info" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        // The answer is ignored; only the request the service logged matters here.
        c.call();

        const auto request = onlyRequest (juce::String ("/") + c.endpoint);
        EXPECT_EQ (request["method"].toString(), "POST");
        // The endpoint ends in "?client_name=", and the query the service sees carries the client
        // name filled in after it.
        EXPECT_EQ (request["query"].toString(), "client_name=dorian_kessel");
        EXPECT_EQ (headerOf (request, "User-Agent"), "sabrel_halvern");
        EXPECT_EQ (headerOf (request, "Content-Type"), "application/json");
        EXPECT_EQ (headerOf (request, "Accept-Encoding"), "gzip, deflate");

        juce::StringArray headerNames;

        for (const auto& header : *request["headers"].getArray())
            headerNames.add (header[0].toString());

        // Sorted so send order does not matter; only the three headers the service expects plus
        // Content-Length and Host may be present.
        headerNames.sort (true);
        EXPECT_EQ (headerNames, juce::StringArray ({ "Accept-Encoding", "Content-Length", "Content-Type", "Host", "User-Agent" }))
            << "nothing but the service's headers and what HTTP needs";

        const auto bodyText = request["body"].toString();
        EXPECT_TRUE (bodyText.containsChar ('\n')) << "written by the JSON writer, not on one line";

        const auto body = juce::JSON::parse (bodyText);
        // Compared as ordered arrays, so members must come in the listed order.
        EXPECT_EQ (memberNames (body), c.members);
        EXPECT_EQ (body["client_key"].toString(), sonoveil::settings::clientKey);
        EXPECT_EQ (memberNames (body["product_info"]), juce::StringArray ({ "product_name", "product_version" }));
        EXPECT_EQ (body["product_info"]["product_name"].toString(), "DorianKesselSurroundStudio");
        EXPECT_EQ (body["product_info"]["product_version"].toString(), "1.2.3.67");
        // The expected list is empty for cases whose body has no user_info.
        EXPECT_EQ (memberNames (body["user_info"]), c.userInfo);

        if (c.userInfo.contains ("user_id"))
        {
            EXPECT_EQ (body["user_info"]["user_id"].toString(), email);
        }

        if (c.userInfo.contains ("otp"))
        {
            EXPECT_EQ (body["user_info"]["otp"].toString(), "123456");
        }

        if (c.members.contains ("device_info"))
        {
            EXPECT_EQ (memberNames (body["device_info"]), juce::StringArray ({ "device_id" }));
            EXPECT_EQ (body["device_info"]["device_id"].toString(), getLocalMachineID());
        }

        if (c.members.contains ("cred_info"))
        {
            EXPECT_EQ (body["cred_info"]["type"].toString(), "otp");
        }

        if (c.members.contains ("user_hrtf_info_fetch"))
        {
            // enable must be a JSON integer, not a boolean or a string.
            EXPECT_TRUE (body["user_hrtf_info_fetch"]["enable"].isInt());
            EXPECT_EQ (static_cast<int> (body["user_hrtf_info_fetch"]["enable"]), 1);
        }

        if (c.members.contains ("software_update_check"))
        {
            const auto check = body["software_update_check"];
            EXPECT_EQ (memberNames (check), juce::StringArray ({ "enable", "product_name", "product_version" }));
            EXPECT_EQ (static_cast<int> (check["enable"]), 1);
            EXPECT_EQ (check["product_name"].toString(), "DorianKesselSurroundStudio");
            EXPECT_EQ (check["product_version"].toString(), "1.2.3.67");
        }

        if (c.members.contains ("update_info"))
        {
            EXPECT_EQ (static_cast<int> (body["update_info"]["update"]), 1);
        }

        if (c.members.contains ("send_generic_hrtf"))
        {
            // Also an integer 1 at the top level, not a boolean.
            EXPECT_TRUE (body["send_generic_hrtf"].isInt());
            EXPECT_EQ (static_cast<int> (body["send_generic_hrtf"]), 1);
        }

        if (c.members.contains ("generic_hrtf_update_check"))
        {
            const auto check = body["generic_hrtf_update_check"];
            EXPECT_EQ (memberNames (check), juce::StringArray ({ "enable", "params" }));
            EXPECT_EQ (memberNames (check["params"]), juce::StringArray ({ "current_generic_hrtf_id" }));
            // The record's id goes here, separate from its hrtf_id, which the other check carries.
            EXPECT_EQ (check["params"]["current_generic_hrtf_id"].toString(), "generic-7");
        }

        if (c.members.contains ("halvern_update_check"))
        {
            const auto check = body["halvern_update_check"];
            EXPECT_EQ (memberNames (check), juce::StringArray ({ "enable", "params" }));
            EXPECT_EQ (memberNames (check["params"]),
                       juce::StringArray ({ "current_halvern_id", "current_hrtf_id", "current_img_id" }));
            EXPECT_EQ (check["params"]["current_halvern_id"].toString(), "hv-9");
            EXPECT_EQ (check["params"]["current_hrtf_id"].toString(), "hrtf-42");
            EXPECT_EQ (check["params"]["current_img_id"].toString(), "img_2");
        }
    }
}

TEST_F (ServiceRequestTest, EveryAnswerVariantGivesTheCodesOfItsKind)
{
    struct Case
    {
        const char* what;
        const char* answer;
        const char* execId;
        int status;
        int returnCode;
        const char* message;
    };

    // status is the answer's status_code when there is one, otherwise the HTTP status, so e-5 gets
    // 200 despite HTTP 500. A missing return_code or message gives 0 and empty. A non-JSON body
    // keeps its HTTP status with no id, and JSON that is not an object gives unusableAnswerStatus.
    // A short body or a dropped connection leaves -1 and -1.
    const std::vector<Case> cases {
        { "success", R"({"json": {"exec_id": "e-1", "status_code": 200, "return_code": 0, "message": "ok"}})", "e-1", 200, 0, "ok" },
        { "error status with a request id", R"({"status": 401, "json": {"exec_id": "e-2", "status_code": 401, "return_code": 3, "message": "wrong PIN"}})",
          "e-2", 401, 3, "wrong PIN" },
        { "no status_code, HTTP 404", R"({"status": 404, "json": {"exec_id": "e-3"}})", "e-3", 404, 0, "" },
        { "no status_code, HTTP 200", R"({"json": {"exec_id": "e-4", "return_code": 2}})", "e-4", 200, 2, "" },
        { "service's status_code wins over HTTP's", R"({"status": 500, "json": {"exec_id": "e-5", "status_code": 200}})", "e-5", 200, 0, "" },
        { "software check refused", R"({"status": 403, "json": {"exec_id": "e-6", "status_code": 403, "return_code": 1, "message": "update required",
                                        "software_update_info": {"status_code": 403, "return_code": 1, "force_update": 1}}})",
          "e-6", 403, 1, "update required" },
        { "gzip body", R"({"encoding": "gzip", "json": {"exec_id": "e-7", "status_code": 200, "return_code": 5, "message": "packed"}})",
          "e-7", 200, 5, "packed" },
        { "deflate body", R"({"encoding": "deflate", "json": {"exec_id": "e-8", "status_code": 200, "return_code": 6, "message": "squeezed"}})",
          "e-8", 200, 6, "squeezed" },
        { "chunked body", R"({"length": "chunked", "json": {"exec_id": "e-9", "status_code": 200, "message": "in pieces"}})",
          "e-9", 200, 0, "in pieces" },
        { "body that is not JSON", R"({"status": 502, "text": "<html>Bad gateway</html>"})", "", 502, 0, "" },
        { "JSON that is no object", R"({"json": [1, 2, 3]})", "", corvex::unusableAnswerStatus, 0, "" },
        { "body cut short", R"({"json": {"exec_id": "e-10", "status_code": 200}, "length": 400})", "", -1, -1, "" },
        { "connection dropped", R"({"drop": true})", "", -1, -1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        service->setAnswers ("/status-check/v1.0", c.answer);

        // The same status-check call in every case, so only the answer changes.
        const auto answer = corvex::callEndpoint ("status-check/v1.0?client_name=", "ada@example.org", {}, true, false, true, true,
                                                  false, {}, true, false);
        juce::String execId, message;
        int status = -1, returnCode = -1;
        // The returned pointer is non-null in every case with a status, including the non-JSON and
        // non-object answers, so any status but -1 means some answer arrived.
        const auto* object = handleResponse (answer, execId, status, returnCode, message);

        EXPECT_EQ (object != nullptr, c.status != -1);
        EXPECT_EQ (execId, c.execId);
        EXPECT_EQ (status, c.status);
        EXPECT_EQ (returnCode, c.returnCode);
        EXPECT_EQ (message, c.message);
    }
}

TEST_F (ServiceRequestTest, NoUsableAnswerLeavesTheCodesAtMinusOne)
{
    // handleResponse must leave its outputs at the starting -1 and empty and return null.
    const auto expectNoAnswer = [] (const juce::var& answer)
    {
        juce::String execId, message;
        int status = -1, returnCode = -1;
        EXPECT_EQ (handleResponse (answer, execId, status, returnCode, message), nullptr);
        EXPECT_EQ (status, -1);
        EXPECT_EQ (returnCode, -1);
        EXPECT_TRUE (execId.isEmpty() && message.isEmpty());
    };

    expectNoAnswer ({});
    // A string var, not an object, counts as no answer.
    expectNoAnswer ("text");

    {
        SCOPED_TRACE ("answer later than the client waits");
        const ScopedServiceSettings impatient (service->makeClientSettings (300));
        service->setAnswers ("/user-login/v1.0", R"({"delay": 3, "json": {"exec_id": "late", "status_code": 200}})");
        const auto started = juce::Time::getMillisecondCounter();
        // The short form of callEndpoint takes a ready body string; "{}" suffices here.
        expectNoAnswer (corvex::callEndpoint ("user-login/v1.0?client_name=", "{}", true, false));
        // The bound sits under the delay set on the answer, so the client must give up before the
        // answer comes.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2900u) << "gave up before the answer came";
    }

    {
        SCOPED_TRACE ("connection refused");
        auto refused = service->makeClientSettings();
        // findClosedPort gives a port nothing listens on, so the connection is refused.
        refused.origin = "https://127.0.0.1:" + juce::String (sonoveil::test::findClosedPort());
        const ScopedServiceSettings scoped (refused);
        expectNoAnswer (corvex::callEndpoint ("user-login/v1.0?client_name=", "{}", true, false));
    }
}

TEST_F (ServiceRequestTest, EachFailureReadsAsWhatHappened)
{
    // No answer at all is the connection's fault (codes -1); an answer that came but cannot be
    // used is the server's, with its HTTP status, and a server's own error keeps its request id.
    struct Case
    {
        const char* what;
        std::function<void (corvex::ServiceSettings&)> configure;
        juce::String answer;
        int status;
        const char* execId;
    };

    // 20000 characters against a 4096-byte cap, sent gzipped; so many repeated characters pack
    // small, so the cap must apply to the unpacked body for this case to fail.
    const auto longMessage = juce::String::repeatedString ("x", 20000);
    // A missing authority file leaves the server unverifiable, so, as with no connection, nothing
    // comes back and the codes stay -1.
    const std::vector<Case> cases {
        { "no connection", [] (auto& s) { s.origin = "https://127.0.0.1:" + juce::String (sonoveil::test::findClosedPort()); }, "{}", -1, "" },
        { "TLS failure", [] (auto& s) { s.certificateAuthorityFile = juce::File ("/nonexistent/authority.pem"); }, "{}", -1, "" },
        { "500 with JSON", nullptr, R"({"status": 500, "json": {"exec_id": "e-500", "status_code": 500, "message": "Internal server error"}})",
          500, "e-500" },
        { "500 with a proxy's HTML page", nullptr, R"({"status": 500, "text": "<html><body>Proxy error</body></html>"})", 500, "" },
        { "404", nullptr, R"({"status": 404, "text": "<html>Not Found</html>"})", 404, "" },
        { "malformed JSON", nullptr, R"({"text": "{\"status_code\": 200, \"exec_id\": "})", corvex::unusableAnswerStatus, "" },
        { "a body larger than the client accepts", [] (auto& s) { s.maximumAnswerBytes = 4096; },
          R"({"encoding": "gzip", "json": {"exec_id": "big", "status_code": 200, "message": ")" + longMessage + "\"}}",
          corvex::unusableAnswerStatus, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        service->setAnswers ("/user-login/v1.0", c.answer);
        auto clientSettings = service->makeClientSettings();

        if (c.configure)
            c.configure (clientSettings);

        const ScopedServiceSettings scoped (clientSettings);
        juce::String execId, message;
        int status = -1, returnCode = -1;
        const auto answer = corvex::callEndpoint ("user-login/v1.0?client_name=", "{}", true, false);
        handleResponse (answer, execId, status, returnCode, message);

        EXPECT_EQ (status, c.status);
        // None of these bodies carries return_code, so any answer that arrived gives 0, and -1
        // stays when nothing came.
        EXPECT_EQ (returnCode, c.status == -1 ? -1 : 0);
        EXPECT_EQ (execId, c.execId);

        // Only the service's own answer holds anything to keep.
        EXPECT_EQ (corvex::isStandInAnswer (answer), c.status != -1 && juce::String (c.execId).isEmpty());
    }
}

TEST_F (ServiceRequestTest, AnAnswerTrickledForeverEndsAtTheDeadline)
{
    // One byte every quarter second never trips the silence limit; the deadline ends it.
    auto clientSettings = service->makeClientSettings (5000);
    // Both deadlines are 1000 ms while makeClientSettings gets 5000, so the call must end near the
    // deadline, well under 5000 ms.
    clientSettings.requestDeadlineMs = 1000;
    clientSettings.downloadDeadlineMs = 1000;
    const ScopedServiceSettings scoped (clientSettings);

    service->setAnswers ("/user-login/v1.0", R"({"trickle": 0.25, "json": {"exec_id": "slow", "status_code": 200, "message": "slowly"}})");
    auto started = juce::Time::getMillisecondCounter();
    juce::String execId, message;
    int status = -1, returnCode = -1;
    // Status stays -1: an answer cut off by the deadline counts as none.
    handleResponse (corvex::callEndpoint ("user-login/v1.0?client_name=", "{}", true, false), execId, status, returnCode, message);
    EXPECT_EQ (status, -1);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);

    service->setAnswers ("/files/trickled", R"({"trickle": 0.25, "size": 100})");
    juce::String url = service->getOrigin() + "/files/trickled";
    int length = -1;
    started = juce::Time::getMillisecondCounter();
    // The trickled download must fail in the same way, within the same bound.
    EXPECT_FALSE (corvex::downloadSucceeded (corvex::downloadToMemoryBlock (url, length), length));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
}

TEST_F (ServiceRequestTest, ServiceReachedOnlyOverVerifiedHttps)
{
    {
        SCOPED_TRACE ("plain http origin");
        auto plain = service->makeClientSettings();
        // An http origin is refused, and callEndpoint returns a void var.
        plain.origin = service->getPlainOrigin();
        const ScopedServiceSettings scoped (plain);
        EXPECT_TRUE (corvex::callEndpoint ("user-login/v1.0?client_name=", "{}", true, false).isVoid());
    }

    {
        SCOPED_TRACE ("the system's authorities do not know the test authority");
        auto systemStore = service->makeClientSettings();
        // An empty authority file leaves only the system store, which cannot verify the test
        // certificate.
        systemStore.certificateAuthorityFile = juce::File();
        const ScopedServiceSettings scoped (systemStore);
        EXPECT_TRUE (corvex::callEndpoint ("user-login/v1.0?client_name=", "{}", true, false).isVoid());
    }

    {
        SCOPED_TRACE ("certificate signed by an authority that is not trusted");
        // A second service whose certificate comes from another authority; trusting only the main
        // service's authority must stop both calls before any request reaches it, as its empty log
        // shows.
        TestService rogue (true);
        ASSERT_TRUE (rogue.isRunning());
        rogue.setAnswers ("/user-login/v1.0", R"({"json": {"status_code": 200}})");
        auto settingsForRogue = rogue.makeClientSettings();
        settingsForRogue.certificateAuthorityFile = service->getAuthorityFile();
        const ScopedServiceSettings scoped (settingsForRogue);

        EXPECT_TRUE (corvex::callEndpoint ("user-login/v1.0?client_name=", "{}", true, false).isVoid());
        int length = -1;
        juce::String url = rogue.getOrigin() + "/file";
        EXPECT_EQ (corvex::downloadToMemoryBlock (url, length).getSize(), 0u);
        EXPECT_TRUE (rogue.getRequests().isEmpty());
    }

    {
        SCOPED_TRACE ("answer redirected to plain http");
        // A 307 toward the plain listener must not be followed.
        service->setAnswers ("/user-login/v1.0", R"({"status": 307, "redirect": ")" + service->getPlainOrigin() + R"(/user-login/v1.0"})");
        EXPECT_TRUE (corvex::callEndpoint ("user-login/v1.0?client_name=", "{}", true, false).isVoid());
    }

    // Every request logged in this test must have come in over https.
    for (const auto& request : service->getRequests())
        EXPECT_EQ (request["scheme"].toString(), "https") << "the plain listener was reached";
}

TEST_F (ServiceRequestTest, ResourcesBodyKeepsItsStructureWhateverTheValues)
{
    // Quotes, braces and a backslash in the values must stay inside their strings, so the parsed
    // body keeps exactly its five members.
    const juce::String email (R"(o'hara"},"x":{"@example.org)");
    const juce::String version ("2024.1'\"\\");

    const auto body = juce::JSON::parse (corvex::getResourcesBody (email, version));

    EXPECT_EQ (memberNames (body), juce::StringArray ({ "client_key", "product_info", "device_info", "user_info", "resource_info" }));
    EXPECT_EQ (body["client_key"].toString(), sonoveil::settings::clientKey);
    EXPECT_EQ (memberNames (body["product_info"]), juce::StringArray ({ "product_name", "product_version" }));
    EXPECT_EQ (body["product_info"]["product_name"].toString(), "DorianKesselSurroundStudio");
    EXPECT_EQ (body["device_info"]["device_id"].toString(), getLocalMachineID());
    EXPECT_EQ (memberNames (body["user_info"]), juce::StringArray ({ "user_id", "user_language" }));
    EXPECT_EQ (body["user_info"]["user_id"].toString(), email);
    EXPECT_EQ (body["user_info"]["user_language"].toString(), "en");
    EXPECT_EQ (memberNames (body["resource_info"]), juce::StringArray ({ "static_file_info" }));
    // The version lands at resource_info, static_file_info, current_version, headphones,
    // unchanged.
    EXPECT_EQ (body["resource_info"]["static_file_info"]["current_version"]["headphones"].toString(), version);

    // Sent through the first form as the headphone-list request does, it arrives unchanged.
    service->setAnswers ("/v1.0/resources", R"({"json": {"status_code": 200}})");
    const auto answer = corvex::callEndpoint ("v1.0/resources?client_name=", corvex::getResourcesBody (email, version), true, false);
    EXPECT_EQ (static_cast<int> (answer["status_code"]), 200);
    // The logged body, parsed back, holds the exact address, so nothing in it was altered on the
    // way.
    EXPECT_EQ (juce::JSON::parse (onlyRequest ("/v1.0/resources")["body"].toString())["user_info"]["user_id"].toString(), email);
}
}
