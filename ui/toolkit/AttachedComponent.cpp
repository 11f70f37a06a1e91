/*
 * Gives the listener's source-aware and host overloads empty default bodies, so a listener
 * overrides only what it needs. Every notification tells each listener the plain overload first
 * and then the one naming the source.
 */
#include "ui/toolkit/AttachedComponent.h"

void AttachedComponent::Listener::valueChanged (const AttachedComponent*, float, bool) {}
void AttachedComponent::Listener::valueChangedFromHost (float) {}
void AttachedComponent::Listener::valueChangedFromHost (const AttachedComponent*, float) {}

// Each loop iterates over a copy and skips listeners removed meanwhile: a listener may add or
// remove listeners while it is told.
void AttachedComponent::notifyValueChanged (float value, bool wrapInGesture)
{
    // A listener added during the loop is not in the copy and is not told this time; listeners are
    // told in the set's pointer order.
    for (auto* listener : std::set<Listener*> (listeners))
    {
        if (listeners.count (listener) == 0)
            continue;

        listener->valueChanged (value, wrapInGesture);
        listener->valueChanged (this, value, wrapInGesture);
    }
}

void AttachedComponent::notifyValueChangedFromHost (float value)
{
    for (auto* listener : std::set<Listener*> (listeners))
    {
        if (listeners.count (listener) == 0)
            continue;

        listener->valueChangedFromHost (value);
        listener->valueChangedFromHost (this, value);
    }
}

void AttachedComponent::notifyBeginGesture()
{
    for (auto* listener : std::set<Listener*> (listeners))
        if (listeners.count (listener) != 0)
            listener->beginGesture (this);
}

void AttachedComponent::notifyEndGesture()
{
    for (auto* listener : std::set<Listener*> (listeners))
        if (listeners.count (listener) != 0)
            listener->endGesture (this);
}
