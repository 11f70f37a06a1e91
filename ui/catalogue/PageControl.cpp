#include "ui/catalogue/PageControl.h"

void PageControl::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.insert (listener);
}

void PageControl::removeListener (Listener* listener)
{
    listeners.erase (listener);
}

void PageControl::notifyPageChanged (int page)
{
    // A listener may remove itself while it is told; iterate over a copy.
    const auto current = listeners;

    for (auto* listener : current)
        if (listeners.count (listener) != 0)
            listener->pageChanged (this, page);
}
