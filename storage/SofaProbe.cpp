#include "storage/SofaProbe.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <mysofa.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// A sanitizer's run-time, where one is linked in, exports this; otherwise it is null.
extern "C" void __sanitizer_set_death_callback (void (*callback)()) __attribute__ ((weak));

namespace sonoveil
{
namespace
{
    std::atomic<int> defaultTimeLimit { 20000 };
    std::mutex verdictLock;
    std::map<juce::String, bool> verdicts;   // by SHA-256 of the bytes

    // The handlers the child inherits belong to the parent: a host's crash reporter, or a
    // sanitizer's or fuzzer's report of a fault (which would write the parent's crash report or
    // finding). A fault of the reader is the verdict, so here it just ends the child.
    void leaveFaultsToTheChild()
    {
        if (__sanitizer_set_death_callback != nullptr)
            __sanitizer_set_death_callback (nullptr);

        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset (&plain.sa_mask);

        sigset_t faults;
        sigemptyset (&faults);

        for (const int signal : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGALRM,
                                  SIGXCPU, SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2 })
        {
            ::sigaction (signal, &plain, nullptr);
            sigaddset (&faults, signal);
        }

        ::pthread_sigmask (SIG_UNBLOCK, &faults, nullptr);
    }

    // Runs in the child only: no locks held by other threads survive a fork except the
    // allocator's, which the C library re-arms in the child; nothing of JUCE is called.
    [[noreturn]] void readInChild (int resultPipe, const void* data, size_t numBytes, int timeLimitMilliseconds)
    {
        leaveFaultsToTheChild();

        // A backstop should the parent be gone: the child never outlives its limit for long.
        ::alarm ((unsigned) (timeLimitMilliseconds / 1000 + 2));

        // What the C library says as the reader dies ("stack smashing detected") is not the
        // host's to print (the C library writes it to the terminal unless told otherwise).
        ::setenv ("LIBC_FATAL_STDERR_", "1", 1);

        if (const int quiet = ::open ("/dev/null", O_WRONLY | O_CLOEXEC); quiet >= 0)
            ::dup2 (quiet, STDERR_FILENO);

        int error = 0;
        const auto* hrtf = mysofa_load_data (static_cast<const char*> (data), numBytes, &error);
        const char verdict = (hrtf != nullptr && error == MYSOFA_OK) ? 'y' : 'n';

        // Nothing is freed: the process ends here.
        [[maybe_unused]] const auto written = ::write (resultPipe, &verdict, 1);
        ::_exit (0);
    }

    /** How long the wait for the child sleeps at most before it looks at the cancel request. */
    constexpr int cancelPollMs = 20;

    /** The verdict; none when the calling thread was asked to stop before the child gave one. */
    std::optional<bool> judgeInChild (const void* data, size_t numBytes, int timeLimitMilliseconds)
    {
        int fds[2];

        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return false;

        const pid_t child = ::fork();

        if (child == 0)
        {
            ::close (fds[0]);
            readInChild (fds[1], data, numBytes, timeLimitMilliseconds);
        }

        ::close (fds[1]);

        if (child < 0)
        {
            ::close (fds[0]);
            return false;
        }

        // The verdict comes through the pipe, not the exit status: a host may reap children
        // itself. End of file without a verdict means the child crashed.
        char verdict = 'n';
        bool answered = false;
        bool cancelled = false;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeLimitMilliseconds;

        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                break;

            // A worker whose owner goes away (an editor closing) must not wait out the limit.
            if (juce::Thread::currentThreadShouldExit())
            {
                cancelled = true;
                break;
            }

            pollfd entry { fds[0], POLLIN, 0 };
            const int ready = ::poll (&entry, 1, (int) juce::jmin (deadline - now, (juce::uint32) cancelPollMs));

            if (ready == 0 || (ready < 0 && errno == EINTR))
                continue;

            if (ready > 0)
                answered = ::read (fds[0], &verdict, 1) == 1;

            break;
        }

        ::close (fds[0]);
        ::kill (child, SIGKILL);   // a hung child; harmless for one that has ended

        while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}

        if (cancelled)
            return std::nullopt;

        return answered && verdict == 'y';
    }
}

void setSofaProbeTimeLimit (int milliseconds)
{
    defaultTimeLimit = juce::jmax (1, milliseconds);
}

bool isSofaDataSafeToRead (const void* data, size_t numBytes)
{
    return isSofaDataSafeToRead (data, numBytes, defaultTimeLimit.load());
}

bool isSofaDataSafeToRead (const void* data, size_t numBytes, int timeLimitMilliseconds)
{
    if (data == nullptr || numBytes == 0)
        return false;

    const auto digest = juce::SHA256 (data, numBytes).toHexString();

    {
        const std::lock_guard<std::mutex> guard (verdictLock);

        if (const auto known = verdicts.find (digest); known != verdicts.end())
            return known->second;
    }

    const auto judged = judgeInChild (data, numBytes, timeLimitMilliseconds);

    // A judgement broken off is no verdict: the bytes are judged afresh next time.
    if (! judged.has_value())
        return false;

    const bool safe = *judged;
    const std::lock_guard<std::mutex> guard (verdictLock);
    verdicts.emplace (digest, safe);
    return safe;
}
} // namespace sonoveil
