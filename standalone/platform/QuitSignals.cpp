#include "standalone/platform/QuitSignals.h"

#include <atomic>
#include <csignal>

namespace sonoveil::platform
{
namespace
{
    // Lock-free, so the handler may touch it.
    std::atomic<bool> quitRequested { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    extern "C" void onQuitSignal (int)
    {
        quitRequested.store (true);
    }
}

void installQuitSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
}

bool takeQuitRequest() noexcept
{
    return quitRequested.exchange (false);
}

void requestQuitForTesting() noexcept
{
    quitRequested.store (true);
}
} // namespace sonoveil::platform
