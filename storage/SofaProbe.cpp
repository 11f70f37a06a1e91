#include "storage/SofaProbe.h"

#include "identity/SabrelAPI.h"
#include "identity/platform/DataFolder.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <mysofa.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// A sanitizer's run-time, where one is linked in, exports this; otherwise it is null.
extern "C" void __sanitizer_set_death_callback (void (*callback)()) __attribute__ ((weak));

namespace sonoveil
{
namespace
{
    std::atomic<int> defaultTimeLimit { 3000 };
    std::atomic<bool> keepRefusals { true };
    std::mutex verdictLock;
    std::condition_variable verdictGiven;
    std::map<juce::String, bool> verdicts;   // by SHA-256 of the bytes
    std::set<juce::String> beingJudged;

    enum class Verdict { safe, refused, notJudged };

    // Refusals of earlier runs, one digest a line, the newest last.
    constexpr int maximumKeptRefusals = 1000;

    juce::File getRefusalFile()
    {
        return juce::File (getPresetsFolderPath()).getChildFile ("RefusedProfiles");
    }

    juce::StringArray readKeptRefusals (const juce::File& file)
    {
        juce::StringArray digests;

        // A file grown beyond what this program writes is not its own: nothing in it counts.
        if (! file.existsAsFile() || file.getSize() > (juce::int64) maximumKeptRefusals * 66)
            return digests;

        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
            if (line.length() == 64 && line.containsOnly ("0123456789abcdef"))
                digests.add (line);

        return digests;
    }

