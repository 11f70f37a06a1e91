#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The one HTTPS layer of the program (libcurl underneath). Only https addresses are ever
    fetched, redirects included, and the server's certificate is always verified. Each call is
    synchronous, shares nothing with other calls and may run on any thread except the audio
    thread. */
namespace sonoveil::platform
{
    struct HttpsRequest
    {
        juce::String url;

        /** "GET" or "POST"; a POST sends `body`. */
        juce::String method { "GET" };
        juce::String body;

        /** Extra header lines separated by line feeds. An "Accept-Encoding" line is sent as given
            and makes the answer be decoded (gzip, deflate) before it is returned. */
        juce::String extraHeaders;

        /** Limits the connection set-up, and then any stretch without a byte in either
            direction; 0 or less means no limit. */
        int timeoutMs = 60000;

        /** Limits the whole request, from its start to the last byte, however steadily the other
            side trickles; 0 or less means no limit. Passing it ends the request like a time-out. */
        int deadlineMs = 0;

        int maximumRedirects = 5;

        /** An answer (decoded) longer than this, or announcing a longer length, is refused. */
        size_t maximumBytes = 64 * 1024 * 1024;

        /** Certificate authorities to trust instead of the system's; a non-existent file means
            the system's store. */
        juce::File certificateAuthorityFile;
    };

    struct HttpsResponse
    {
        enum class Outcome
        {
            /** No answer: refused or failed connection, certificate or protocol refused, time-out
                before the answer's headers, too many redirects. */
            failed,
            /** An answer came but was longer than `maximumBytes`; nothing of it is returned
                except the status. */
            tooLong,
            /** The headers of the final answer arrived but then the connection broke (a reset, a
                time-out, an abort). */
            interrupted,
            /** The other side closed the connection before the body reached the length it
                announced: the answer came, cut short. */
            cutShort,
            complete
        };

        Outcome outcome = Outcome::failed;

        /** HTTP status of the final answer; 0 when there was none. */
        int statusCode = 0;

        /** The length the final answer announced; -1 when it announced none. */
        juce::int64 reportedLength = -1;

        /** The bytes received (decoded when the request announced encodings). */
        juce::MemoryBlock body;
    };

    /** Performs one request; never throws.

        A request ends early, with no answer (as `failed`, or `interrupted` once the final
        headers were in), when the calling thread is asked to stop: a `juce::Thread` whose
        `threadShouldExit()` holds, or a raised flag of a `ScopedTransferAbort` alive on the
        calling thread. The flag is looked at every few tens of milliseconds, also while the
        other side is silent, so nobody who waits for such a thread waits on the network. */
    HttpsResponse performHttpsRequest (const HttpsRequest& request);

    /** For its lifetime, every request made on the constructing thread also ends once `flag`
        is raised (from any thread). Scopes nest; the innermost flag counts, together with the
        thread's own exit request. */
    class ScopedTransferAbort
    {
    public:
        explicit ScopedTransferAbort (const std::atomic<bool>& flag) noexcept;
        ~ScopedTransferAbort();

        /** Whether the calling thread's requests should end now. */
        static bool shouldAbort() noexcept;

    private:
        const std::atomic<bool>* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedTransferAbort)
    };
}
