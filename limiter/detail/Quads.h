#pragma once

// Four doubles at a time: the vector type the hot loops of the limiter library share, its
// loads and stores from any address, and the run-time test that picks the AVX2 forms of
// those loops. The vector helpers are always inlined into functions of one instruction set
// and no vector crosses a call, so the compiler's note on the vector calling convention does
// not apply and is silenced for the files that include this header.

/** Inlined into its caller whatever the optimiser's estimate, so that it takes on the caller's
    instruction set. */
#if defined(__GNUC__)
 #define PKL_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
 #define PKL_ALWAYS_INLINE inline
#endif

namespace pkl
{

/** True where the processor runs AVX2 and fused multiply-add (x86-64 with GCC or Clang only). */
inline bool machineHasAvx2() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

/** True where the processor runs AVX-512 (foundation), as the test above. */
inline bool machineHasAvx512() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    return machineHasAvx2() && __builtin_cpu_supports ("avx512f");
#else
    return false;
#endif
}

#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"

typedef double Quad __attribute__ ((vector_size (32)));
typedef long long QuadIndex __attribute__ ((vector_size (32)));

/** Four doubles from anywhere in memory (the histories move one double at a time). */
__attribute__ ((always_inline)) inline Quad loadQuad (const double* p) noexcept
{
    Quad q;
    __builtin_memcpy (&q, p, sizeof q);
    return q;
}

__attribute__ ((always_inline)) inline void storeQuad (double* p, const Quad& q) noexcept
{
    __builtin_memcpy (p, &q, sizeof q);
}
#endif

} // namespace pkl
