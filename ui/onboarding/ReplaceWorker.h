#pragma once

#include <memory>

namespace onboarding
{
    /** Cancels a screen's worker and puts a fresh one with the same callback in its place. The
        old worker neither writes the store nor reports; its destructor ends its request within a
        few tens of milliseconds and drops anything it had posted, so a download it had begun is
        dropped whole. Message thread. */
    template <typename Worker>
    void replaceWorker (std::unique_ptr<Worker>& worker)
    {
        worker->store.exchange (nullptr);
        worker->cancelled.exchange (true);
        auto fresh = std::make_unique<Worker>();
        fresh->callback = worker->callback;
        worker = std::move (fresh);
    }
}
