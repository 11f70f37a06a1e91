/*
 * Runs one synchronous HTTPS request on a libcurl easy handle that a private multi handle drives,
 * so the wait can be broken every abortPollMs to check for abort requests. performHttpsRequest
 * fills a Transfer, points the body, header and progress callbacks at it and lets performAbortably
 * run the loop. The callbacks record an over-long body, whether the final answer's headers
 * arrived, and stalled progress; the outcome is then chosen from those flags and curl's result
 * code. Abort requests come from a thread_local flag pointer that ScopedTransferAbort sets and
 * restores per thread, together with the JUCE thread's own exit request.
 */
#include "service/platform/HttpsClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace sonoveil::platform
{
namespace
{
    // Per thread, the flag of the innermost ScopedTransferAbort, or null when none is alive on
    // this thread; each scope saves the pointer it replaces and puts it back, so scopes nest.
    thread_local const std::atomic<bool>* transferAbortFlag = nullptr;

    /** How long the transfer loop sleeps at most before it looks at the abort flags again. */
    constexpr int abortPollMs = 20;

    struct MultiDeleter
    {
        void operator() (CURLM* multi) const noexcept { curl_multi_cleanup (multi); }
    };

    void initialiseCurlOnce()
    {
        // curl_global_init is not thread-safe itself; requests start on several worker threads.
        static std::once_flag once;
        std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
    }

    struct EasyDeleter
    {
        void operator() (CURL* handle) const noexcept { curl_easy_cleanup (handle); }
    };

    struct HeaderListDeleter
    {
        void operator() (curl_slist* list) const noexcept { curl_slist_free_all (list); }
    };

    // State shared by the three callbacks and the transfer loop for one request; curl holds its
    // address, so it must outlive the perform call.
    struct Transfer
    {
        CURL* handle = nullptr;
        juce::MemoryOutputStream body;
        size_t maximumBytes = 0;
        bool tooLong = false;
        // True once the last header block read belongs to a final answer; each later redirect or
        // interim block sets it again.
        bool finalHeadersReceived = false;

        int timeoutMs = 0;
        // Starts at -1 so the first progress call, at 0 bytes, counts as progress and restarts the
        // stall clock.
        curl_off_t lastProgress = -1;
        juce::uint32 lastProgressTime = 0;

        int deadlineMs = 0;
        juce::uint32 startTime = 0;

        /** Asked to stop, or past the whole request's deadline. */
        bool shouldEnd() const noexcept
        {
            if (ScopedTransferAbort::shouldAbort())
                return true;

            // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond
            // counter; with deadlineMs 30000 the request ends at the first check after 30 s,
            // however many bytes flowed.
            return deadlineMs > 0 && juce::Time::getMillisecondCounter() - startTime > static_cast<juce::uint32> (deadlineMs);
        }
    };

    // Refuses any chunk that would take the total past maximumBytes: with 64 MiB allowed and 63.9
    // MiB held, a 200 KiB chunk sets tooLong and returns 0, which makes curl stop with a write
    // error.
    size_t writeBody (char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        const auto numBytes = size * count;

        if (transfer.body.getDataSize() + numBytes > transfer.maximumBytes)
        {
            transfer.tooLong = true;
            return 0;
        }

        transfer.body.write (data, numBytes);
        return numBytes;
    }

    // Passes every header line through and only watches for the blank line that ends a block;
    // every followed redirect or interim answer brings its own block, so the last block read
    // decides.
    size_t readHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        const auto numBytes = size * count;
        const bool blankLine = (numBytes == 2 && data[0] == '\r' && data[1] == '\n')
                            || (numBytes == 1 && data[0] == '\n');

        if (blankLine)
        {
            // The end of one answer's headers. A redirect that will be followed, or an interim
            // answer, is not the final one.
            long code = 0;
            curl_easy_getinfo (transfer.handle, CURLINFO_RESPONSE_CODE, &code);
            // 200 or 404 counts as final; 100 or 302 does not.
            transfer.finalHeadersReceived = code >= 200 && ! (code >= 300 && code < 400);
        }

        return numBytes;
    }

    // Returning nonzero makes curl stop with an aborted result. Abort requests and the deadline
    // are checked first; then, with a positive timeoutMs, the transfer ends once the bytes down
    // plus up have not changed for longer than timeoutMs.
    int watchProgress (void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto& transfer = *static_cast<Transfer*> (user);

        if (transfer.shouldEnd())
            return 1;

        if (transfer.timeoutMs <= 0)
            return 0;

        const auto now = juce::Time::getMillisecondCounter();
        const auto progress = downloaded + uploaded;

        if (progress != transfer.lastProgress)
        {
            transfer.lastProgress = progress;
            transfer.lastProgressTime = now;
            return 0;
        }

        // Example: timeoutMs 60000, last change at counter 1000, now 61500: 60500 exceeds 60000,
        // so the transfer ends.
        return now - transfer.lastProgressTime > static_cast<juce::uint32> (transfer.timeoutMs) ? 1 : 0;
    }

    bool addHeaders (CURL* handle, const juce::String& extraHeaders, std::unique_ptr<curl_slist, HeaderListDeleter>& list)
    {
        // An empty value removes a header curl would add by itself: no "Expect: 100-continue"
        // round trip, and no "Accept" that the service never asked for.
        juce::StringArray lines { "Expect:", "Accept:" };
        lines.addTokens (extraHeaders, "\n", {});

        for (auto line : lines)
        {
            line = line.trimEnd();

            if (line.isEmpty())
                continue;

            if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Accept-Encoding"))
            {
                // Set this way, curl sends the header with exactly this value and decodes the answer.
                const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
                curl_easy_setopt (handle, CURLOPT_ACCEPT_ENCODING, value.toRawUTF8());
                continue;
            }

            // curl_slist_append returns the list head, which is the same pointer once the list is
            // non-empty, or null on failure, leaving the old list intact.
            auto* extended = curl_slist_append (list.get(), line.toRawUTF8());

            if (extended == nullptr)
                return false;

            // Released first so that reset, handed that same head, does not free the list it takes
            // back.
            list.release();
            list.reset (extended);
        }

        return curl_easy_setopt (handle, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK;
    }
}

namespace
{
    /** curl_easy_perform, except that the wait for the other side is cut into short stretches
        between which the abort flags are read: the easy interface may sleep up to a second
        between progress calls while nothing arrives. */
    CURLcode performAbortably (CURL* handle, const Transfer& transfer)
    {
        // Cleaned up on return, after the easy handle has been removed from it below; the easy
        // handle stays with the caller for the status and length queries.
        std::unique_ptr<CURLM, MultiDeleter> multi (curl_multi_init());

        if (multi == nullptr || curl_multi_add_handle (multi.get(), handle) != CURLM_OK)
            return CURLE_FAILED_INIT;

        // Stays the result when the loop is left through shouldEnd, so an abort looks the same as
        // one signalled from the progress callback.
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;

        for (;;)
        {
            int running = 0;

            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
            {
                result = CURLE_FAILED_INIT;
                break;
            }

            if (running == 0)
            {
                int queued = 0;

                while (auto* message = curl_multi_info_read (multi.get(), &queued))
                    if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
                        result = message->data.result;

                break;
            }

            if (transfer.shouldEnd())
                break;

            // Waits for socket activity or abortPollMs, whichever comes first, so shouldEnd is
            // checked at least every 20 ms even while the server is silent.
            if (curl_multi_poll (multi.get(), nullptr, 0, abortPollMs, nullptr) != CURLM_OK)
            {
                result = CURLE_FAILED_INIT;
                break;
            }
        }

        curl_multi_remove_handle (multi.get(), handle);
        return result;
    }
}

ScopedTransferAbort::ScopedTransferAbort (const std::atomic<bool>& flag) noexcept
    : previous (transferAbortFlag)
{
    transferAbortFlag = &flag;
}

ScopedTransferAbort::~ScopedTransferAbort()
{
    transferAbortFlag = previous;
}

bool ScopedTransferAbort::shouldAbort() noexcept
{
    if (transferAbortFlag != nullptr && transferAbortFlag->load())
        return true;

    return juce::Thread::currentThreadShouldExit();
}

HttpsResponse performHttpsRequest (const HttpsRequest& request)
{
    HttpsResponse response;

    try
    {
        initialiseCurlOnce();

        std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());

        if (easy == nullptr)
            return response;

        auto* handle = easy.get();
        Transfer transfer;
        transfer.handle = handle;
        transfer.maximumBytes = request.maximumBytes;
        transfer.timeoutMs = request.timeoutMs;
        // Both the stall clock and the deadline start here, before connecting, so connection
        // set-up counts toward each.
        transfer.lastProgressTime = juce::Time::getMillisecondCounter();
        transfer.deadlineMs = request.deadlineMs;
        transfer.startTime = transfer.lastProgressTime;

        const std::string url = request.url.toStdString();
        const std::string body = request.body.toStdString();
        std::unique_ptr<curl_slist, HeaderListDeleter> headers;

        // The chain stops at the first option curl rejects. MAXFILESIZE_LARGE refuses an answer
        // whose announced length is past the limit before any body arrives; NOPROGRESS 0 is what
        // turns the progress callback on.
        bool ok = curl_easy_setopt (handle, CURLOPT_URL, url.c_str()) == CURLE_OK
               // Only https, for the first address and every redirect: no file://, no plain http.
               && curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, request.maximumRedirects > 0 ? 1L : 0L) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_MAXREDIRS, static_cast<long> (request.maximumRedirects)) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t> (request.maximumBytes)) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, readHeader) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_XFERINFOFUNCTION, watchProgress) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK
               && curl_easy_setopt (handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK
               && addHeaders (handle, request.extraHeaders, headers);

        if (request.timeoutMs > 0)
            ok = ok && curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (request.timeoutMs)) == CURLE_OK;

        if (request.certificateAuthorityFile.existsAsFile())
        {
            // The given authorities replace the system's store entirely.
            const auto path = request.certificateAuthorityFile.getFullPathName().toStdString();
            ok = ok && curl_easy_setopt (handle, CURLOPT_CAINFO, path.c_str()) == CURLE_OK
                    && curl_easy_setopt (handle, CURLOPT_CAPATH, nullptr) == CURLE_OK;
        }

        // Any method other than exactly "POST" is sent as a GET, and only a POST sends body; the
        // size is given so curl does not measure the string.
        if (request.method == "POST")
            ok = ok && curl_easy_setopt (handle, CURLOPT_POST, 1L) == CURLE_OK
                    && curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (body.size())) == CURLE_OK
                    && curl_easy_setopt (handle, CURLOPT_POSTFIELDS, body.c_str()) == CURLE_OK;
        else
            ok = ok && curl_easy_setopt (handle, CURLOPT_HTTPGET, 1L) == CURLE_OK;

        if (! ok)
            return response;

        const auto result = performAbortably (handle, transfer);

        long code = 0;
        // Read even after a failure: code is 0 when no answer came, and length stays -1 when none
        // was announced.
        curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &code);
        curl_off_t length = -1;
        curl_easy_getinfo (handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);

        // Checked first, so an over-long answer is reported with its status although curl reports
        // a write error; its body is dropped.
        if (transfer.tooLong || result == CURLE_FILESIZE_EXCEEDED)
        {
            response.outcome = HttpsResponse::Outcome::tooLong;
            response.statusCode = static_cast<int> (code);
            return response;
        }

        // A transfer cut short in its body keeps what arrived; any other failure after the final
        // headers is interrupted, and a failure before them keeps the default failed outcome with
        // status 0.
        if (result == CURLE_OK)
            response.outcome = HttpsResponse::Outcome::complete;
        else if (result == CURLE_PARTIAL_FILE && transfer.finalHeadersReceived)
            response.outcome = HttpsResponse::Outcome::cutShort;
        else if (transfer.finalHeadersReceived)
            response.outcome = HttpsResponse::Outcome::interrupted;
        else
            return response;

        response.statusCode = static_cast<int> (code);
        response.reportedLength = length;
        response.body = transfer.body.getMemoryBlock();
    }
    catch (...)
    {
        // Memory exhaustion while growing an answer; the caller sees no answer.
        response = {};
    }

    return response;
}
}
