/*
 * Runs each onboarding request on its own worker thread. Each run() holds a ScopedTransferAbort
 * bound to its cancel flag and sends one request through request(). It may then write the answer
 * into the account store, and finally hands the codes to its ResultDelivery, which calls the owner
 * back on the message thread. The store pointer is loaded again right before every write, so an
 * owner that clears it during a request leaves the store untouched. finishWorker invalidates the
 * delivery before stopping the thread, so nothing posted after that point reaches a dying worker.
 */
#include "service/Workers/ServiceThreads.h"
#include "service/Workers/ProfileFiles.h"

#include "service/ComboBoxPersistenceManager.h"
#include "service/ServiceRequests.h"
#include "service/platform/HttpsClient.h"

namespace corvex
{
namespace
{
    /** The four values of an answer; both codes -1 when no usable answer came. */
    struct Answer
    {
        // Kept beside the parsed object so the store-writing runs can test the raw answer with
        // isStandInAnswer.
        juce::var value;
        // Whatever handleResponse returns. Every run tests it for null before reading members from
        // it.
        juce::DynamicObject* object = nullptr;
        juce::String execId;
        int status = -1;
        int returnCode = -1;
        juce::String message;
    };

    /** The second form of the request, always a POST, read with handleResponse. */
    Answer request (const juce::String& endpoint, const juce::String& userId, const juce::String& oneTimePassword,
                    bool device, bool credential, bool hrtfInfo, bool softwareUpdate, bool update,
                    const UserData& record, bool generic)
    {
        Answer answer;
        answer.value = callEndpoint (endpoint, userId, oneTimePassword, device, credential, hrtfInfo,
                                     softwareUpdate, update, record, true, generic);
        answer.object = handleResponse (answer.value, answer.execId, answer.status, answer.returnCode, answer.message);
        return answer;
    }

    /** The last element of an answer object's list member, when it is an object. */
    juce::DynamicObject* lastEntry (const juce::DynamicObject& object, const char* member)
    {
        // A missing member gives a void var, and getArray and getDynamicObject give null for the
        // wrong type, so any malformed list yields nullptr. Of a list of three entries, only the
        // third is returned.
        const auto list = object.getProperty (member);

        if (const auto* entries = list.getArray(); entries != nullptr && ! entries->isEmpty())
            return entries->getLast().getDynamicObject();

        return nullptr;
    }

    constexpr const char* credentialEndpoint = "credential-generator/v1.0?client_name=";
    constexpr const char* loginEndpoint = "user-login/v1.0?client_name=";
    constexpr const char* qrCodeEndpoint = "qr-code-generator/v1.0?client_name=";
    constexpr const char* pullEndpoint = "pull-client/v1.1?client_name=";

