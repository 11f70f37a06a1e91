/*
 * Implements the complex multiply-accumulate in three forms (a scalar loop, an SSE3 loop taking
 * two values at a time, and an AVX2/FMA loop taking eight, then four) and returns one of them by
 * what the running CPU reports. Each vector form handles whole groups and passes the leftover tail
 * to the scalar loop, so any count, zero included, is accepted. All loads and stores are
 * unaligned, so the buffers need no particular alignment.
 */
#include "engine/detail/ComplexMultiplyAdd.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 // Left undefined on other targets, where the #if tests below read it as 0.
 #define SONOVEIL_X86 1
#endif

namespace sonoveil::convolution
{
namespace
{
    void multiplyAddPlain (float* acc, const float* a, const float* b, int numComplex) noexcept
    {
        for (int j = 0; j < numComplex; ++j)
        {
            // Example: a = 1 + 2i and b = 3 + 4i add -5 + 10i to acc.
            const float ar = a[2 * j], ai = a[2 * j + 1], br = b[2 * j], bi = b[2 * j + 1];
            acc[2 * j] += ar * br - ai * bi;
            acc[2 * j + 1] += ar * bi + ai * br;
        }
    }

#if SONOVEIL_X86
    // The target attribute lets this one function use SSE3 without building the whole file for it;
    // it is only handed out after detection.
    __attribute__ ((target ("sse3")))
    void multiplyAddSse3 (float* acc, const float* a, const float* b, int numComplex) noexcept
    {
        int j = 0;

        for (; j + 2 <= numComplex; j += 2)
        {
            const __m128 x = _mm_loadu_ps (a + 2 * j);
            const __m128 h = _mm_loadu_ps (b + 2 * j);
            // swapped holds (im, re) of each pair, moveldup repeats b's real part and movehdup its
            // imaginary part; addsub subtracts in even lanes and adds in odd ones, giving ar*br -
            // ai*bi and ai*br + ar*bi.
            const __m128 swapped = _mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 3, 0, 1));
            const __m128 product = _mm_addsub_ps (_mm_mul_ps (x, _mm_moveldup_ps (h)),
                                                  _mm_mul_ps (swapped, _mm_movehdup_ps (h)));
            _mm_storeu_ps (acc + 2 * j, _mm_add_ps (_mm_loadu_ps (acc + 2 * j), product));
        }

        // At most one complex value is left here.
        multiplyAddPlain (acc + 2 * j, a + 2 * j, b + 2 * j, numComplex - j);
    }

    __attribute__ ((target ("avx2,fma")))
    void multiplyAddAvx2 (float* acc, const float* a, const float* b, int numComplex) noexcept
    {
        int j = 0;

        // Two independent chains of four complex values each, so the adds overlap.
        for (; j + 8 <= numComplex; j += 8)
        {
            const __m256 x0 = _mm256_loadu_ps (a + 2 * j), x1 = _mm256_loadu_ps (a + 2 * j + 8);
            const __m256 h0 = _mm256_loadu_ps (b + 2 * j), h1 = _mm256_loadu_ps (b + 2 * j + 8);
            // The permute makes the same real/imaginary swap as the SSE3 path; fmaddsub then
            // subtracts t in even lanes and adds it in odd ones.
            const __m256 t0 = _mm256_mul_ps (_mm256_permute_ps (x0, 0xB1), _mm256_movehdup_ps (h0));
            const __m256 t1 = _mm256_mul_ps (_mm256_permute_ps (x1, 0xB1), _mm256_movehdup_ps (h1));
            const __m256 p0 = _mm256_fmaddsub_ps (x0, _mm256_moveldup_ps (h0), t0);
            const __m256 p1 = _mm256_fmaddsub_ps (x1, _mm256_moveldup_ps (h1), t1);
            _mm256_storeu_ps (acc + 2 * j, _mm256_add_ps (_mm256_loadu_ps (acc + 2 * j), p0));
            _mm256_storeu_ps (acc + 2 * j + 8, _mm256_add_ps (_mm256_loadu_ps (acc + 2 * j + 8), p1));
        }

        // Handles a remainder of four to seven values, leaving at most three for the scalar tail.
        for (; j + 4 <= numComplex; j += 4)
        {
            const __m256 x = _mm256_loadu_ps (a + 2 * j);
            const __m256 h = _mm256_loadu_ps (b + 2 * j);
            const __m256 t = _mm256_mul_ps (_mm256_permute_ps (x, 0xB1), _mm256_movehdup_ps (h));
            const __m256 p = _mm256_fmaddsub_ps (x, _mm256_moveldup_ps (h), t);
            _mm256_storeu_ps (acc + 2 * j, _mm256_add_ps (_mm256_loadu_ps (acc + 2 * j), p));
        }

        multiplyAddPlain (acc + 2 * j, a + 2 * j, b + 2 * j, numComplex - j);
    }
#endif
}

SimdLevel detectSimdLevel() noexcept
{
#if SONOVEIL_X86 && defined(__GNUC__)
    // Fills the CPU feature data that __builtin_cpu_supports reads.
    __builtin_cpu_init();

    // The AVX2 variant relies on fused multiply-adds, so both features must be present.
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return SimdLevel::avx2;

    if (__builtin_cpu_supports ("sse3"))
        return SimdLevel::sse3;
#endif
    return SimdLevel::plain;
}

ComplexMultiplyAdd getComplexMultiplyAdd (SimdLevel level) noexcept
{
#if SONOVEIL_X86
    // The request is capped by the CPU: avx2 asked for on a CPU with only SSE3 gives the SSE3
    // variant, and sse3 asked for on an AVX2 CPU also gives SSE3. Detection runs again on every
    // call.
    const auto available = detectSimdLevel();

    if (level == SimdLevel::avx2 && available == SimdLevel::avx2)
        return multiplyAddAvx2;

    if (level != SimdLevel::plain && available != SimdLevel::plain)
        return multiplyAddSse3;
#else
    (void) level;
#endif
    return multiplyAddPlain;
}
}
