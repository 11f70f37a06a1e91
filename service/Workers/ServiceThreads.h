#pragma once

#include "service/UserData.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>

/** The worker threads of the onboarding screens: one class per kind of request, each a
    `juce::Thread` that performs exactly one request per start, updates the account store where
    its request calls for it and hands its results to its owner on the message thread.

    Owner protocol. The owner sets the inputs, the store pointer and the callback, then starts the
    worker with `startWorker`; the inputs must not change while the worker runs. Before the owner is
    destroyed it raises `cancelled` and clears `store` (atomic exchanges); the worker's destructor
    then waits until `run()` has returned. A raised flag, or the destructor, ends a request in
    flight within a few tens of milliseconds: its answer counts as missing, so nothing of it
    reaches the store. A raised flag suppresses the result, and a result posted before the
    worker was destroyed is dropped without touching it. A null store pointer leaves the store
    alone.

    Results. Both codes of a request are -1 when no usable answer came. The callback is called on
    the message thread only; it may start another worker or destroy its own owner. */
namespace corvex
{
    class ComboBoxPersistenceManager;

    namespace detail
    {
        /** Posts a worker's result to the message thread and drops it there when the worker has
            gone or its cancel flag is up. Each worker owns one; its destructor invalidates it. */
        class ResultDelivery
        {
        public:
            ResultDelivery() = default;
            ~ResultDelivery() { invalidate(); }

            /** Copies the values and posts the call of `callback` with them, unless `cancelled`
                is up or no callback is installed. `cancelled` and `callback` are members of the
                worker that owns this object; they are read on the message thread only while the
                worker exists. */
            template <typename Callback, typename... Values>
            void post (const std::atomic<bool>& cancelled, const Callback& callback, Values... values)
            {
                if (cancelled.load() || ! callback)
                    return;

                juce::MessageManager::callAsync ([token = token, &cancelled, &callback,
                                                  results = std::make_tuple (std::move (values)...)]
                {
                    const std::lock_guard<std::recursive_mutex> guard (token->lock);

                    if (! token->workerExists || cancelled.load())
                        return;

                    // A copy, because the callback may destroy the worker that holds it.
                    auto call = callback;

                    if (call)
                        std::apply (call, results);
                });
            }

            /** From now on, nothing posted earlier touches the worker. Waits for a delivery that
                is running on another thread. */
            void invalidate()
            {
                const std::lock_guard<std::recursive_mutex> guard (token->lock);
                token->workerExists = false;
            }

        private:
            struct Token
            {
                std::recursive_mutex lock;
                bool workerExists = true;
            };

            const std::shared_ptr<Token> token = std::make_shared<Token>();

            JUCE_DECLARE_NON_COPYABLE (ResultDelivery)
        };

        /** The end of every worker's life: no delivery touches it any more, and its run is over. */
        void finishWorker (juce::Thread& worker, ResultDelivery& delivery);
    }

    /** Starts a worker for one more request. A worker whose last run has just posted its result
        may still be leaving `run`, and a running thread ignores a start: it is waited for. */
    void startWorker (juce::Thread& worker);

    /** Asks the service to e-mail a PIN; on status 200 creates or refreshes the user's record. */
    class CredentialGeneratorThread : public juce::Thread
    {
    public:
        using Callback = std::function<void (const juce::String& execId, int status, int returnCode,
                                             const juce::String& message)>;

        CredentialGeneratorThread();
        ~CredentialGeneratorThread() override;
        void run() override;

        juce::String email;
        std::atomic<ComboBoxPersistenceManager*> store { nullptr };
        /** The user wants a personalised profile; false means generic mode. */
        bool personal = false;
        Callback callback;
        std::atomic<bool> cancelled { false };

