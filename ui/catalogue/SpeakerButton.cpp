/*
 * Keeps the button's display state and tells the registered state listeners when it changes; a
 * null listener is never added.
 */
#include "ui/catalogue/SpeakerButton.h"

void SpeakerButton::addStateListener (StateListener* stateListener)
{
    if (stateListener != nullptr)
        stateListeners.insert (stateListener);
}

void SpeakerButton::removeStateListener (StateListener* stateListener)
{
    stateListeners.erase (stateListener);
}

void SpeakerButton::setState (SpeakerButtonState newState)
{
    // Setting the current state again notifies nobody, so listeners see only real changes.
    if (newState == state)
        return;

    state = newState;

    for (auto* stateListener : stateListeners)
        stateListener->speakerStateChanged (this, state);
}