    void keepRefusal (const juce::String& digest)
    {
        const auto file = getRefusalFile();

        // Orders this process's read and write against another's; without the lock (it timed
        // out) a refusal may be lost, and that profile is judged once more on a later run.
        const platform::ScopedFileLock lock (file.getSiblingFile (file.getFileName() + ".lock"), 1000);

        auto digests = readKeptRefusals (file);
        digests.removeString (digest);
        digests.add (digest);
        digests.removeRange (0, digests.size() - maximumKeptRefusals);

        const auto text = digests.joinIntoString ("\n") + "\n";
        platform::replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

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

    int getWaitBound (int timeLimitMilliseconds)
    {
        return (int) std::min<juce::int64> (std::numeric_limits<int>::max(),
                                            (juce::int64) timeLimitMilliseconds * sofaProbeBoundFactor);
    }

    // Runs in the child only: no locks held by other threads survive a fork except the
    // allocator's, which the C library re-arms in the child; nothing of JUCE is called.
    [[noreturn]] void readInChild (int resultPipe, const void* data, size_t numBytes, int timeLimitMilliseconds)
    {
        leaveFaultsToTheChild();

        // Backstops should the parent be gone: the kernel ends a reader that spends much more
        // than its limit on the processor (SIGXCPU), or that outlives the bound (SIGALRM).
        const auto limitSeconds = (rlim_t) (timeLimitMilliseconds / 1000 + 2);
        const rlimit processorTime { limitSeconds, limitSeconds + 1 };
        ::setrlimit (RLIMIT_CPU, &processorTime);
        ::alarm ((unsigned) (getWaitBound (timeLimitMilliseconds) / 1000 + 2));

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

    /** The processor time the child has used so far; -1 when it cannot be read. */
    juce::int64 getProcessorMilliseconds (pid_t child)
    {
        clockid_t clock {};
        timespec used {};

        if (::clock_getcpuclockid (child, &clock) != 0 || ::clock_gettime (clock, &used) != 0)
            return -1;

        return (juce::int64) used.tv_sec * 1000 + used.tv_nsec / 1000000;
    }

    /** How long a wait for a verdict sleeps at most before it looks at the cancel request and
        the child's processor time. */
    constexpr int pollMilliseconds = 20;

    /** Not judged when the child could not start, reached the bound without having used its
        limit, or the calling thread was asked to stop. */
    Verdict judgeInChild (const void* data, size_t numBytes, int timeLimitMilliseconds,
                          std::chrono::steady_clock::time_point bound)
    {
        int fds[2];

        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return Verdict::notJudged;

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
            return Verdict::notJudged;
        }

        // The verdict comes through the pipe, not the exit status: a host may reap children
        // itself. End of file without a verdict means the child crashed.
        char verdict = 'n';
        bool answered = false;
        bool unjudged = false;
        const auto started = std::chrono::steady_clock::now();

        for (;;)
        {
            // A worker whose owner goes away (an editor closing) must not wait out the limit.
            if (juce::Thread::currentThreadShouldExit())
            {
                unjudged = true;
                break;
            }

            // An answer (or the end of a child that crashed) counts before any limit.
            const auto untilBound = std::chrono::duration_cast<std::chrono::milliseconds> (
                                        bound - std::chrono::steady_clock::now()).count();
            pollfd entry { fds[0], POLLIN, 0 };
            const int ready = ::poll (&entry, 1, (int) juce::jlimit<juce::int64> (0, pollMilliseconds, untilBound));

            if (ready > 0)
            {
                answered = ::read (fds[0], &verdict, 1) == 1;
                break;
            }

            if (ready < 0 && errno != EINTR)
                break;

            // The child's own time on the processor is its limit, so a busy machine only makes
            // the verdict later. Where that time cannot be read, the wall clock stands in.
            const auto now = std::chrono::steady_clock::now();
            auto used = getProcessorMilliseconds (child);

            if (used < 0)
                used = std::chrono::duration_cast<std::chrono::milliseconds> (now - started).count();

            if (used >= timeLimitMilliseconds)
                break;   // caught in a loop: refused

            // A reader that neither runs nor ends (stopped, or starved throughout) has learnt
            // nothing of the bytes.
            if (now >= bound)
            {
                unjudged = true;
                break;
            }
        }

        ::close (fds[0]);
        ::kill (child, SIGKILL);   // a hung child; harmless for one that has ended

        while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}

        // A judgement broken off is no verdict: the bytes are judged afresh next time, and a
        // readable profile is never refused for good because the machine was busy once.
        if (unjudged)
            return Verdict::notJudged;

        // A child that used up its time, crashed or could not read the bytes refuses them alike.
        return answered && verdict == 'y' ? Verdict::safe : Verdict::refused;
    }
}

void setSofaProbeTimeLimit (int milliseconds)
{
    defaultTimeLimit = juce::jmax (1, milliseconds);
}

void setSofaProbeKeepsRefusals (bool shouldKeep)
{
    keepRefusals = shouldKeep;
}

bool isSofaDataSafeToRead (const void* data, size_t numBytes)
{
    return isSofaDataSafeToRead (data, numBytes, defaultTimeLimit.load());
}

bool isSofaDataSafeToRead (const void* data, size_t numBytes, int timeLimitMilliseconds)
{
    if (data == nullptr || numBytes == 0)
        return false;

    timeLimitMilliseconds = juce::jmax (1, timeLimitMilliseconds);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds (getWaitBound (timeLimitMilliseconds));
    const auto digest = juce::SHA256 (data, numBytes).toHexString();

    {
        std::unique_lock<std::mutex> guard (verdictLock);

        // Two threads that recall one profile share its judgement; a caller never waits for
        // another's longer than its own bound (the bytes then count as unsafe for this call).
        for (;;)
        {
            if (const auto known = verdicts.find (digest); known != verdicts.end())
                return known->second;

            if (beingJudged.count (digest) == 0)
                break;

            // Woken now and then to see whether the calling thread is asked to stop.
            const auto wake = juce::jmin (bound, std::chrono::steady_clock::now()
                                                     + std::chrono::milliseconds (pollMilliseconds));
            verdictGiven.wait_until (guard, wake);

            if (beingJudged.count (digest) != 0
                && (std::chrono::steady_clock::now() >= bound || juce::Thread::currentThreadShouldExit()))
                return false;
        }

        beingJudged.insert (digest);
    }

    const bool keep = keepRefusals.load();
    auto verdict = keep && readKeptRefusals (getRefusalFile()).contains (digest)
                       ? Verdict::refused
                       : Verdict::notJudged;

    if (verdict == Verdict::notJudged)
    {
        verdict = judgeInChild (data, numBytes, timeLimitMilliseconds, bound);

        if (verdict == Verdict::refused && keep)
            keepRefusal (digest);
    }

    {
        const std::lock_guard<std::mutex> guard (verdictLock);
        beingJudged.erase (digest);

        if (verdict != Verdict::notJudged)
            verdicts.emplace (digest, verdict == Verdict::safe);
    }

    verdictGiven.notify_all();
    return verdict == Verdict::safe;
}
} // namespace sonoveil
