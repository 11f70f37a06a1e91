#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define SONOVEIL_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define SONOVEIL_SANITIZED 1
 #endif
#endif

#if SONOVEIL_SANITIZED
 #include <sanitizer/allocator_interface.h>
#endif

namespace
{
std::atomic<int> activeCounters { 0 };
std::atomic<long> allocationCount { 0 };

void noteAllocation() noexcept
{
    if (activeCounters.load (std::memory_order_relaxed) > 0)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

#if SONOVEIL_SANITIZED
// A sanitizer's run-time owns operator new and the malloc family and may not be replaced; its
// allocation hook counts instead. It sees every allocation of the malloc family as well, which
// is stricter than counting operator new alone.
void mallocHook (const volatile void*, std::size_t) { noteAllocation(); }
void freeHook (const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
} // namespace
#else
void* allocate (std::size_t size)
{
    noteAllocation();

    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    const auto align = static_cast<std::size_t> (alignment);
    if (void* memory = std::aligned_alloc (align, (size + align - 1) / align * align))
        return memory;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
#endif

namespace sonoveil::test
{
ScopedAllocationCount::ScopedAllocationCount()
    : before (allocationCount.load())
{
    activeCounters.fetch_add (1);
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    activeCounters.fetch_sub (1);
}

long ScopedAllocationCount::count() const
{
    return allocationCount.load() - before;
}
}
