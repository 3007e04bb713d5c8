/*
 * Arithmetic, comparison, rounding and conversion of an 80-bit extended real, done on integers
 * taken from its bits. An operation mostly classifies its operands first and settles NaNs,
 * infinities and zeros, since the later steps assume finite non-zero values. What remains becomes
 * an integer significand times a power of two, is worked out in up to 128 bits, with inexact rests
 * folded into the lowest bit, and goes to Pack, so that a result is rounded just once. Faults come
 * back as NaNs, infinities or the integer indefinite, not as exceptions, and no state is kept
 * between calls.
 */
#include "SoftExtended.h"

#include "SoftExtendedDetail.h"

#include <limits>

namespace varnel {

using namespace soft;
using wide::Uint128;

namespace soft {

// Call it only when at least one operand is of a NaN class: if a is not, b is taken for the NaN
// and gets the quiet bit whatever it holds. A quiet NaN wins over a signalling one; between two of
// a kind the larger significand wins, and at equal significands the positive one, so the result
// does not depend on operand order.
ExtendedBits PropagateNaN(ExtendedBits a, ExtendedBits b)
{
    const Class ca = Classify(a), cb = Classify(b);
    if (ca == Class::Unsupported || cb == Class::Unsupported)
        return DefaultNaNBits;
    ExtendedBits chosen = a;
    if (!IsNaNClass(ca))
        chosen = b;
    else if (IsNaNClass(cb)) {
        if (ca != cb)
            chosen = ca == Class::QuietNaN ? a : b;
        else if (b.significand > a.significand)
            chosen = b;
        else if (b.significand == a.significand && !Negative(b))
            chosen = b;
    }
    // The choice above needs the original quiet bits, so the result is made quiet only now.
    chosen.significand |= QuietBit;
    return chosen;
}

ExtendedBits PropagateNaN(ExtendedBits a)
{
    if (Classify(a) == Class::Unsupported)
        return DefaultNaNBits;
    a.significand |= QuietBit;
    return a;
}

}  // namespace soft

namespace {

// The integer bit is set because the x87 refuses an infinity encoded without it.
constexpr ExtendedBits InfinityBits(bool negative) { return {IntegerBit, std::uint16_t(Sign(negative) | MaxExponent)}; }

// The significand times 2^63: room for the carry of a sum, 63 bits below for the aligned rest.
constexpr Uint128 Widened(std::uint64_t significand) { return {significand >> 1, significand << 63}; }

// Builds the bits of a narrower IEEE format: 52 fraction bits and bias 1023 for double, 23 and 127
// for float. The sign is kept in every case but a refused encoding, which becomes the negative
// default NaN.
template <int FractionBits, int BinaryBias, typename Word>
Word RoundToBinary(ExtendedBits x)
{
    constexpr int Bits = sizeof(Word) * 8;
    constexpr int MaxBiased = (1 << (Bits - 1 - FractionBits)) - 1;
    constexpr Word One = 1;
    const Word sign = Word(Negative(x)) << (Bits - 1);
    switch (Classify(x)) {
    case Class::Zero:
        return sign;
    case Class::Infinite:
        return sign | Word(MaxBiased) << FractionBits;
    case Class::QuietNaN:
    case Class::SignalingNaN:
        // The shift left drops the integer bit, so the NaN's fraction keeps its top bits and loses
        // the low ones without rounding. The quiet bit is forced on, which also keeps a NaN from
        // becoming an infinity when its remaining fraction is zero.
        return sign | Word(MaxBiased) << FractionBits | One << (FractionBits - 1)
               | Word((x.significand << 1) >> (64 - FractionBits));
    case Class::Unsupported:
        return One << (Bits - 1) | Word(MaxBiased) << FractionBits | One << (FractionBits - 1);
    case Class::Finite:
        break;
    }
    const Unpacked u = UnpackNormalized(x);
    // The leading bit is bit 63, so it weighs 2^(exponent + 63). For 1.0 the exponent is -63,
    // which gives 1023 for a double.
    int biased = u.exponent + 63 + BinaryBias;
    if (biased >= 1) {
        std::uint64_t r = RoundShift(Uint128{0, u.significand}, 63 - FractionBits).lo;
        // Rounding can carry out of the top: a significand of all ones becomes 2^(FractionBits +
        // 1). It is halved and the exponent raised, which must come before the overflow test
        // below.
        if (r >> (FractionBits + 1)) {
            r >>= 1;
            ++biased;
        }
        if (biased >= MaxBiased)
            return sign | Word(MaxBiased) << FractionBits;
        // The mask removes the leading 1, which these formats imply and do not store.
        return sign | Word(biased) << FractionBits | (Word(r) & ((One << FractionBits) - 1));
    }
    // A denormal; rounding up to the smallest normal sets the exponent's lowest bit by itself.
    const int shift = (1 - BinaryBias - FractionBits) - u.exponent;
    // The result counts units of the smallest denormal. For a double, 2^-1074 has exponent -1137,
    // so the shift is -1074 + 1137 = 63 and 2^63 becomes 1. Tiny values ask for shifts of many
    // thousands, so RoundShift must accept counts beyond 128.
    return sign | Word(RoundShift(Uint128{0, u.significand}, shift).lo);
}

}  // namespace

SoftExtended::operator double() const
{
    return std::bit_cast<double>(RoundToBinary<52, 1023, std::uint64_t>(Bits()));
}

// Rounds straight from 64 bits to 24. Going through double would round twice, and a value just
// above the middle of two floats could end on the lower one.
SoftExtended::operator float() const
{
    return std::bit_cast<float>(RoundToBinary<23, 127, std::uint32_t>(Bits()));
}

// Truncates towards zero; NaN, infinity and values out of range give INT64_MIN. That is also the
// true result for -2^63, so a caller cannot tell the two apart by the value.
std::int64_t SoftExtended::TruncateToInt64() const
{
    constexpr std::int64_t Indefinite = std::numeric_limits<std::int64_t>::min();
    const Class c = Classify(Bits());
    if (c == Class::Zero)
        return 0;
    if (c != Class::Finite)
        return Indefinite;
    const Unpacked u = Unpack(Bits());
    std::uint64_t magnitude;
    if (u.exponent >= 64)
        return Indefinite;
    if (u.exponent > 0) {
        if (u.significand >> (64 - u.exponent))
            return Indefinite;
        magnitude = u.significand << u.exponent;
    } else {
        // A shift by 64 or more is undefined in C++, hence the separate zero; there the value is
        // below 1 anyway. For 2.5 the significand is 1.25 * 2^63 and the exponent -62, so the
        // shift by 62 leaves 2.
        magnitude = u.exponent <= -64 ? 0 : u.significand >> -u.exponent;
    }
    // The negative side reaches one further: 2^63 is allowed with a minus sign, 2^63 - 1 without.
    if (magnitude > (std::uint64_t(1) << 63) - (u.negative ? 0 : 1))
        return Indefinite;
    // Negated as unsigned, because 2^63 has no positive int64 to negate.
    return std::int64_t(u.negative ? 0 - magnitude : magnitude);
}

std::int32_t SoftExtended::TruncateToInt32() const
{
    // The 64-bit indefinite lies below the 32-bit range, so NaN and infinity need no test of their
    // own here.
    const std::int64_t t = TruncateToInt64();
    if (t < std::numeric_limits<std::int32_t>::min() || t > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(t);
}

bool SoftExtended::IsFinite() const
{
    const Class c = Classify(Bits());
    return c == Class::Zero || c == Class::Finite;
}

bool SoftExtended::IsNaN() const { return IsNaNClass(Classify(Bits())); }
bool SoftExtended::IsInfinite() const { return Classify(Bits()) == Class::Infinite; }

// Subtraction is addition with b's sign flipped, but a NaN operand is passed on before the flip
// and keeps its own sign.
SoftExtended SoftExtended::Add(SoftExtended a, SoftExtended b, bool subtract)
{
    const ExtendedBits xa = a.Bits(), xb = b.Bits();
    const Class ca = Classify(xa), cb = Classify(xb);
    if (IsNaNClass(ca) || IsNaNClass(cb))
        return FromBits(PropagateNaN(xa, xb));
    const bool na = Negative(xa), nb = Negative(xb) != subtract;
    if (ca == Class::Infinite) {
        if (cb == Class::Infinite && na != nb)
            return FromBits(DefaultNaNBits);
        return a;
    }
    if (cb == Class::Infinite)
        return FromBits(InfinityBits(nb));
    // The sum of two zeros is -0 only if both are negative after the flip: -0 - +0 is -0, while +0
    // - +0 is +0.
    if (ca == Class::Zero && cb == Class::Zero)
        return FromBits({0, Sign(na && nb)});
    // Packed again rather than returned as it is, so that a pseudo-denormal comes out in its
    // canonical encoding.
    if (cb == Class::Zero) {
        const Unpacked u = Unpack(xa);
        return FromBits(Pack(na, u.exponent, Uint128{0, u.significand}));
    }
    if (ca == Class::Zero) {
        const Unpacked u = Unpack(xb);
        return FromBits(Pack(nb, u.exponent, Uint128{0, u.significand}));
    }
    Unpacked big = UnpackNormalized(xa), small = UnpackNormalized(xb);
    big.negative = na;
    small.negative = nb;
    // With the larger magnitude first, the alignment shift is never negative, the difference below
    // cannot go under zero, and the result takes big's sign.
    if (small.exponent > big.exponent || (small.exponent == big.exponent && small.significand > big.significand))
        std::swap(big, small);
    const Uint128 m = Widened(big.significand);
    // Both significands now count units of 2^(big.exponent - 63). Bits of the smaller one that
    // fall off the end survive as a set lowest bit, so rounding can still tell an exact half from
    // slightly more.
    const Uint128 s = wide::ShiftRightSticky(Widened(small.significand), big.exponent - small.exponent);
    if (big.negative == small.negative)
        return FromBits(Pack(big.negative, big.exponent - 63, wide::Add(m, s)));
    const Uint128 difference = wide::Sub(m, s);
    // Exact cancellation gives +0 whatever the operands' signs.
    if (wide::IsZero(difference))
        return FromBits({0, 0});
    return FromBits(Pack(big.negative, big.exponent - 63, difference));
}

SoftExtended SoftExtended::Multiply(SoftExtended a, SoftExtended b)
{
    const ExtendedBits xa = a.Bits(), xb = b.Bits();
    const Class ca = Classify(xa), cb = Classify(xb);
    if (IsNaNClass(ca) || IsNaNClass(cb))
        return FromBits(PropagateNaN(xa, xb));
    const bool negative = Negative(xa) != Negative(xb);
    if (ca == Class::Infinite || cb == Class::Infinite) {
        if (ca == Class::Zero || cb == Class::Zero)
            return FromBits(DefaultNaNBits);
        return FromBits(InfinityBits(negative));
    }
    if (ca == Class::Zero || cb == Class::Zero)
        return FromBits({0, Sign(negative)});
    const Unpacked ua = Unpack(xa), ub = Unpack(xb);
    // The 128-bit product is exact, so the operands need no normalizing first. For 1.5 * 2 it is
    // 1.5 * 2^126 with exponent -63 - 62 = -125, which is 3.
    return FromBits(Pack(negative, ua.exponent + ub.exponent, wide::Multiply(ua.significand, ub.significand)));
}

SoftExtended SoftExtended::Divide(SoftExtended a, SoftExtended b)
{
    const ExtendedBits xa = a.Bits(), xb = b.Bits();
    const Class ca = Classify(xa), cb = Classify(xb);
    if (IsNaNClass(ca) || IsNaNClass(cb))
        return FromBits(PropagateNaN(xa, xb));
    const bool negative = Negative(xa) != Negative(xb);
    if (ca == Class::Infinite)
        return FromBits(cb == Class::Infinite ? DefaultNaNBits : InfinityBits(negative));
    if (cb == Class::Infinite)
        return FromBits({0, Sign(negative)});
    if (cb == Class::Zero)
        return FromBits(ca == Class::Zero ? DefaultNaNBits : InfinityBits(negative));
    if (ca == Class::Zero)
        return FromBits({0, Sign(negative)});
    // Both must be normalized: the dividend's high word is then below 2^63 and the divisor at
    // least 2^63, which keeps the first quotient within 64 bits.
    const Unpacked ua = UnpackNormalized(xa), ub = UnpackNormalized(xb);
    // 128 quotient bits of ma * 2^127 / mb in two steps, each quotient within 64 bits.
    std::uint64_t r1, r2;
    const std::uint64_t q1 = wide::Divide(Widened(ua.significand), ub.significand, r1);
    // Long division goes on with the remainder as the new high word; r1 is below the divisor, so
    // this quotient fits as well.
    const std::uint64_t q2 = wide::Divide(Uint128{r1, 0}, ub.significand, r2);
    // A remainder still left sets the lowest bit to mark the quotient inexact. The quotient
    // exceeds 2^126, so that bit lies far below the 64 that are kept.
    return FromBits(Pack(negative, ua.exponent - ub.exponent - 127, Uint128{q1, q2 | (r2 != 0)}));
}

std::partial_ordering SoftExtended::Compare(SoftExtended a, SoftExtended b)
{
    const ExtendedBits xa = a.Bits(), xb = b.Bits();
    const Class ca = Classify(xa), cb = Classify(xb);
    if (IsNaNClass(ca) || IsNaNClass(cb))
        return std::partial_ordering::unordered;
    if (ca == Class::Zero && cb == Class::Zero)
        return std::partial_ordering::equivalent;
    const bool na = Negative(xa), nb = Negative(xb);
    if (na != nb)
        return na ? std::partial_ordering::less : std::partial_ordering::greater;
    // Magnitudes in the order of (exponent, significand), a denormal's exponent taken as 1.
    auto key = [](ExtendedBits x) {
        // Exponent fields 0 and 1 have the same scale, so a pseudo-denormal compares equal to the
        // normal number of the same value.
        return Uint128{std::uint64_t(std::max(x.signExponent & MaxExponent, 1)), x.significand};
    };
    const Uint128 ka = key(xa), kb = key(xb);
    if (ka == kb)
        return std::partial_ordering::equivalent;
    // The order of magnitudes is reversed for negatives: for -3 and -2, Less is false and na true,
    // so the answer is less.
    return wide::Less(ka, kb) != na ? std::partial_ordering::less : std::partial_ordering::greater;
}

// Rounds to a whole number, down for floor and otherwise towards zero. Only a negative value with
// a fraction makes the two differ.
SoftExtended SoftExtended::RoundIntegral(SoftExtended x, bool down)
{
    const ExtendedBits bits = x.Bits();
    switch (Classify(bits)) {
    case Class::Zero:
    case Class::Infinite:
        return x;
    case Class::QuietNaN:
    case Class::SignalingNaN:
    case Class::Unsupported:
        return FromBits(PropagateNaN(bits));
    case Class::Finite:
        break;
    }
    const Unpacked u = Unpack(bits);
    if (u.exponent >= 0)
        return x;
    const bool up = down && u.negative;  // away from zero
    // The magnitude is below 1 here, and the shift that forms unit would be undefined from 64 on.
    if (u.exponent <= -64)
        return up ? SoftExtended(-1) : FromBits({0, Sign(u.negative)});
    const std::uint64_t unit = std::uint64_t(1) << -u.exponent;
    const std::uint64_t whole = u.significand & ~(unit - 1);
    // Held in 128 bits because adding unit can carry past bit 63. For the floor of -2.5, unit is
    // 2^62 and whole 2^63, so the sum is 3 * 2^62 and the result -3.
    Uint128 m{0, whole};
    if (up && whole != u.significand)
        m = wide::Add(m, Uint128{0, unit});
    return FromBits(Pack(u.negative, u.exponent, m));
}

SoftExtended SoftExtended::MinMax(SoftExtended a, SoftExtended b, bool max)
{
    // As the x86-64 C library's fminl and fmaxl: of two equal operands (-0 and +0), fmax gives
    // the first and fmin the second.
    const std::partial_ordering order = Compare(a, b);
    if (order == std::partial_ordering::equivalent)
        return max ? a : b;
    if (order != std::partial_ordering::unordered)
        return (order > 0) == max ? a : b;
    // Two NaNs, or a signalling one (a refused encoding counts as one unless its bit 62 is set),
    // go through an addition; a single quiet NaN gives the other operand.
    auto signalling = [](ExtendedBits x) { return IsNaNClass(Classify(x)) && !(x.significand & QuietBit); };
    // The addition returns the NaN that PropagateNaN chooses, made quiet.
    if (signalling(a.Bits()) || signalling(b.Bits()) || (a.IsNaN() && b.IsNaN()))
        return a + b;
    return a.IsNaN() ? b : a;
}

SoftExtended SoftExtended::Remainder(SoftExtended x, SoftExtended y)
{
    const ExtendedBits a = x.Bits(), b = y.Bits();
    const Class ca = Classify(a), cb = Classify(b);
    if (IsNaNClass(ca) || IsNaNClass(cb))
        return FromBits(PropagateNaN(a, b));
    if (ca == Class::Infinite || cb == Class::Zero)
        return DefaultNaN();
    if (ca == Class::Zero)
        return x;
    if (cb == Class::Infinite)
        return x + SoftExtended();  // x itself, a pseudo-denormal made canonical as the x87 makes it
    const Unpacked ux = UnpackNormalized(a), uy = UnpackNormalized(b);
    // |x| < 2^(ex + 64) <= 2^(ey + 62) <= |y| / 2: x is its own remainder.
    if (ux.exponent < uy.exponent - 1)
        return x + SoftExtended();
    // The remainder r of |x| by |y| in units of 2^unit, with the low bit of the quotient n.
    std::uint64_t r;
    Uint128 divisor{0, uy.significand};
    int unit = uy.exponent;
    bool odd = false;
    if (ux.exponent < uy.exponent) {  // |x| < |y| * 2^-1 * 2: n = 0, in units of 2^ex
        r = ux.significand;
        // The divisor is doubled to count in x's smaller unit and may need 65 bits, hence the
        // 128-bit type.
        divisor = Uint128{uy.significand >> 63, uy.significand << 1};
        unit = ux.exponent;
    } else {
        // (mx 2^shift) mod my, a chunk of at most 63 shifted bits a division.
        int shift = ux.exponent - uy.exponent;
        std::uint64_t q = ux.significand / uy.significand;
        r = ux.significand % uy.significand;
        // r stays below the divisor, so after a shift of at most 63 bits the quotient still fits
        // 64. Each pass overwrites q: earlier quotients are multiplied by a power of two and
        // cannot change whether n is odd.
        while (shift > 0) {
            const int k = shift < 63 ? shift : 63;
            q = wide::Divide(wide::ShiftLeft(Uint128{0, r}, k), uy.significand, r);
            shift -= k;
        }
        odd = q & 1;
    }
    // To the nearest multiple, ties to the even quotient: r or r - |y|.
    bool negative = ux.negative;
    const Uint128 twice = wide::ShiftLeft(Uint128{0, r}, 1);
    // For 7 and 2, n is 3 and the rest 1, exactly half of 2; n is odd, so the rest becomes 2 - 1
    // with the sign turned, giving -1 = 7 - 4 * 2. For 5 and 2, n is 2 and the rest stays 1.
    if (wide::Less(divisor, twice) || (twice == divisor && odd)) {
        r = wide::Sub(divisor, Uint128{0, r}).lo;
        negative = !negative;
    }
    // A zero remainder takes the sign of x.
    if (r == 0)
        return FromBits({0, Sign(ux.negative)});
    return FromBits(Pack(negative, unit, Uint128{0, r}));
}

SoftExtended SoftExtended::Scaled(SoftExtended x, int exponent)
{
    const ExtendedBits bits = x.Bits();
    const Class c = Classify(bits);
    if (IsNaNClass(c))
        return FromBits(PropagateNaN(bits));
    if (c != Class::Finite)
        return x;
    const Unpacked u = Unpack(bits);
    // Beyond 2^±40000 every finite result is an infinity or a zero alike.
    const int n = exponent < -40000 ? -40000 : exponent > 40000 ? 40000 : exponent;
    // The clamp also keeps this sum from overflowing an int.
    return FromBits(Pack(u.negative, u.exponent + n, Uint128{0, u.significand}));
}

SoftExtended SoftExtended::NextAfter(SoftExtended x, SoftExtended toward)
{
    // As the x86-64 C library steps: on the bit patterns of the two magnitudes, which order the
    // values except for encodings the x87 reads alike (pseudo-denormals), and a NaN only where the
    // fraction below the integer bit is not zero.
    const ExtendedBits a = x.Bits(), b = toward.Bits();
    auto nan = [](ExtendedBits v) { return (v.signExponent & MaxExponent) == MaxExponent && v.significand << 1 != 0; };
    if (nan(a) || nan(b))
        return x + toward;
    // Returns toward, not x, so that stepping from -0 to +0 gives +0.
    if (x == toward)
        return toward;
    int e = a.signExponent & MaxExponent;
    std::uint64_t s = a.significand;
    // From zero the step is to the smallest denormal, with the sign of toward.
    if (e == 0 && s == 0)
        return FromBits({1, std::uint16_t(b.signExponent & 0x8000u)});
    const int eb = b.signExponent & MaxExponent;
    const bool larger = e > eb || (e == eb && s > b.significand);  // |x| above |toward| as patterns
    constexpr std::uint64_t Low = 0xFFFFFFFFu, High = 0x80000000u;
    if (Negative(a) != Negative(b) || larger) {  // towards zero
        // The borrow would clear the integer bit, so the step goes to the next lower exponent with
        // the significand filled with ones: 1.0 becomes 1 - 2^-64. On reaching exponent 0 the
        // integer bit stays clear, which gives the largest denormal.
        if ((s & Low) == 0 && (s >> 32) <= High && e != 0) {
            --e;
            s = ((((s >> 32) - 1) | (e > 0 ? High : 0)) << 32) | Low;
        } else {
            --s;
        }
    } else {  // away from zero
        ++s;
        // Either the significand wrapped from all ones to zero, or a denormal grew into the
        // integer bit and becomes the smallest normal; both move to the next exponent.
        if ((s & Low) == 0 && ((s >> 32) == 0 || (e == 0 && (s >> 32) == High))) {
            ++e;
            s |= IntegerBit;
        }
    }
    // A step beyond the largest finite value ends at infinity.
    if (e == MaxExponent)
        return FromBits({IntegerBit, std::uint16_t(Sign(Negative(a)) | MaxExponent)});
    return FromBits({s, std::uint16_t(Sign(Negative(a)) | e)});
}

}  // namespace varnel
