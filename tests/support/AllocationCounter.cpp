#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <pthread.h>

#include "Sanitized.h"

#if SONOVEIL_SANITIZED
 #include <sanitizer/allocator_interface.h>
#endif

extern "C" void __libc_free (void*);

// The C library's own entry points under their older names, so that the replacements below can
// reach them without a dynamic lookup (which could itself allocate or lock).
extern "C" int realMutexLock (pthread_mutex_t*);
extern "C" int realMutexTryLock (pthread_mutex_t*);
__asm__ (".symver realMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver realMutexTryLock,__pthread_mutex_trylock@GLIBC_2.2.5");

namespace
{
    std::atomic<int> activeCounters { 0 };
    std::atomic<long> allocationCount { 0 }, totalLocks { 0 };

    // Plain thread-locals of the executable live in static TLS: reading them never allocates.
    thread_local int activeOnThisThread = 0;
    thread_local long allocationsOnThisThread = 0, locksOnThisThread = 0;

    void noteAllocation() noexcept
    {
        if (activeCounters.load (std::memory_order_relaxed) > 0)
            allocationCount.fetch_add (1, std::memory_order_relaxed);

        if (activeOnThisThread > 0)
            ++allocationsOnThisThread;
    }

    void noteLock() noexcept
    {
        if (activeCounters.load (std::memory_order_relaxed) > 0)
            totalLocks.fetch_add (1, std::memory_order_relaxed);

        if (activeOnThisThread > 0)
            ++locksOnThisThread;
    }
}

#if SONOVEIL_SANITIZED
// A sanitizer's run-time owns the malloc family and may not be replaced: its allocation hooks
// count instead.
namespace
{
    void mallocHook (const volatile void*, std::size_t) { noteAllocation(); }
    void freeHook (const volatile void* pointer) { if (pointer != nullptr) noteAllocation(); }
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
}
#else
#include "MallocInterposers.h"

extern "C" void free (void* pointer)
{
    if (pointer != nullptr)
        noteAllocation();

    __libc_free (pointer);
}
#endif

// A sanitizer's mutex functions are interceptors, weak definitions that a program may replace as
// long as it calls them in turn: ThreadSanitizer learns of every lock through them (and
// AddressSanitizer's only pass the call on). Without a sanitizer, or where its run-time has no
// interceptor for a function, the C library's own is next.
extern "C" int __interceptor_pthread_mutex_lock (pthread_mutex_t*) __attribute__ ((weak));
extern "C" int __interceptor_pthread_mutex_trylock (pthread_mutex_t*) __attribute__ ((weak));

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock();
    return __interceptor_pthread_mutex_lock != nullptr ? __interceptor_pthread_mutex_lock (mutex)
                                                       : realMutexLock (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    noteLock();
    return __interceptor_pthread_mutex_trylock != nullptr ? __interceptor_pthread_mutex_trylock (mutex)
                                                          : realMutexTryLock (mutex);
}

namespace sonoveil::test
{
ScopedAllocationCount::ScopedAllocationCount (Threads whichThreads)
    : threads (whichThreads),
      allocationsBefore (whichThreads == Threads::all ? allocationCount.load() : allocationsOnThisThread),
      locksBefore (whichThreads == Threads::all ? totalLocks.load() : locksOnThisThread)
{
    if (threads == Threads::all)
        activeCounters.fetch_add (1);
    else
        ++activeOnThisThread;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    if (threads == Threads::all)
        activeCounters.fetch_sub (1);
    else
        --activeOnThisThread;
}

long ScopedAllocationCount::count() const
{
    return (threads == Threads::all ? allocationCount.load() : allocationsOnThisThread) - allocationsBefore;
}

long ScopedAllocationCount::lockCount() const
{
    return (threads == Threads::all ? totalLocks.load() : locksOnThisThread) - locksBefore;
}
}
