/*
 * Drives corvex::downloadToMemoryBlock against the local TestService, whose answer for each path
 * is described in JSON by setAnswers. The tests check which answers count as a download and how
 * many attempts each takes, and that addresses and redirects must be https. They also cover the
 * report on how the last attempt ended and the limits on size and time. Every test runs under
 * ScopedServiceSettings made from makeClientSettings, so the client talks to the test service.
 * service->reset clears the request log between cases, so getRequests counts only the current
 * case.
 */
#include "TestServiceSuite.h"

#include "service/ServiceRequests.h"

#include <gtest/gtest.h>

namespace
{
using sonoveil::test::ScopedServiceSettings;
using sonoveil::test::TestService;
using sonoveil::test::TestServiceSuite;

/** The bytes test_service.py sends for {"size": n}. */
juce::MemoryBlock patternBytes (size_t size)
{
    // Rebuilt locally to compare byte for byte with what arrived; for i = 0, 1, 2 the bytes are 3,
    // 10 and 17.
    juce::MemoryBlock block (size);

    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<char> ((i * 7 + 3) % 251);

    return block;
}

// Success needs a positive reported length equal to the bytes held, so a zero length, or a length
// that disagrees with the block, is a failure.
bool succeeded (const juce::MemoryBlock& block, int length)
{
    return length > 0 && static_cast<size_t> (length) == block.getSize();
}

class DownloadTest : public TestServiceSuite
{
protected:
    // Built for each test from the shared service and in force for the test's whole lifetime.
    ScopedServiceSettings settings { service->makeClientSettings() };
};

TEST_F (DownloadTest, SucceedsOnlyWithAnAnnouncedLengthThatMatches)
{
    // A length of -2 means the reported length is not checked; attempts is how many requests the
    // service logged for the path.
    struct Case
    {
        const char* what;
        const char* answer;
        bool success;
        int length;
        int attempts;
    };

    // Answers without a usable length, chunked or closed at the end or announced as zero, are
    // retried for five requests in all. A short body or an HTTP error is tried once. The short
    // body still reports its announced 3000 while holding fewer bytes, which succeeded rejects.
    const std::vector<Case> cases {
        { "with a length", R"({"size": 70000})", true, 70000, 1 },
        { "gzip sent unasked stays as received", R"({"size": 5000, "encoding": "gzip"})", true, -2, 1 },
        { "chunked, no length", R"({"size": 3000, "length": "chunked"})", false, -1, 5 },
        { "closed at the end, no length", R"({"size": 3000, "length": "none"})", false, -1, 5 },
        { "announced length zero", R"({"size": 0})", false, 0, 5 },
        { "cut short", R"({"size": 1000, "length": 3000})", false, 3000, 1 },
        { "not found", R"({"status": 404, "text": "no such file"})", false, -1, 1 },
        { "server error", R"({"status": 500, "size": 100})", false, -1, 1 },
        { "dropped", R"({"drop": true})", false, -1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Drops the previous case's log and answers before this case's answer is set.
        service->reset();
        service->setAnswers ("/files/profile", c.answer);

        juce::String url = service->getOrigin() + "/files/profile";
        int length = -1;
        // length goes in as -1 and is overwritten with the length the download reports.
        const auto block = corvex::downloadToMemoryBlock (url, length);

        EXPECT_EQ (succeeded (block, length), c.success);
        EXPECT_EQ (service->getRequests ("/files/profile").size(), c.attempts);

        // The gzip case skips the length check; only success and the attempt count are pinned for
        // it.
        if (c.length != -2)
        {
            EXPECT_EQ (length, c.length);
        }

        // Byte-for-byte comparison only where a positive length was expected and the download
        // succeeded.
        if (c.length > 0 && c.success)
        {
            EXPECT_EQ (block, patternBytes (static_cast<size_t> (c.length)));
        }

        // Retries and single attempts alike must use GET.
        for (const auto& request : service->getRequests())
            EXPECT_EQ (request["method"].toString(), "GET");
    }
}

TEST_F (DownloadTest, FetchesHttpsOnly)
{
    service->setAnswers ("/files/lib", R"({"size": 4096})");

    {
        // url is passed by reference and rewritten: after the call the caller holds the https
        // origin in place of the http address it passed.
        SCOPED_TRACE ("an http address is fetched as https and the caller sees the rewrite");
        juce::String url = "http://127.0.0.1:" + juce::String (service->getPort()) + "/files/lib";
        int length = -1;
        const auto block = corvex::downloadToMemoryBlock (url, length);
        EXPECT_TRUE (succeeded (block, length));
        EXPECT_EQ (url, service->getOrigin() + "/files/lib");
    }

    {
        SCOPED_TRACE ("redirects are followed to https");
        service->setAnswers ("/moved", R"({"redirect": ")" + service->getOrigin() + R"(/files/lib"})");
        // After a followed redirect the caller's url is left as the address it asked for, not the
        // redirect target.
        juce::String url = service->getOrigin() + "/moved";
        int length = -1;
        const auto block = corvex::downloadToMemoryBlock (url, length);
        EXPECT_TRUE (succeeded (block, length));
        EXPECT_EQ (url, service->getOrigin() + "/moved");
    }

    {
        SCOPED_TRACE ("a redirect to plain http is refused");
        // The target is the service's plain listener; the scheme check at the end of the test
        // shows it was never reached.
        service->setAnswers ("/downgrade", R"({"status": 301, "redirect": ")" + service->getPlainOrigin() + R"(/files/lib"})");
        juce::String url = service->getOrigin() + "/downgrade";
        int length = -1;
        // The refusal gives an empty block and leaves length at its starting -1.
        EXPECT_EQ (corvex::downloadToMemoryBlock (url, length).getSize(), 0u);
        EXPECT_EQ (length, -1);
    }

    {
        SCOPED_TRACE ("more than five redirects");
        service->setAnswers ("/loop", R"({"redirect": ")" + service->getOrigin() + R"(/loop"})");
        juce::String url = service->getOrigin() + "/loop";
        int length = -1;
        EXPECT_EQ (corvex::downloadToMemoryBlock (url, length).getSize(), 0u);
        // Six requests are the first one plus five followed redirects, after which the client
        // stops.
        EXPECT_EQ (service->getRequests ("/loop").size(), 6) << "the first request and five redirects";
    }

    // An upper-case HTTP scheme is not rewritten to https as lower-case http is; it is refused
    // with the other schemes below.
    const auto upperCasePlain = service->getPlainOrigin().replace ("http://", "HTTP://") + "/files/lib";

    // A file address, ftp, the upper-case plain address and an empty string each give an empty
    // block with length left at -1.
    for (const auto& other : juce::StringArray { juce::String ("file:///etc/hostname"), juce::String ("ftp://127.0.0.1/files/lib"), upperCasePlain, juce::String() })
    {
        SCOPED_TRACE (other);
        juce::String url (other);
        int length = -1;
        EXPECT_EQ (corvex::downloadToMemoryBlock (url, length).getSize(), 0u);
        EXPECT_EQ (length, -1);
    }

    // Every request logged over the whole test must have come in over https.
    for (const auto& request : service->getRequests())
        EXPECT_EQ (request["scheme"].toString(), "https") << "the plain listener was reached";
}

TEST_F (DownloadTest, ReportsHowTheLastAttemptEnded)
{
    using Outcome = corvex::DownloadReport::Outcome;

    // A negative status means the status is not checked; execId is what report.execId must hold
    // afterwards.
    struct Case
    {
        const char* what;
        const char* answer;
        Outcome outcome;
        int status;
        const char* execId;
    };

    // received covers a full body even with no length, the answer that was retried five times
    // above. incomplete means fewer bytes than announced, or a 304 with no body. noAnswer covers a
    // reset or a dropped connection. errorStatus is an HTTP error, with the id taken from exec_id
    // when the error body is JSON.
    const std::vector<Case> cases {
        { "whole", R"({"size": 5000})", Outcome::received, 200, "" },
        { "no length, five times", R"({"size": 3000, "length": "chunked"})", Outcome::received, 200, "" },
        { "closed before its announced length", R"({"size": 1000, "length": 3000})", Outcome::incomplete, 200, "" },
        // Its headers are lost with it when the reset comes before the client read them.
        { "broken off by a reset", R"({"size": 5000, "reset": 1000})", Outcome::noAnswer, -1, "" },
        { "dropped unanswered", R"({"drop": true})", Outcome::noAnswer, 0, "" },
        { "a redirect with nowhere to go", R"({"status": 304, "text": ""})", Outcome::incomplete, 304, "" },
        { "the service's error", R"({"status": 500, "json": {"exec_id": "d7", "status_code": 500}})", Outcome::errorStatus, 500, "d7" },
        { "an error page", R"({"status": 503, "text": "<html>busy</html>"})", Outcome::errorStatus, 503, "" },
        { "not found, the id without a status", R"({"status": 404, "json": {"exec_id": "d8"}})", Outcome::errorStatus, 404, "d8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service->reset();
        service->setAnswers ("/files/profile", c.answer);

        juce::String url = service->getOrigin() + "/files/profile";
        int length = -1;
        corvex::DownloadReport report;
        // Seeded with a stale id, so each case shows the report is overwritten, with an empty id
        // when the answer carries none.
        report.execId = "stale";
        // The form with a report; the returned block is not looked at here.
        corvex::downloadToMemoryBlock (url, length, report);

        EXPECT_EQ (report.outcome, c.outcome);
        EXPECT_EQ (report.execId, juce::String (c.execId));

        // The reset case passes -1, so its status is left unchecked.
        if (c.status >= 0)
        {
            EXPECT_EQ (report.status, c.status);
        }
    }
}

TEST_F (DownloadTest, PositiveLengthArgumentMeansNoRequest)
{
    service->setAnswers ("/files/profile", R"({"size": 10})");
    juce::String url = service->getOrigin() + "/files/profile";
    // A positive length going in makes the call return empty, leave length unchanged and send
    // nothing to the service.
    int length = 5;

    EXPECT_EQ (corvex::downloadToMemoryBlock (url, length).getSize(), 0u);
    EXPECT_EQ (length, 5);
    EXPECT_TRUE (service->getRequests().isEmpty());
}

TEST_F (DownloadTest, BoundedInSizeAndTime)
{
    {
        SCOPED_TRACE ("larger than allowed");
        auto small = service->makeClientSettings();
        // A limit of 10000 against 20000-byte answers, one with an announced length and one
        // chunked.
        small.maximumDownloadBytes = 10000;
        const ScopedServiceSettings scoped (small);

        for (const auto* answer : { R"({"size": 20000})", R"({"size": 20000, "length": "chunked"})" })
        {
            service->reset();
            service->setAnswers ("/files/big", answer);
            juce::String url = service->getOrigin() + "/files/big";
            int length = -1;
            const auto block = corvex::downloadToMemoryBlock (url, length);
            EXPECT_FALSE (succeeded (block, length));
            // Whatever is kept stays within the limit, and the oversize answer is not retried: one
            // request each.
            EXPECT_LE (block.getSize(), 10000u);
            EXPECT_EQ (service->getRequests ("/files/big").size(), 1);
        }
    }

    {
        SCOPED_TRACE ("a server that stalls");
        // Settings made with 300 against an answer given a delay of 3; the call must give up and
        // return empty before the answer comes.
        const ScopedServiceSettings impatient (service->makeClientSettings (300));
        service->setAnswers ("/files/slow", R"({"size": 100, "delay": 3})");
        juce::String url = service->getOrigin() + "/files/slow";
        int length = -1;
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_EQ (corvex::downloadToMemoryBlock (url, length).getSize(), 0u);
        // The bound sits just under the delay set on the answer, so a client that waited for it
        // fails the check.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2900u);
    }
}
}
