#include "engine/EngineEvents.h"

#include <algorithm>

namespace sonoveil
{
EngineEvents::EngineEvents (std::function<void()> work) : beforeDelivery (std::move (work))
{
}

EngineEvents::~EngineEvents()
{
    // Stopped before the base destructor, which asserts when a running timer is destroyed off
    // the message thread.
    stopPolling();

    // Listeners leave before the hub goes, and its owner disconnects the client before the
    // client goes (which is before the hub: the client's worker may call into it until then).
    jassert (listeners.empty() && statusClient == nullptr);
}

void EngineEvents::startPolling()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        rememberMessageThread();

    const std::lock_guard<std::mutex> guard (paceLock);
    polling.store (true);
    awake = true;   // the first poll delivers what was raised before
    startTimer (pollIntervalMs);
}

void EngineEvents::stopPolling()
{
    const std::lock_guard<std::mutex> guard (paceLock);
    polling.store (false);
    awake = false;
    stopTimer();
}

void EngineEvents::wake()
{
    const std::lock_guard<std::mutex> guard (paceLock);

    if (polling.load() && ! awake)
    {
        awake = true;
        startTimer (pollIntervalMs);
    }
}

int EngineEvents::getPollIntervalMs() const noexcept
{
    return getTimerInterval();
}

bool EngineEvents::isPolling() const noexcept
{
    return polling.load();
}

void EngineEvents::rememberMessageThread() noexcept
{
    messageThread.store (juce::Thread::getCurrentThreadId());
}

bool EngineEvents::isMessageThread() const noexcept
{
    const auto id = messageThread.load();
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}

//==================================================================================================
void EngineEvents::addListener (Listener* listener)
{
    // A VST3 host on Linux may build and destroy the editor on its own thread under the message
    // manager's lock: that thread is not the one polling, so it is not remembered as such.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (juce::MessageManager::existsAndIsCurrentThread())
        rememberMessageThread();

    if (listener == nullptr || std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
        return;

    listeners.push_back (listener);
    updateStatusCheckRegistration();
}

void EngineEvents::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    updateStatusCheckRegistration();
}

void EngineEvents::connectStatusChecks (corvex::ApiHelper& client)
{
    statusClient = &client;
    updateStatusCheckRegistration();
}

void EngineEvents::disconnectStatusChecks()
{
    if (statusClient != nullptr)
        releaseStatusChecks();

    statusClient = nullptr;
}

void EngineEvents::updateStatusCheckRegistration()
{
    if (statusClient == nullptr)
        return;

    // The client serves one listener; an editor that registered itself keeps its place.
    if (listeners.empty())
        releaseStatusChecks();
    else
    {
        corvex::ApiHelper::StatusCheckListener* none = nullptr;
        statusClient->statusCheckListener.compare_exchange_strong (none, this);
    }
}

void EngineEvents::releaseStatusChecks()
{
    corvex::ApiHelper::StatusCheckListener* self = this;
    statusClient->statusCheckListener.compare_exchange_strong (self, nullptr);
}

//==================================================================================================
void EngineEvents::raiseCustomOrderChanged() { customOrderPending.store (true); wake(); }
void EngineEvents::raisePresetsSaved (bool fileWritten) { savePending.store (fileWritten ? saveWritten : saveFailed); wake(); }
void EngineEvents::raiseStatusCheckFinished() { statusCheckPending.store (true); wake(); }
void EngineEvents::raiseHeadphoneListChanged() { headphoneListPending.store (true); wake(); }
void EngineEvents::raiseHeadphoneLibrariesChecked() { headphoneLibrariesPending.store (true); wake(); }
void EngineEvents::raiseStateRestored() { stateRestoredPending.store (true); wake(); }

void EngineEvents::statusCheckCallback() { raiseStatusCheckFinished(); }
void EngineEvents::headphoneResourceCallback() { raiseHeadphoneListChanged(); }
void EngineEvents::externalHeadphoneLibrariesCallback() { raiseHeadphoneLibrariesChecked(); }

// The client never calls these.
void EngineEvents::linearPhaseReloadCallback() {}
void EngineEvents::linearPhaseUnloadCallback() {}

//==================================================================================================
void EngineEvents::timerCallback()
{
    rememberMessageThread();

    {
        const std::lock_guard<std::mutex> guard (paceLock);
        awake = false;
    }

    deliverPendingEvents();

    // Back to the idle pace unless something was raised meanwhile (a flag set before `awake`
    // went down was delivered above; one set after has woken the hub again).
    const std::lock_guard<std::mutex> guard (paceLock);

    if (polling.load() && ! awake && getTimerInterval() != idlePollIntervalMs)
        startTimer (idlePollIntervalMs);
}

template <typename Call>
void EngineEvents::callListeners (Call&& call)
{
    // A listener may remove itself or another one from its callback: each is looked up again
    // just before its call, so a removed one is never called.
    const auto snapshot = listeners;

    for (auto* listener : snapshot)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            call (*listener);
}

void EngineEvents::deliverPendingEvents()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (beforeDelivery)
        beforeDelivery();

    // Each flag is taken before its listeners run, so an event raised during a call is kept for
    // the next poll rather than lost.
    if (customOrderPending.exchange (false))
        callListeners ([] (Listener& l) { l.customOrderChanged(); });

    if (const auto outcome = savePending.exchange (noSave); outcome != noSave)
        callListeners ([outcome] (Listener& l) { l.presetsSaved (outcome == saveWritten); });

    if (statusCheckPending.exchange (false))
        callListeners ([] (Listener& l) { l.statusCheckFinished(); });

    if (headphoneListPending.exchange (false))
        callListeners ([] (Listener& l) { l.headphoneListChanged(); });

    if (headphoneLibrariesPending.exchange (false))
        callListeners ([] (Listener& l) { l.headphoneLibrariesChecked(); });

    if (stateRestoredPending.exchange (false))
        callListeners ([] (Listener& l) { l.stateRestored(); });
}
} // namespace sonoveil
