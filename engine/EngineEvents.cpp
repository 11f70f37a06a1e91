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

    polling.store (true);
    startTimer (pollIntervalMs);
}

void EngineEvents::stopPolling()
{
    polling.store (false);
    stopTimer();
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
    // A plug-in's editor may be built on a host thread that holds the message manager's lock:
    // the message thread is blocked then, so the list cannot change under a delivery.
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
void EngineEvents::raiseCustomOrderChanged() noexcept { customOrderPending.store (true); }
void EngineEvents::raisePresetsSaved (bool fileWritten) noexcept { savePending.store (fileWritten ? saveWritten : saveFailed); }
void EngineEvents::raiseStatusCheckFinished() noexcept { statusCheckPending.store (true); }
void EngineEvents::raiseHeadphoneListChanged() noexcept { headphoneListPending.store (true); }
void EngineEvents::raiseHeadphoneLibrariesChecked() noexcept { headphoneLibrariesPending.store (true); }
void EngineEvents::raiseStateRestored() noexcept { stateRestoredPending.store (true); }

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
    deliverPendingEvents();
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
