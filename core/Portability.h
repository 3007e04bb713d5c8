#pragma once
// Internal, not installed (its marks are macros, which no public header defines): the one place
// for what a compiler offers beyond standard C++ in Varnel's sources: inlining marks, a prefetch
// hint, the CPU's features and the x87's truncating store. With a compiler that offers none of
// them (MSVC) the marks mark nothing, the hint does nothing and the features read as absent, so
// the code around them takes its standard C++ branch with the same results. Intrinsic headers are
// never included here: code that uses intrinsics sits in source files and internal headers, under
// VARNEL_X86_SIMD. Public headers that must inline spell out [[gnu::always_inline]], which other
// compilers pass over.

#include "ExtendedPreprocessor.h"

#include <cstdint>

// VARNEL_ALWAYS_INLINE marks a function that must be inlined to keep a hot loop fast, and
// VARNEL_ALWAYS_INLINE_LAMBDA a lambda the same way (after its parameter list); VARNEL_NOINLINE
// keeps a cold path out of its caller.
#if defined(__GNUC__) || defined(__clang__)
// Inlined whatever the compiler's estimate.
#define VARNEL_ALWAYS_INLINE [[gnu::always_inline]]
// The same for a lambda, between its parameters and its body.
#define VARNEL_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
// Never inlined.
#define VARNEL_NOINLINE [[gnu::noinline]]
#else
// Without the compiler's marks: left to its estimate.
#define VARNEL_ALWAYS_INLINE
// The same for a lambda.
#define VARNEL_ALWAYS_INLINE_LAMBDA
// Left to the compiler.
#define VARNEL_NOINLINE
#endif

// VARNEL_X86_SIMD: the SSE2 and AVX2 kernels are built (x86-64 with g++ or clang, which take a
// function's target and answer CPU feature queries).
// VARNEL_AVX2 then marks a function compiled for AVX2, to be called only where CpuHasAvx2.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The SSE2 and AVX2 kernels are built.
#define VARNEL_X86_SIMD 1
#define VARNEL_AVX2 [[gnu::target("avx2")]]
#else
// Only the plain kernels are built.
#define VARNEL_X86_SIMD 0
#endif

namespace varnel::portable {

// A hint to fetch the memory at address into the cache; never faults, whatever the address.
VARNEL_ALWAYS_INLINE inline void Prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Whether this processor runs AVX2 code.
inline bool CpuHasAvx2()
{
#if VARNEL_X86_SIMD
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Whether this processor runs SSE3 code (the x87's truncating store).
inline bool CpuHasSse3()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("sse3");
#else
    return false;
#endif
}

#if VARNEL_HARDWARE_EXTENDED
// The x87's truncating store (fisttp, SSE3; only where CpuHasSse3): x towards zero, and for NaN and
// beyond 64 bits the integer indefinite, INT64_MIN (the masked invalid-operation flag this raises
// is read nowhere). It spares the two control-word switches a cast costs.
VARNEL_ALWAYS_INLINE inline std::int64_t TruncatingStore(long double x)
{
    std::int64_t result;
    asm("fisttpll %0" : "=m"(result) : "t"(x) : "st");
    return result;
}
#endif

}  // namespace varnel::portable
