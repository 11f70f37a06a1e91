#pragma once

// Linking this object replaces the test binary's malloc family (malloc, calloc, realloc,
// memalign, posix_memalign, aligned_alloc and free: operator new and delete, FFTW and every C
// library reach them) and pthread_mutex_lock/trylock with versions that count calls while a
// ScopedAllocationCount is alive and otherwise behave as usual. Code that runs on the audio
// thread must show a count of zero. Under a sanitizer, whose run-time owns the malloc family,
// its allocation hooks count those calls, and the mutex functions count and then call the
// run-time's own.
namespace sonoveil::test
{
    class ScopedAllocationCount
    {
    public:
        /** Which threads' calls count: every thread, or only the one that made the counter (so
            that a loader thread working at the same time is not counted). */
        enum class Threads { all, thisThread };

        explicit ScopedAllocationCount (Threads threads = Threads::all);
        ~ScopedAllocationCount();

        ScopedAllocationCount (const ScopedAllocationCount&) = delete;
        ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

        /** Calls of the malloc family (frees included) since this object was made. */
        long count() const;

        /** Mutex locks and lock attempts since this object was made. */
        long lockCount() const;

    private:
        const Threads threads;
        long allocationsBefore, locksBefore;
    };
}
