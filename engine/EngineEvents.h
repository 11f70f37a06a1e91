#pragma once

#include "service/ApiHelper.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace sonoveil
{
/** Hands the engine's events to the interface on the message thread, whatever thread raised them.

    Raising an event sets its pending flag and wakes the hub: a timer on the message thread then
    polls every `pollIntervalMs` and calls the listeners there, until a poll finds nothing new.
    Events of one kind raised between two polls reach each listener once. A listener removed is
    never called again, not even for an event raised before its removal.

    At rest the timer only ticks every `idlePollIntervalMs`, for the owner's deferred work: the
    audio thread leaves that as flags of the owner's own and cannot wake the hub (waking takes the
    timer list's lock, and `callAsync` and `AsyncUpdater` lock and write to a pipe), so the idle
    tick is what picks it up.

    While it has listeners, the hub is also the service client's status-check listener, so that
    the client's worker-thread callbacks become events as well.

    Threads: `addListener` and `removeListener` on the message thread or with the message
    manager locked; `connectStatusChecks` and `disconnectStatusChecks` on the message thread;
    the `raise` functions on any thread but the audio thread; `isMessageThread` on any thread.
    Polling runs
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

    /** The poll's pace while events are on their way, and at rest. */
    static constexpr int pollIntervalMs = 25;
    static constexpr int idlePollIntervalMs = 250;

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
    // Any thread but the audio thread (each wakes the hub, which takes the timer list's lock).

    void raiseCustomOrderChanged();
    void raisePresetsSaved (bool fileWritten);
    void raiseStatusCheckFinished();
    void raiseHeadphoneListChanged();
    void raiseHeadphoneLibrariesChecked();
    void raiseStateRestored();

    /** True on the thread that polls (the message thread); false before that thread is known.
        Lock-free, unlike `MessageManager::isThisTheMessageThread`. */
    bool isMessageThread() const noexcept;

    /** True from `startPolling` while a message manager exists, until `stopPolling`. */
    bool isPolling() const noexcept;

    /** The timer's current period: `pollIntervalMs` while woken, `idlePollIntervalMs` at rest,
        0 when not polling. */
    int getPollIntervalMs() const noexcept;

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

    /** Starts the quick poll unless it runs already (any thread but the audio thread). */
    void wake();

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

    // Whether the timer runs at the quick pace, or a raise since the last poll asked it to. The
    // lock keeps waking, going idle and stopping from racing: no raise after `stopPolling`
    // restarts the timer, and none is left waiting for the idle tick.
    std::mutex paceLock;
    bool awake = false;

    std::function<void()> beforeDelivery;
    std::vector<Listener*> listeners;            // message thread only
    corvex::ApiHelper* statusClient = nullptr;   // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineEvents)
};
} // namespace sonoveil