    private:
        detail::ResultDelivery delivery;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CredentialGeneratorThread)
    };

    /** Logs the user in with the PIN; touches no store. */
    class UserLoginThread : public juce::Thread
    {
    public:
        using Callback = CredentialGeneratorThread::Callback;

        UserLoginThread();
        ~UserLoginThread() override;
        void run() override;

        juce::String email;
        juce::String pin;
        Callback callback;
        std::atomic<bool> cancelled { false };

    private:
        detail::ResultDelivery delivery;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserLoginThread)
    };

    /** One status check of a user; merges the answer into the user's record. */
    class StatusCheckThread : public juce::Thread
    {
    public:
        using Callback = CredentialGeneratorThread::Callback;

        StatusCheckThread();
        ~StatusCheckThread() override;
        void run() override;

        juce::String email;
        std::atomic<ComboBoxPersistenceManager*> store { nullptr };
        Callback callback;
        std::atomic<bool> cancelled { false };

    private:
        detail::ResultDelivery delivery;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusCheckThread)
    };

    /** Asks for the QR code of the ear photograph and downloads its image; keeps the answer's
        codes in the user's record. `imageOk` is true when the image arrived whole. */
    class QrCodeGeneratorThread : public juce::Thread
    {
    public:
        using Callback = std::function<void (const juce::String& execId, int status, int returnCode,
                                             const juce::String& message, const juce::MemoryBlock& image,
                                             bool imageOk)>;

        QrCodeGeneratorThread();
        ~QrCodeGeneratorThread() override;
        void run() override;

        juce::String email;
        std::atomic<ComboBoxPersistenceManager*> store { nullptr };
        Callback callback;
        std::atomic<bool> cancelled { false };

    private:
        detail::ResultDelivery delivery;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QrCodeGeneratorThread)
    };

    /** Pulls the user's personalised profile, or the generic one, into the program folder
        (enciphered with the device key, named by the profile id) and records its ids.

        A profile file appears only whole: it is downloaded into memory, checked to be a readable
        SOFA file whose enciphered form deciphers again, and renamed into place. A file already
        under the id counts as present only when it deciphers to a readable SOFA file. A failed or
        cancelled download changes no file and no record. `newProfile`: a new profile was
        offered; `saved`: it is in the folder and recorded; `fault`: why its download brought no
        profile to save. */
    class PullClientThread : public juce::Thread
    {
    public:
        /** What went wrong with the download of an offered profile. */
        struct DownloadFault
        {
            enum class Kind
            {
                /** Nothing: no download ran, or it brought a readable profile. */
                none,
                /** No answer came, or the connection broke off. */
                noAnswer,
                /** The server answered with an error status. */
                errorStatus,
                /** The profile arrived cut short, or its bytes are no readable profile. */
                damaged
            };

            Kind kind = Kind::none;

            /** With `errorStatus`: the HTTP status, and the request id the answer carried (empty
                when it carried none). */
            int status = 0;
            juce::String execId;
        };

        using Callback = std::function<void (const juce::String& execId, int status, int returnCode,
                                             int genericStatus, int genericReturnCode,
                                             const juce::String& message, bool newProfile, bool saved,
                                             const DownloadFault& fault)>;

        PullClientThread();
        ~PullClientThread() override;
        void run() override;

        juce::String email;
        /** Fetch the generic profile instead of the personalised one. */
        bool generic = false;
        std::atomic<ComboBoxPersistenceManager*> store { nullptr };
        Callback callback;
        std::atomic<bool> cancelled { false };

    private:
        detail::ResultDelivery delivery;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PullClientThread)
    };

    /** The software-update check without a user, sent `startDelayMs` after the start (a raised
        cancel flag ends the wait). The download address is the "linux" member of
        "os_specific_download_url" when there is one, else "download_url". */
    class SoftwareCheckThread : public juce::Thread
    {
    public:
        using Callback = std::function<void (const juce::String& execId, int status, int returnCode,
                                             int updateStatus, int updateReturnCode,
                                             const juce::String& message, const juce::String& updateMessage,
                                             const juce::String& downloadUrl, const juce::String& releaseNotes,
                                             const juce::String& latestVersion, bool forceUpdate)>;

        SoftwareCheckThread();
        ~SoftwareCheckThread() override;
        void run() override;

        Callback callback;
        std::atomic<bool> cancelled { false };
        int startDelayMs = 0;

    private:
        detail::ResultDelivery delivery;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftwareCheckThread)
    };
}