    // Caps the QR image download: at most five tries, and fewer once one succeeds.
    constexpr int maximumImageDownloads = 5;
}

namespace detail
{
    void finishWorker (juce::Thread& worker, ResultDelivery& delivery)
    {
        // Invalidated first, so a result posted moments ago is dropped even though run() may still
        // be finishing. The token lock is recursive because a callback may destroy its own worker,
        // re-entering here on the same thread.
        delivery.invalidate();

        // A request in flight ends within a few tens of milliseconds (the transport watches the
        // thread's exit request), so closing a window never waits on the network.
        worker.signalThreadShouldExit();

        // Polls every 2 ms until run() has returned. This is called from the derived destructor's
        // body, so the members run() reads (email, callback, delivery) are still alive while it
        // waits.
        while (worker.isThreadRunning())
            juce::Thread::sleep (2);
    }
}

void startWorker (juce::Thread& worker)
{
    // Waits without a timeout for the previous run to leave run(), so a callback that restarts the
    // same worker from its own result gets a new run instead of an ignored start.
    worker.waitForThreadToExit (-1);
    worker.startThread();
}

//==================================================================================================
CredentialGeneratorThread::CredentialGeneratorThread() : juce::Thread ("SonoveilCredentialGeneratorThread") {}
CredentialGeneratorThread::~CredentialGeneratorThread() { detail::finishWorker (*this, delivery); }

void CredentialGeneratorThread::run()
{
    // Held for the whole run, so every transfer inside it, retries included, is ended once
    // cancelled is raised.
    const sonoveil::platform::ScopedTransferAbort abortWhenCancelled (cancelled);
    const auto answer = request (credentialEndpoint, email, {}, true, true, false, false, false, {}, false);

    // Status 200 is required, so a failed request or a missing answer (both codes -1) creates no
    // record. The store is read only after the request, so an owner that cleared it meanwhile is
    // left alone.
    if (auto* accounts = store.load(); accounts != nullptr && answer.status == 200)
        accounts->createData (email, personal);

    delivery.post (cancelled, callback, answer.execId, answer.status, answer.returnCode, answer.message);
}

//==================================================================================================
UserLoginThread::UserLoginThread() : juce::Thread ("SonoveilUserLoginThread") {}
UserLoginThread::~UserLoginThread() { detail::finishWorker (*this, delivery); }

void UserLoginThread::run()
{
    const sonoveil::platform::ScopedTransferAbort abortWhenCancelled (cancelled);
    // The PIN goes in the one-time-password slot; no device, record or store is involved.
    const auto answer = request (loginEndpoint, email, pin, false, false, false, false, false, {}, false);
    delivery.post (cancelled, callback, answer.execId, answer.status, answer.returnCode, answer.message);
}

//==================================================================================================
StatusCheckThread::StatusCheckThread() : juce::Thread ("SonoveilStatusCheckThread") {}
StatusCheckThread::~StatusCheckThread() { detail::finishWorker (*this, delivery); }

void StatusCheckThread::run()
{
    const sonoveil::platform::ScopedTransferAbort abortWhenCancelled (cancelled);
    UserData record;

    // Without a store the record stays at its defaults (empty texts, zeros, false), and the
    // request is sent with that.
    if (auto* accounts = store.load())
        accounts->loadData (email, record);

    // The record's ids make the request carry the two profile-update checks.
    const auto answer = request (statusEndpoint, email, {}, true, false, true, true, false, record, false);

    // Loaded again rather than reusing the pointer from before the request, because the owner may
    // clear it while the request is in flight.
    if (auto* accounts = store.load(); accounts != nullptr && ! isStandInAnswer (answer.value))
        accounts->createData (email, answer.object);

    delivery.post (cancelled, callback, answer.execId, answer.status, answer.returnCode, answer.message);
}

//==================================================================================================
QrCodeGeneratorThread::QrCodeGeneratorThread() : juce::Thread ("SonoveilQrCodeGeneratorThread") {}
QrCodeGeneratorThread::~QrCodeGeneratorThread() { detail::finishWorker (*this, delivery); }

void QrCodeGeneratorThread::run()
{
    const sonoveil::platform::ScopedTransferAbort abortWhenCancelled (cancelled);
    const auto answer = request (qrCodeEndpoint, email, {}, false, false, false, false, false, {}, false);

    juce::String imageUrl;

    // A null object leaves imageUrl empty, so no download is attempted and imageOk stays false.
    if (answer.object != nullptr)
        imageUrl = answer.object->getProperty ("qr_image_url").toString();

    juce::MemoryBlock image;
    bool imageOk = false;

    if (imageUrl.isNotEmpty() && imageUrl.startsWith ("http"))
    {
        // The downloader does nothing once a length was reported, so only downloads that
        // reported none are tried again.
        int length = -1;

        // downloadSucceeded is tested before each attempt, so the first success ends the loop and
        // no more than maximumImageDownloads downloads run.
        for (int attempt = 0; attempt < maximumImageDownloads && ! downloadSucceeded (image, length); ++attempt)
            image = downloadToMemoryBlock (imageUrl, length);

        // Tested again because the loop can also end by running out of attempts.
        imageOk = downloadSucceeded (image, length);
    }

    // The answer's codes are recorded even when the image failed. The image itself is only posted
    // to the callback, never stored.
    if (auto* accounts = store.load(); accounts != nullptr && ! isStandInAnswer (answer.value))
        accounts->updateQRInfo (email, answer.object);

    delivery.post (cancelled, callback, answer.execId, answer.status, answer.returnCode, answer.message,
                   std::move (image), imageOk);
}

//==================================================================================================
PullClientThread::PullClientThread() : juce::Thread ("SonoveilPullClientThread") {}
PullClientThread::~PullClientThread() { detail::finishWorker (*this, delivery); }

void PullClientThread::run()
{
    const sonoveil::platform::ScopedTransferAbort abortWhenCancelled (cancelled);
    const auto answer = request (pullEndpoint, email, {}, true, false, false, false, true, {}, generic);

    // These stay -1 in personalised mode, and in generic mode when the answer has no
    // generic_hrtf_info object.
    int genericStatus = -1;
    int genericReturnCode = -1;
    bool newProfile = false;
    bool saved = false;
    DownloadFault fault;

    // Downloads the profile into memory and stores it whole; false when the run was cancelled
    // meanwhile (nothing is written then and nothing is reported).
    const auto fetchAndStore = [this, &fault] (juce::String url, const juce::File& file, bool& stored)
    {
        int length = -1;
        DownloadReport report;
        const auto profile = downloadToMemoryBlock (url, length, report);

        // Checked before the bytes are judged: a cancelled transfer ends early, and its partial
        // bytes must be neither reported as damaged nor written.
        if (cancelled.load())
            return false;

        // Each told apart from a failed write, which is the disk's fault, not the download's.
        using Outcome = DownloadReport::Outcome;

        // The first matching case wins. A download with an answer and no error status can still be
        // marked damaged when it fails the length check or the SOFA check.
        if (report.outcome == Outcome::noAnswer)
            fault = { DownloadFault::Kind::noAnswer, 0, {} };
        else if (report.outcome == Outcome::errorStatus)
            fault = { DownloadFault::Kind::errorStatus, report.status, report.execId };
        else if (! downloadSucceeded (profile, length) || ! profiles::isReadableProfile (profile.getData(), profile.getSize()))
            fault = { DownloadFault::Kind::damaged, 0, {} };

        // With fault still none, stored is false for one of two reasons: the owner cleared the
        // store, or the disk write failed. Only a clean download with a present store is written.
        stored = store.load() != nullptr && fault.kind == DownloadFault::Kind::none && profiles::storeProfile (file, profile);
        // True means only that the run was not cancelled; the result itself is in stored.
        return true;
    };

    // With no store or no answer object, nothing is pulled, and newProfile and saved both stay
    // false.
    if (auto* accounts = store.load(); accounts != nullptr && answer.object != nullptr)
    {
        if (generic)
        {
            if (auto* info = answer.object->getProperty ("generic_hrtf_info").getDynamicObject())
            {
                // A missing member converts to 0, so an info object without status_code never
                // passes the 200 test below.
                genericStatus = static_cast<int> (info->getProperty ("status_code"));
                genericReturnCode = static_cast<int> (info->getProperty ("return_code"));

                auto* entry = genericStatus == 200 ? lastEntry (*info, "urls") : nullptr;

                // Both tests refuse an id that is no plain file name.
                if (entry != nullptr && (accounts->genericHrtfFTU (email, entry) || accounts->genericHrtfIsNew (email, entry)))
                {
                    newProfile = true;
                    const juce::File file (accounts->getExternalFilePath (entry->getProperty ("id").toString()));

                    // A complete file already under this id is reused instead of downloaded again.
                    // An empty or truncated one fails this test and is replaced.
                    if (profiles::isUsableProfileFile (file))
                    {
                        saved = true;
                    }
                    else if (! fetchAndStore (entry->getProperty ("url").toString(), file, saved))
                    {
                        // Cancelled: returns without posting anything at all.
                        return;
                    }

                    // The record is written only if the owner still holds the store. saved then
                    // becomes the record update's own result, so a file on disk without its record
                    // does not count as saved.
                    if (saved)
                        if (auto* current = store.load())
                            saved = current->updateGenericURLs (email, entry);
                }
            }
        }
        else
        {
            // Personalised mode reads the top-level status, while generic mode reads the status
            // inside generic_hrtf_info.
            auto* entry = answer.status == 200 ? lastEntry (*answer.object, "urls") : nullptr;

            if (entry != nullptr && accounts->hrtfIsNew (email, entry))
            {
                newProfile = true;
                const juce::File file (accounts->getExternalFilePath (entry->getProperty ("hrtf_id").toString()));

                // Unlike the generic branch, no existing file is checked first, so the
                // personalised profile is always downloaded again.
                if (! fetchAndStore (entry->getProperty ("hrtf_url").toString(), file, saved))
                    return;

                if (saved)
                    if (auto* current = store.load())
                        saved = current->updateURLs (email, entry);
            }
        }
    }

    delivery.post (cancelled, callback, answer.execId, answer.status, answer.returnCode, genericStatus,
                   genericReturnCode, answer.message, newProfile, saved, fault);
}

//==================================================================================================
SoftwareCheckThread::SoftwareCheckThread() : juce::Thread ("SonoveilSoftwareCheckThread") {}
SoftwareCheckThread::~SoftwareCheckThread() { detail::finishWorker (*this, delivery); }

void SoftwareCheckThread::run()
{
    const sonoveil::platform::ScopedTransferAbort abortWhenCancelled (cancelled);
    // The elapsed time is an unsigned difference, which stays correct across a wrap of the
    // millisecond counter.
    const auto start = juce::Time::getMillisecondCounter();

    // jmax makes a negative delay count as zero, so no wait happens.
    while (juce::Time::getMillisecondCounter() - start < static_cast<juce::uint32> (juce::jmax (0, startDelayMs)))
    {
        // Reads the abort state set up above, so raising cancelled ends the wait within one sleep.
        if (sonoveil::platform::ScopedTransferAbort::shouldAbort())
            return;

        // Each sleep is at most 10 ms. For startDelayMs 25 the loop sleeps 10, 10 and 10 ms and
        // leaves after about 30 ms; for 4 it sleeps 4 ms at a time.
        juce::Thread::sleep (juce::jmin (10, startDelayMs));
    }

    // Sent without an email or a record; only the device and software-update parts are requested.
    const auto answer = request (statusEndpoint, {}, {}, true, false, false, true, false, {}, false);

    int updateStatus = -1;
    int updateReturnCode = -1;
    bool forceUpdate = false;
    juce::String updateMessage, downloadUrl, releaseNotes, latestVersion;

    if (answer.object != nullptr)
    {
        if (auto* info = answer.object->getProperty ("software_update_info").getDynamicObject())
        {
            const auto status = static_cast<int> (info->getProperty ("status_code"));
            const auto returnCode = static_cast<int> (info->getProperty ("return_code"));

            // Besides 200, only the pair 403 with return code 1 is read. Any other status leaves
            // every update field empty and both update codes at -1.
            if (status == 200 || (status == 403 && returnCode == 1))
            {
                // This system's own build when the service names one, else the general page.
                if (auto* perSystem = info->getProperty ("os_specific_download_url").getDynamicObject();
                    perSystem != nullptr && perSystem->hasProperty ("linux"))
                    downloadUrl = perSystem->getProperty ("linux").toString();
                else
                    downloadUrl = info->getProperty ("download_url").toString();

                // Any value other than 1, including a missing member (0), means the update is not
                // forced.
                forceUpdate = static_cast<int> (info->getProperty ("force_update")) == 1;
                releaseNotes = info->getProperty ("release_notes").toString();
                latestVersion = info->getProperty ("latest_release_version").toString();
                updateMessage = info->getProperty ("message").toString();
                updateStatus = status;
                updateReturnCode = returnCode;
            }
        }
    }

    if (cancelled.load())
        return;

    // The strings and codes are copied into the posted tuple, so the locals may go out of scope
    // once this returns.
    delivery.post (cancelled, callback, answer.execId, answer.status, answer.returnCode, updateStatus,
                   updateReturnCode, answer.message, updateMessage, downloadUrl, releaseNotes, latestVersion,
                   forceUpdate);
}
}
