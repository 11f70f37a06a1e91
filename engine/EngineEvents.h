#pragma once

#include "service/ApiHelper.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

namespace sonoveil
{
/** Hands the engine's events to the interface on the message thread, whatever thread raised them.

    Raising an event only sets its pending flag: it never waits, locks or allocates, so the audio
    thread may raise events too (`callAsync` and `AsyncUpdater` lock and write to a pipe). A timer
    on the message thread polls the flags every `pollIntervalMs` and calls the listeners there.
    Events of one kind raised between two polls reach each listener once. A listener removed is
    never called again, not even for an event raised before its removal.

    While it has listeners, the hub is also the service client's status-check listener, so that
    the client's worker-thread callbacks become events as well.

    Threads: `addListener` and `removeListener` on the message thread or with the message
    manager locked; `connectStatusChecks` and `disconnectStatusChecks` on the message thread;
    the `raise` functions and `isMessageThread` on any thread. Polling runs
    from `startPolling` until `stopPolling` or destruction, which may happen on another thread
    once no listener is left. */
class EngineEvents : private juce::Timer,
                     private corvex::ApiHelper::StatusCheckListener
{
public:
    /** Called on the message thread only. Every event has an empty default. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A custom channel order was applied (`SonoveilAudioProcessor::setSolosAndMutesOrder`). */
        virtual void customOrderChanged() {}

        /** The account store was saved; false when its file could not be written. After several
            saves between two polls, the outcome of the last. */
        virtual void presetsSaved (bool fileWritten) { juce::ignoreUnused (fileWritten); }

        /** A status check of the selected user has finished, answered or not. */
        virtual void statusCheckFinished() {}

        /** A new headphone list was applied and stored (`ApiHelper::getHeadphoneResource`). */
        virtual void headphoneListChanged() {}

        /** A pass over the headphone list's downloadable EQ libraries has ended. */
        virtual void headphoneLibrariesChecked() {}

        /** A saved state was applied: the options kept outside the parameter tree (the
            bypass flags, the solo options) may have changed with it. */
        virtual void stateRestored() {}
    };

    static constexpr int pollIntervalMs = 25;

    /** `beforeDelivery` runs on the message thread at every poll, before the events: work that
        the owner deferred from other threads. It may raise events, which the same poll delivers. */
    explicit EngineEvents (std::function<void()> beforeDelivery = {});
    ~EngineEvents() override;

    /** Starts the polling timer when a message manager exists; takes the calling thread as the
        message thread when it is. Not on the audio thread (the timer list has a lock). */
    void startPolling();
    void stopPolling();

    /** Message thread, or a thread holding the message manager's lock. A listener is
        registered at most once. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Makes the hub the client's status-check listener whenever the hub has listeners (and
        nothing otherwise, so the client still tells whether anyone received a check). Nothing
        else may set the client's listener then. Disconnect before the client is destroyed. */
    void connectStatusChecks (corvex::ApiHelper& client);
    void disconnectStatusChecks();

    //==============================================================================================
    // Any thread, the audio thread included.

    void raiseCustomOrderChanged() noexcept;
    void raisePresetsSaved (bool fileWritten) noexcept;
    void raiseStatusCheckFinished() noexcept;
    void raiseHeadphoneListChanged() noexcept;
    void raiseHeadphoneLibrariesChecked() noexcept;
    void raiseStateRestored() noexcept;

    /** True on the thread that polls (the message thread); false before that thread is known.
        Lock-free, unlike `MessageManager::isThisTheMessageThread`. */
    bool isMessageThread() const noexcept;

    /** True from `startPolling` while a message manager exists, until `stopPolling`. */
    bool isPolling() const noexcept;

    /** Runs the owner's deferred work and delivers what is pending (message thread); the timer
        calls it, and so may a caller that must not wait for the next poll. */
    void deliverPendingEvents();

private:
    void timerCallback() override;

    void statusCheckCallback() override;
    void headphoneResourceCallback() override;
    void linearPhaseReloadCallback() override;
    void linearPhaseUnloadCallback() override;
    void externalHeadphoneLibrariesCallback() override;

    void rememberMessageThread() noexcept;
    void releaseStatusChecks();
    void updateStatusCheckRegistration();

    template <typename Call>
    void callListeners (Call&& call);

    enum SaveOutcome : int { noSave = 0, saveWritten = 1, saveFailed = 2 };

    std::atomic<bool> customOrderPending { false };
    std::atomic<int> savePending { noSave };
    std::atomic<bool> statusCheckPending { false };
    std::atomic<bool> headphoneListPending { false };
    std::atomic<bool> headphoneLibrariesPending { false };
    std::atomic<bool> stateRestoredPending { false };

    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    std::atomic<bool> polling { false };

    std::function<void()> beforeDelivery;
    std::vector<Listener*> listeners;            // message thread only
    corvex::ApiHelper* statusClient = nullptr;   // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineEvents)
};
} // namespace sonoveil
