#pragma once

// Linking this object replaces the test binary's global operator new with one that counts
// allocations while a ScopedAllocationCount is alive and otherwise behaves as usual. Code that
// runs on the audio thread must show a count of zero.
namespace sonoveil::test
{
    class ScopedAllocationCount
    {
    public:
        ScopedAllocationCount();
        ~ScopedAllocationCount();

        ScopedAllocationCount (const ScopedAllocationCount&) = delete;
        ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

        /** Allocations made on any thread since this object was made. */
        long count() const;

    private:
        long before;
    };
}
