#include "standalone/platform/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace sonoveil::platform
{
namespace
{
    // Lock-free, so the handler may touch it.
    std::atomic<bool> quitRequested { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    // Both ends non-blocking: a full pipe already wakes the loop, and draining stops when empty.
    std::atomic<int> wakeReadEnd { -1 };
    std::atomic<int> wakeWriteEnd { -1 };
    static_assert (std::atomic<int>::is_always_lock_free);

    // Async-signal-safe: an atomic store and write(2), with the interrupted code's errno kept.
    void raiseQuitRequest() noexcept
    {
        quitRequested.store (true);

        if (const auto fd = wakeWriteEnd.load(); fd >= 0)
        {
            const auto savedErrno = errno;
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
            errno = savedErrno;
        }
    }

    // C linkage, as sigaction expects; static, as C linkage would otherwise make it public.
    extern "C"
    {
        static void onQuitSignal (int)
        {
            raiseQuitRequest();
        }
    }

    void openWakePipe()
    {
        if (wakeReadEnd.load() >= 0)
            return;

        int ends[2];

        if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return;

        wakeWriteEnd.store (ends[1]);
        wakeReadEnd.store (ends[0]);
    }

    void drainWakePipe() noexcept
    {
        if (const auto fd = wakeReadEnd.load(); fd >= 0)
        {
            char bytes[64];

            while (::read (fd, bytes, sizeof (bytes)) > 0)
            {
            }
        }
    }
}

void installQuitSignalHandlers()
{
    openWakePipe();

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
}

int getQuitWakeDescriptor() noexcept
{
    return wakeReadEnd.load();
}

bool takeQuitRequest() noexcept
{
    // Empty first: a signal arriving in between leaves its byte and its flag for the next wake.
    drainWakePipe();
    return quitRequested.exchange (false);
}

void requestQuitForTesting() noexcept
{
    raiseQuitRequest();
}
} // namespace sonoveil::platform
