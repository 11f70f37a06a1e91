#pragma once

/** acc[j] += a[j] * b[j] over `numComplex` interleaved complex values (re, im pairs): the
    spectral multiply-add of the partitioned convolver. The widest variant the CPU runs is picked
    at run time (by cpuid, not IFUNC clones, which thread sanitizer builds cannot resolve). */
namespace sonoveil::convolution
{
    using ComplexMultiplyAdd = void (*) (float* acc, const float* a, const float* b, int numComplex) noexcept;

    enum class SimdLevel { plain, sse3, avx2 };

    /** The widest level this CPU supports. */
    SimdLevel detectSimdLevel() noexcept;

    /** The multiply-add of a level; a level the CPU lacks gives the plain one. */
    ComplexMultiplyAdd getComplexMultiplyAdd (SimdLevel level) noexcept;
}
