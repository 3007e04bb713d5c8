#pragma once
// The 128-bit unsigned integer the software extended real computes with, and the one portability
// shim behind it: a 64 x 64 -> 128 product and a 128 / 64 division. Where the compiler has
// unsigned __int128 (g++, clang) they use it; elsewhere (MSVC) the plain standard C++ below them
// gives the same results. Internal to the toolkit's sources.

#include "CoreExport.h"

#include <bit>
#include <cstdint>

namespace varnel::wide {

struct VARNEL_CORE_EXPORT Uint128 {
    std::uint64_t hi = 0, lo = 0;

    friend constexpr bool operator==(Uint128, Uint128) = default;
};

constexpr bool Less(Uint128 a, Uint128 b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }
constexpr bool IsZero(Uint128 a) { return (a.hi | a.lo) == 0; }

constexpr Uint128 Add(Uint128 a, Uint128 b)
{
    const std::uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + (lo < a.lo), lo};
}

constexpr Uint128 Sub(Uint128 a, Uint128 b) { return {a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo}; }

constexpr Uint128 ShiftLeft(Uint128 a, int n)
{
    if (n <= 0)
        return a;
    if (n >= 128)
        return {};
    if (n >= 64)
        return {a.lo << (n - 64), 0};
    return {a.hi << n | a.lo >> (64 - n), a.lo << n};
}

constexpr Uint128 ShiftRight(Uint128 a, int n)
{
    if (n <= 0)
        return a;
    if (n >= 128)
        return {};
    if (n >= 64)
        return {0, a.hi >> (n - 64)};
    return {a.hi >> n, a.lo >> n | a.hi << (64 - n)};
}

// a >> n, with any bit shifted out or-ed into bit 0: rounding then still sees a non-zero rest.
constexpr Uint128 ShiftRightSticky(Uint128 a, int n)
{
    if (n <= 0)
        return a;
    const Uint128 kept = ShiftRight(a, n);
    const bool lost = !(ShiftLeft(kept, n) == a) || n >= 128;
    return {kept.hi, kept.lo | (lost && !IsZero(a) ? 1u : 0u)};
}

constexpr int LeadingZeros(Uint128 a) { return a.hi ? std::countl_zero(a.hi) : 64 + std::countl_zero(a.lo); }

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 NativeUint128;

inline Uint128 Multiply(std::uint64_t a, std::uint64_t b)
{
    const NativeUint128 p = NativeUint128(a) * b;
    return {std::uint64_t(p >> 64), std::uint64_t(p)};
}

// a / d and a % d; the quotient must fit 64 bits (a.hi < d).
inline std::uint64_t Divide(Uint128 a, std::uint64_t d, std::uint64_t& remainder)
{
#if defined(__x86_64__)
    // One divq, where the compiler would call its 128-bit division and remainder, each a loop.
    std::uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(a.lo), "d"(a.hi), "rm"(d) : "cc");
    remainder = r;
    return q;
#else
    const NativeUint128 n = NativeUint128(a.hi) << 64 | a.lo;
    remainder = std::uint64_t(n % d);
    return std::uint64_t(n / d);
#endif
}
#else
inline Uint128 Multiply(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

inline std::uint64_t Divide(Uint128 a, std::uint64_t d, std::uint64_t& remainder)
{
    // Restoring division, one quotient bit a step; r < d throughout, r's top bit kept apart.
    std::uint64_t r = a.hi, q = 0;
    for (int i = 63; i >= 0; --i) {
        const bool top = r >> 63;
        r = r << 1 | (a.lo >> i & 1);
        q <<= 1;
        if (top || r >= d) {
            r -= d;
            q |= 1;
        }
    }
    remainder = r;
    return q;
}
#endif

}  // namespace varnel::wide
