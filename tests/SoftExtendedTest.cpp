// The software extended real against the x87: the same bits and the same faults for every
// operation, over a table of edge cases (platform-independent expectations) and, on x86-64,
// a million random and edge operands per operation compared with the hardware.
#include "SoftExtended.h"
#include "SoftExtendedMath.h"

#include "ExtendedPreprocessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <variant>

using namespace varnel;

namespace {

using varnel::ExtendedBits;
using varnel::SoftExtended;

// AddressSanitizer slows the comparisons some tenfold: a tenth of the operands there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Operands = 100000;
#else
// The hardware comparison and the conversions test run this many rounds, the checked arithmetic
// test a quarter of it. The sequences are seeded, so a smaller count tests a prefix of the same
// operands.
constexpr int Operands = 1000000;
#endif

// Prints the sign and exponent word first and the significand after it, so 1 reads
// 3FFF:8000000000000000. The braces in the tables below hold the two in the opposite order,
// significand first.
std::string Hex(ExtendedBits b)
{
    // The text takes 4 + 1 + 16 characters and the terminator, 22 in all.
    char text[32];
    // The cast matches %llX, since a 64-bit integer type need not be unsigned long long on every
    // platform.
    std::snprintf(text, sizeof text, "%04X:%016llX", unsigned(b.signExponent), static_cast<unsigned long long>(b.significand));
    return text;
}

// Only the four arithmetic operations and Pow read both operands; for the others the second is
// ignored and stands as zero in the table.
enum class Op { Add, Sub, Mul, Div, ToDouble, ToFloat, Trunc, Floor, Sin, Cos, ArcTan, Exp, Pow };

// One row of the table: operands and result as raw bits, so that denormals, NaN payloads and
// encodings without a literal can be written down exactly.
struct EdgeCase {
    Op op;
    ExtendedBits a, b, expected;
};

// Expected results: the x87's for arithmetic and conversions, the correctly rounded value for
// the functions (from MPFR at 64 bits with subnormalisation).
constexpr EdgeCase EdgeCases[] = {
    // arithmetic
    {Op::Add, {0x8000000000000000u, 0x3FFF}, {0x8000000000000000u, 0x3FBF}, {0x8000000000000000u, 0x3FFF}},  // 1 + 2^-64: a tie, to even
    {Op::Add, {0x8000000000000001u, 0x3FFF}, {0x8000000000000000u, 0x3FBF}, {0x8000000000000002u, 0x3FFF}},  // (1 + 2^-63) + 2^-64: a tie, up to even
    {Op::Add, {0x8000000000000000u, 0x3FFF}, {0x8000000000000001u, 0x3FBF}, {0x8000000000000001u, 0x3FFF}},  // just above the tie
    {Op::Sub, {0x8000000000000000u, 0x3FFF}, {0x8000000000000000u, 0x3FBE}, {0x8000000000000000u, 0x3FFF}},  // 1 - 2^-65: a tie below 1
    {Op::Add, {0xFFFFFFFFFFFFFFFFu, 0x7FFE}, {0x8000000000000000u, 0x7FBE}, {0x8000000000000000u, 0x7FFF}},  // max + half an ulp: overflows
    {Op::Mul, {0xFFFFFFFFFFFFFFFFu, 0x7FFE}, {0x8000000000000000u, 0x4000}, {0x8000000000000000u, 0x7FFF}},  // overflow
    {Op::Div, {0x0000000000000001u, 0x0000}, {0x8000000000000000u, 0x4000}, {0x0000000000000000u, 0x0000}},  // half the smallest denormal: to even, 0
    {Op::Mul, {0x8000000000000003u, 0x0000}, {0x8000000000000000u, 0x3FFE}, {0x4000000000000002u, 0x0000}},  // 3 denormal units / 2: to even
    {Op::Sub, {0x8000000000000000u, 0x0001}, {0x0000000000000001u, 0x0000}, {0x7FFFFFFFFFFFFFFFu, 0x0000}},  // below the normal range
    {Op::Add, {0xFFFFFFFFFFFFFFFFu, 0x0000}, {0x0000000000000001u, 0x0000}, {0x8000000000000000u, 0x0002}},  // a denormal carried into the normal range
    {Op::Add, {0x8000000000000001u, 0x0000}, {0x0000000000000000u, 0x0000}, {0x8000000000000001u, 0x0001}},  // a pseudo-denormal comes out normal
    {Op::Sub, {0x8000000000000000u, 0x7FFF}, {0x8000000000000000u, 0x7FFF}, {0xC000000000000000u, 0xFFFF}},  // invalid: the default NaN
    {Op::Mul, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x7FFF}, {0xC000000000000000u, 0xFFFF}},  // invalid
    {Op::Div, {0x0000000000000000u, 0x0000}, {0x0000000000000000u, 0x0000}, {0xC000000000000000u, 0xFFFF}},  // invalid
    {Op::Div, {0x8000000000000000u, 0x3FFF}, {0x0000000000000000u, 0x8000}, {0x8000000000000000u, 0xFFFF}},  // division by zero
    {Op::Add, {0x0000000000000000u, 0x8000}, {0x0000000000000000u, 0x8000}, {0x0000000000000000u, 0x8000}},  // -0 + -0
    {Op::Add, {0x0000000000000000u, 0x8000}, {0x0000000000000000u, 0x0000}, {0x0000000000000000u, 0x0000}},  // -0 + +0
    {Op::Sub, {0x8000000000000000u, 0x4000}, {0x8000000000000000u, 0x4000}, {0x0000000000000000u, 0x0000}},  // x - x is +0
    {Op::Add, {0x8000000000005678u, 0x7FFF}, {0xC000000000001234u, 0x7FFF}, {0xC000000000001234u, 0x7FFF}},  // a signalling and a quiet NaN: the quiet one
    {Op::Add, {0x8000000000005678u, 0x7FFF}, {0x8000000000009999u, 0xFFFF}, {0xC000000000009999u, 0xFFFF}},  // two signalling NaNs: the larger significand, quietened
    {Op::Mul, {0x4000000000000000u, 0x3FFF}, {0x8000000000000000u, 0x3FFF}, {0xC000000000000000u, 0xFFFF}},  // an unnormal: invalid
    {Op::Div, {0x8000000000000000u, 0x3FFF}, {0x8000000000000003u, 0x3FFF}, {0xFFFFFFFFFFFFFFFAu, 0x3FFE}},  // division
    // conversions
    {Op::ToDouble, {0x8000000000000400u, 0x3FFF}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x3FFF}},  // 1 + 2^-53: a tie, to even
    {Op::ToDouble, {0x8000000000000401u, 0x3FFF}, {0x0000000000000000u, 0x0000}, {0x8000000000000800u, 0x3FFF}},  // above the tie
    {Op::ToDouble, {0x8000000000000C00u, 0x3FFF}, {0x0000000000000000u, 0x0000}, {0x8000000000001000u, 0x3FFF}},  // a tie, up to even
    {Op::ToDouble, {0xFFFFFFFFFFFFFFFFu, 0x7FFE}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x7FFF}},  // overflow
    {Op::ToDouble, {0x8000000000000000u, 0x3BCC}, {0x0000000000000000u, 0x0000}, {0x0000000000000000u, 0x0000}},  // 2^-1075: a tie, to 0
    {Op::ToDouble, {0x8000000000000001u, 0x3BCC}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x3BCD}},  // above: the smallest denormal
    {Op::ToDouble, {0xC00000000000ABCDu, 0x7FFF}, {0x0000000000000000u, 0x0000}, {0xC00000000000A800u, 0x7FFF}},  // a NaN keeps its top bits
    {Op::ToFloat, {0x8000008000000000u, 0x3FFF}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x3FFF}},  // a float tie
    // integral
    {Op::Trunc, {0x8000000000000000u, 0xBFFE}, {0x0000000000000000u, 0x0000}, {0x0000000000000000u, 0x8000}},  // -0.5 -> -0
    {Op::Floor, {0x8000000000000000u, 0xBFFE}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0xBFFF}},  // -0.5 -> -1
    {Op::Floor, {0x0000000000000001u, 0x8000}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0xBFFF}},  // -denormal -> -1
    {Op::Trunc, {0xFFFFFFFFFFFFFFFFu, 0x403D}, {0x0000000000000000u, 0x0000}, {0xFFFFFFFFFFFFFFFEu, 0x403D}},  // 2^62 - 0.5
    {Op::Floor, {0x8000000000005678u, 0x7FFF}, {0x0000000000000000u, 0x0000}, {0xC000000000005678u, 0x7FFF}},  // a NaN
    // transcendental, correctly rounded
    {Op::Sin, {0xC90FDAA22168C235u, 0x4000}, {0x0000000000000000u, 0x0000}, {0xECE675D1FC8F8CBBu, 0xBFBE}},  // sin(Pi): tiny
    {Op::Cos, {0xC90FDAA22168C235u, 0x3FFF}, {0x0000000000000000u, 0x0000}, {0xECE675D1FC8F8CBBu, 0xBFBD}},  // cos(Pi/2)
    {Op::Sin, {0x8000000000000000u, 0x403D}, {0x0000000000000000u, 0x0000}, {0xB3F2B9AAF80A3946u, 0xBFFE}},  // sin(2^62)
    {Op::Cos, {0xFFFFFFFFFFFFFFFFu, 0x403D}, {0x0000000000000000u, 0x0000}, {0xFAC035EC484929C2u, 0x3FFD}},  // cos(2^63 - 1)
    {Op::Sin, {0x8000000000000000u, 0x7FFE}, {0x0000000000000000u, 0x0000}, {0xC75A96426D98D104u, 0x3FFD}},  // sin(2^16383): the whole table of 2/pi
    {Op::Sin, {0x0000000000000001u, 0x0000}, {0x0000000000000000u, 0x0000}, {0x0000000000000001u, 0x0000}},  // a denormal
    {Op::Cos, {0x8000000000000000u, 0x3FDF}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x3FFF}},  // cos(2^-32)
    {Op::Sin, {0xC90FDAA22168C235u, 0x3FFF}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x3FFF}},  // sin(90 degrees)
    {Op::Cos, {0xC90FDAA22168C235u, 0x3FFF}, {0x0000000000000000u, 0x0000}, {0xECE675D1FC8F8CBBu, 0xBFBD}},  // cos(90 degrees)
    {Op::Cos, {0x96CBE3F9990E91A8u, 0xC001}, {0x0000000000000000u, 0x0000}, {0xD8D66C2EBEB5D4C6u, 0x3FC0}},  // cos(-270 degrees)
    {Op::ArcTan, {0x8000000000000000u, 0x3FFF}, {0x0000000000000000u, 0x0000}, {0xC90FDAA22168C235u, 0x3FFE}},  // pi/4
    {Op::ArcTan, {0x8000000000000000u, 0x7FFE}, {0x0000000000000000u, 0x0000}, {0xC90FDAA22168C235u, 0x3FFF}},  // huge
    {Op::ArcTan, {0x8000000000000000u, 0x3FBF}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x3FBF}},  // tiny
    {Op::ArcTan, {0xA000000000000000u, 0xBFFD}, {0x0000000000000000u, 0x0000}, {0x9B13B9B83F5E5E6Au, 0xBFFD}},  // -5/16
    {Op::Exp, {0xB17217F7D1CF79ACu, 0x400C}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x7FFF}},  // 16384 ln 2 rounded up: just beyond the largest
    {Op::Exp, {0xB17217F7D1CF79ACu, 0x400D}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x7FFF}},  // overflow
    {Op::Exp, {0xB1F8000000000000u, 0xC00C}, {0x0000000000000000u, 0x0000}, {0x0000000000001A0Eu, 0x0000}},  // a denormal result
    {Op::Exp, {0xB21E000000000000u, 0xC00C}, {0x0000000000000000u, 0x0000}, {0x0000000000000000u, 0x0000}},  // below half the smallest denormal
    {Op::Exp, {0x8000000000000000u, 0x3FB8}, {0x0000000000000000u, 0x0000}, {0x8000000000000000u, 0x3FFF}},  // 2^-71: rounds to 1
    {Op::Exp, {0x8000000000000000u, 0x3FFF}, {0x0000000000000000u, 0x0000}, {0xADF85458A2BB4A9Bu, 0x4000}},  // e
    {Op::Pow, {0x8000000000000000u, 0x4001}, {0x8000000000000000u, 0x3FFE}, {0x8000000000000000u, 0x4000}},  // exact
    {Op::Pow, {0x8000000000000000u, 0x4000}, {0x807A000000000000u, 0xC00D}, {0x0000000000000001u, 0x0000}},  // the smallest denormal, exactly
    {Op::Pow, {0x8000000000000000u, 0x4000}, {0x807C000000000000u, 0xC00D}, {0x0000000000000000u, 0x0000}},  // half of it: a tie, to 0
    {Op::Pow, {0x8000000000000000u, 0xC000}, {0xFFFC000000000000u, 0x400C}, {0x8000000000000000u, 0xFFFE}},  // the largest power of two, negative
    {Op::Pow, {0x8000000000000000u, 0xC000}, {0x8000000000000000u, 0x400D}, {0x8000000000000000u, 0x7FFF}},  // overflow
    {Op::Pow, {0x8CCCCCCCCCCCCCCDu, 0x3FFF}, {0xEEEEEEEEEEEEEEEFu, 0x3FFA}, {0x80B6B08AB2842AF8u, 0x3FFF}},  // 1.1^(7/120): a wheel step
    {Op::Pow, {0xC000000000000000u, 0xC000}, {0xA000000000000000u, 0x4001}, {0xF300000000000000u, 0xC006}},  // odd exponent
    {Op::Pow, {0x8000000000000001u, 0x3FFF}, {0x8000000000000000u, 0x403F}, {0xEC7325C6A6ED6E60u, 0x4001}},  // (1+2^-63)^(2^64)
    // the C library's shortcut for small whole exponents
    {Op::Pow, {0xE000000000000001u, 0x4000}, {0xC000000000000000u, 0x4000}, {0xAB80000000000003u, 0x4004}},  // (x*x)*x, an ulp above x^3 rounded
    {Op::Pow, {0xE000000000000001u, 0x4000}, {0x8000000000000000u, 0xC000}, {0xA72F05397829CBBFu, 0x3FFB}},  // (1/x)*(1/x), an ulp below
};

// Runs one table operation on the software type. The unary operations drop b.
SoftExtended Apply(Op op, SoftExtended a, SoftExtended b)
{
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    // Widening a double back is exact, so what shows in the bits is the rounding of the narrowing
    // alone: 1 + 2^-53 lies midway between two doubles and comes back as 1, the even one.
    case Op::ToDouble: return SoftExtended(static_cast<double>(a));
    case Op::ToFloat: return SoftExtended(static_cast<float>(a));
    case Op::Trunc: return trunc(a);
    case Op::Floor: return floor(a);
    case Op::Sin: return sin(a);
    case Op::Cos: return cos(a);
    case Op::ArcTan: return atan(a);
    case Op::Exp: return exp(a);
    case Op::Pow: return pow(a, b);
    }
    // All enumerators return above; this gives a value to an Op outside the enumeration.
    return {};
}

// Compares the results as bit patterns and not by ==, which would take -0 for +0 and would fail
// for a NaN even where its payload is the expected one. Comparing the text of Hex makes a failure
// print both patterns.
TEST(SoftExtendedTest, EdgeCasesGiveTheirBits)
{
    // The rows have no names, so a failure is found again by its index in the table, counted from
    // 0, and by its operands.
    int row = 0;
    for (const EdgeCase& c : EdgeCases) {
        const ExtendedBits got = Apply(c.op, SoftExtended::FromBits(c.a), SoftExtended::FromBits(c.b)).Bits();
        EXPECT_EQ(Hex(got), Hex(c.expected)) << "row " << row << ": " << Hex(c.a) << ", " << Hex(c.b);
        ++row;
    }
}

// Checks the four operators against one stated outcome per pair, the unordered pairs included,
// where less, equal and greater are all false.
TEST(SoftExtendedTest, ComparisonsFollowIeee)
{
    // An unnormal has a nonzero exponent with the top bit of the significand clear. It has to
    // compare like a NaN, unordered even against 1.
    const SoftExtended nan = SoftExtended::DefaultNaN(), unnormal = SoftExtended::FromBits({0x4000000000000000u, 0x3FFF});
    // The negative zero comes from negating a zero, because the integer 0 carries no sign. The two
    // zeros have different bits and must still compare equal.
    const SoftExtended zero = 0, minusZero = -zero, one = 1, denormal = SoftExtended::DenormMin();
    struct Case {
        SoftExtended a, b;
        bool less, equal, greater;
    };
    // The last pair is one value in two encodings: exponent fields 0 and 1 have the same scale, so
    // a pseudo-denormal with the top bit set equals the normal number with exponent 1. A
    // comparison of raw bits would call them different.
    const Case cases[] = {
        {nan, nan, false, false, false},       {nan, one, false, false, false},
        {unnormal, one, false, false, false},  {minusZero, zero, false, true, false},
        {-denormal, minusZero, true, false, false}, {denormal, zero, false, false, true},
        {-SoftExtended::Infinity(), -SoftExtended::Max(), true, false, false},
        {SoftExtended::FromBits({0x8000000000000001u, 0}), SoftExtended::FromBits({0x8000000000000001u, 1}), false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << Hex(c.a.Bits()) << " " << Hex(c.b.Bits());
        EXPECT_EQ(c.a == c.b, c.equal) << Hex(c.a.Bits()) << " " << Hex(c.b.Bits());
        EXPECT_EQ(c.a > c.b, c.greater) << Hex(c.a.Bits()) << " " << Hex(c.b.Bits());
        // Inequality is the plain negation of equality, so it is true for the unordered pairs, a
        // NaN against itself among them.
        EXPECT_EQ(c.a != c.b, !c.equal) << Hex(c.a.Bits()) << " " << Hex(c.b.Bits());
    }
}

// A conversion drops the fraction first and checks the range afterwards; a NaN, an infinity or a
// whole part that does not fit gives the smallest integer of the target type.
TEST(SoftExtendedTest, IntegerConversionsTruncateOrGiveTheIndefinite)
{
    struct Case {
        SoftExtended value;
        std::int32_t to32;
        std::int64_t to64;
    };
    // The smallest integer has two roles in the cases: it is the true result for values that
    // truncate to it, and the indefinite result for those out of range.
    constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();
    // 2147483647.75 truncates to 2147483647 and still fits in 32 bits, while 2147483648 is one too
    // large there and fits only in 64. Negating Min64 gives 2^63, one beyond the 64-bit range, so
    // it too ends as Min64.
    const Case cases[] = {
        {SoftExtended(2147483647) + 0.75, 2147483647, 2147483647},
        {SoftExtended(-2147483648LL) - 0.75, Min32, -2147483648LL},
        {SoftExtended(2147483648LL), Min32, 2147483648LL},
        {SoftExtended(-0.999), 0, 0},
        {SoftExtended(Min64), Min32, Min64},
        {-SoftExtended(Min64), Min32, Min64},
        {SoftExtended::DefaultNaN(), Min32, Min64},
        {SoftExtended::Infinity(), Min32, Min64},
    };
    for (const Case& c : cases) {
        // The same value goes through both widths, which shows that each applies its own range.
        EXPECT_EQ(static_cast<std::int32_t>(c.value), c.to32) << Hex(c.value.Bits());
        EXPECT_EQ(static_cast<std::int64_t>(c.value), c.to64) << Hex(c.value.Bits());
    }
}

// The helpers in SoftMath throw where the plain operators return an infinity or a NaN. The cases
// tell apart the three faults, and the results that look alarming but must not throw.
TEST(SoftExtendedTest, CheckedHelpersRaiseTheirFaults)
{
    namespace M = varnel::SoftMath;
    const SoftExtended nan = SoftExtended::DefaultNaN(), inf = SoftExtended::Infinity(), max = SoftExtended::Max();
    // A nonzero number over zero is a division by zero, but zero over zero has no value and counts
    // as an invalid operation, whatever the sign of the divisor.
    EXPECT_THROW(M::Divide(1, 0), EZeroDivide);
    EXPECT_THROW(M::Divide(0, -SoftExtended(0)), EInvalidOp);
    // Doubling the largest finite value leaves the range, so this division is an overflow although
    // its divisor is not zero.
    EXPECT_THROW(M::Divide(max, 0.5), EOverflow);
    // Underflow is no fault: a quarter of the smallest denormal rounds quietly to 0.
    EXPECT_EQ(M::Divide(SoftExtended::DenormMin(), 4), 0);
    EXPECT_THROW(M::Operand(nan), EInvalidOp);
    EXPECT_THROW(M::Sin(inf), EInvalidOp);
    // The largest argument with a finite exponential is a little above 11356, which is 16384 ln 2,
    // so 12000 overflows.
    EXPECT_THROW(M::Exp(12000), EOverflow);
    // A negative base has a real power only for a whole exponent, hence an invalid operation here.
    // A zero base with a negative exponent amounts to 1 / 0 and so raises the division fault
    // instead.
    EXPECT_THROW(M::Power(-2, 0.5), EInvalidOp);
    EXPECT_THROW(M::Power(0, -1), EZeroDivide);
    EXPECT_THROW(M::Power(10, 5000), EOverflow);
    // 2^31 is one more than a 32-bit integer holds. Unlike the plain cast, the helper raises a
    // fault for it.
    EXPECT_THROW(M::Trunc(2147483648.0), EInvalidOp);
    // The whole part, -2147483648, still fits, so this must return although the value equals the
    // indefinite integer. The result alone therefore cannot tell a fault from a valid truncation.
    EXPECT_EQ(M::Trunc(-2147483648.75), std::numeric_limits<std::int32_t>::min());
    // At the limit itself the sine is given as 0, while 1024 below it is still worked out. The
    // pair pins down on which side of the limit the change lies.
    EXPECT_EQ(M::Sin(M::TrigLimit), 0);
    EXPECT_NE(M::Sin(M::TrigLimit - 1024), 0);
}

#if VARNEL_HARDWARE_EXTENDED

namespace HardMath = varnel::HardMath;

using varnel::BitsOf;
using varnel::LongDoubleFromBits;

// Carries the bits over without converting the value, so signalling NaNs and refused encodings
// reach the software type as they are.
SoftExtended Soft(long double x) { return SoftExtended::FromBits(BitsOf(x)); }

// Operands that exercise the format: whole numbers and their neighbours a few ulps away, signed
// zeros, denormals and pseudo-denormals, the overflow and underflow edges, infinities, quiet and
// signalling NaNs, the encodings the x87 refuses, and ordinary values of many magnitudes.
class OperandSource {
public:
    // Equal seeds give equal sequences, so a mismatch comes back in the next run with the same
    // operands.
    explicit OperandSource(std::uint64_t seed) : random_(seed) {}

    // Draws the sign, a raw significand and then one of twelve kinds. Whole numbers have two of
    // the twelve shares and ordinary values three. The number of further draws depends on the
    // kind, so changing a case shifts all operands that follow it in the sequence.
    long double Next()
    {
        // The sign is the top bit of the 16-bit word that also holds the exponent, ready to be
        // joined to an exponent by |.
        const std::uint64_t sign = Bit() ? 0x8000u : 0;
        std::uint64_t s = random_();
        std::uint64_t e;
        switch (random_() % 12) {
        case 0:  // a whole number, or a few ulps beside one
        case 1: {
            // A whole number from -2000 to 2000, which brings its own sign; the sign and
            // significand drawn above go unused here.
            const long double whole = static_cast<long double>(static_cast<std::int64_t>(random_() % 4001) - 2000);
            long double x = whole;
            // k starts between -3 and 3 and walks to 0, one ulp a step: 2 moves the number two
            // neighbours up, -3 three neighbours down. From 0 the walk lands on the smallest
            // denormals.
            for (int k = int(random_() % 7) - 3; k != 0; k += k > 0 ? -1 : 1)
                x = std::nextafter(x, k > 0 ? HUGE_VALL : -HUGE_VALL);
            return x;
        }
        case 2:
            return LongDoubleFromBits({0, std::uint16_t(sign)});
        case 3:  // denormals and pseudo-denormals
            // The exponent field is 0. The significand is taken whole, where a set top bit makes a
            // pseudo-denormal, or shifted right by 0 to 63 bits, which reaches down to the
            // smallest denormals.
            return LongDoubleFromBits({Bit() ? s : s >> (random_() % 64), std::uint16_t(sign)});
        case 4:  // near the overflow or the underflow edge
            // The exponent field lies within 64 steps of an end of the normal range: 0x7FBF to
            // 0x7FFE at the top, 1 to 64 at the bottom. Products and quotients of such operands
            // often cross the edge.
            e = Bit() ? 0x7FFE - random_() % 64 : 1 + random_() % 64;
            return LongDoubleFromBits({s | 0x8000000000000000u, std::uint16_t(sign | e)});
        case 5: {  // infinities and NaNs, quiet and signalling
            // One draw in three starts as an infinity, whose significand is the top bit alone; the
            // others start as NaNs with random payloads.
            s = random_() % 3 == 0 ? 0x8000000000000000u : s | 0x8000000000000000u;
            // Clearing the bit below the top one turns a quiet NaN into a signalling one and
            // leaves an infinity as it was.
            if (Bit())
                s &= ~0x4000000000000000u;
            // Half of what is an infinity by now gets the lowest bit set and becomes the
            // signalling NaN with the smallest payload.
            if (s == 0x8000000000000000u && Bit())
                s |= 1;
            return LongDoubleFromBits({s, std::uint16_t(sign | 0x7FFF)});
        }
        case 6:  // refused: unnormals, pseudo-infinities and pseudo-NaNs
            // Only one in sixteen of these is a refused encoding, which is one operand in 192
            // overall; the rest are random doubles.
            if (random_() % 16 != 0)
                return Double();
            // With the exponent field 0x7FFF and the top bit cleared below, the result is a
            // pseudo-infinity or a pseudo-NaN; with an exponent near that of 1 it is an unnormal.
            e = Bit() ? 0x7FFF : 16383 + random_() % 128 - 64;
            return LongDoubleFromBits({s & 0x7FFFFFFFFFFFFFFFu, std::uint16_t(sign | e)});
        case 7:  // few significant bits: exact results and ties
            e = 16383 + random_() % 128 - 64;
            // The mask clears the lowest 0 to 63 bits. A shift of 60 leaves the top four bits, and
            // 63 leaves the top bit alone, a power of two. Short significands give exact products,
            // and sums that fall on rounding ties.
            return LongDoubleFromBits({(s | 0x8000000000000000u) & ~((std::uint64_t(1) << (random_() % 64)) - 1),
                                       std::uint16_t(sign | e)});
        case 8:
            return Double();
        default:
            // Exponents from -128 to 127 around that of 1, so two operands are often close enough
            // in size for both to affect a sum.
            e = 16383 + random_() % 256 - 128;
            return LongDoubleFromBits({s | 0x8000000000000000u, std::uint16_t(sign | e)});
        }
    }

    // A random double of any kind: a random bit pattern.
    double RandomDouble() { return std::bit_cast<double>(random_()); }
    // Draws from the same generator as Next, so a call in between changes the operands that
    // follow.
    std::uint64_t Raw() { return random_(); }

private:
    bool Bit() { return random_() & 1; }
    // Every finite double widens exactly, so such an operand has at least its lowest 11
    // significand bits clear.
    long double Double() { return static_cast<long double>(RandomDouble()); }

    std::mt19937_64 random_;
};

// The x87's own truncating stores, whose results outside the range are defined (the integer
// indefinite), unlike a C++ cast's.
std::int32_t HardwareTruncate32(long double x)
{
    std::int32_t r;
    // The instruction truncates whatever the rounding mode is and pops the x87 stack. The operand
    // is therefore bound to the top of the stack and named as clobbered; otherwise the compiler
    // would count on a register that is gone.
    asm("fisttpl %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

std::int64_t HardwareTruncate64(long double x)
{
    std::int64_t r;
    // The same store with a 64-bit destination, whose indefinite result is -2^63.
    asm("fisttpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

// One operation computed both ways. Both functions take two operands so that a single test body
// can call them all; the unary ones ignore the second.
struct Operation {
    const char* name;
    std::function<ExtendedBits(long double, long double)> hard;
    std::function<ExtendedBits(SoftExtended, SoftExtended)> soft;
};

// These overloads bring each result type to bits. The argument must have one of the listed types
// exactly: a plain int would convert equally well to several of them and make the call ambiguous,
// hence the casts to std::int64_t in the table.
ExtendedBits Of(long double x) { return BitsOf(x); }
ExtendedBits Of(double x) { return BitsOf(static_cast<long double>(x)); }
ExtendedBits Of(float x) { return BitsOf(static_cast<long double>(x)); }
ExtendedBits Of(bool x) { return {x, 0}; }
// A negative integer keeps its two's complement pattern, so -1 becomes a significand of sixteen F
// digits. The value is not a real number here, just bits to compare.
ExtendedBits Of(std::int64_t x) { return {std::uint64_t(x), 0}; }

// A power of two for ldexp from an operand's bits: -20000 to 20000, beyond both ends of the range.
int ScaleOf(ExtendedBits b) { return int(b.significand % 40001) - 20000; }

// Each operation's result as bits (a double or float widened exactly, a truth value or an
// integer in the significand), so one checker compares them all.
const std::vector<Operation>& Operations()
{
    // Built once, at the first call. An entry's position is its test parameter and also sets its
    // seed, so inserting one in the middle changes the operands of those after it. The names
    // become parts of test names and may hold only letters, digits and underscores.
    static const std::vector<Operation> ops = {
        {"add", [](long double a, long double b) { return Of(a + b); }, [](SoftExtended a, SoftExtended b) { return (a + b).Bits(); }},
        {"subtract", [](long double a, long double b) { return Of(a - b); }, [](SoftExtended a, SoftExtended b) { return (a - b).Bits(); }},
        {"multiply", [](long double a, long double b) { return Of(a * b); }, [](SoftExtended a, SoftExtended b) { return (a * b).Bits(); }},
        {"divide", [](long double a, long double b) { return Of(a / b); }, [](SoftExtended a, SoftExtended b) { return (a / b).Bits(); }},
        {"less", [](long double a, long double b) { return Of(a < b); }, [](SoftExtended a, SoftExtended b) { return Of(a < b); }},
        {"less_or_equal", [](long double a, long double b) { return Of(a <= b); }, [](SoftExtended a, SoftExtended b) { return Of(a <= b); }},
        {"equal", [](long double a, long double b) { return Of(a == b); }, [](SoftExtended a, SoftExtended b) { return Of(a == b); }},
        {"isfinite", [](long double a, long double) { return Of(bool(std::isfinite(a))); }, [](SoftExtended a, SoftExtended) { return Of(isfinite(a)); }},
        {"isnan", [](long double a, long double) { return Of(bool(std::isnan(a))); }, [](SoftExtended a, SoftExtended) { return Of(isnan(a)); }},
        {"to_double", [](long double a, long double) { return Of(static_cast<double>(a)); }, [](SoftExtended a, SoftExtended) { return Of(static_cast<double>(a)); }},
        {"to_float", [](long double a, long double) { return Of(static_cast<float>(a)); }, [](SoftExtended a, SoftExtended) { return Of(static_cast<float>(a)); }},
        {"to_int32", [](long double a, long double) { return Of(std::int64_t(HardwareTruncate32(a))); }, [](SoftExtended a, SoftExtended) { return Of(std::int64_t(static_cast<std::int32_t>(a))); }},
        {"to_int64", [](long double a, long double) { return Of(HardwareTruncate64(a)); }, [](SoftExtended a, SoftExtended) { return Of(static_cast<std::int64_t>(a)); }},
        {"trunc", [](long double a, long double) { return Of(truncl(a)); }, [](SoftExtended a, SoftExtended) { return trunc(a).Bits(); }},
        {"floor", [](long double a, long double) { return Of(floorl(a)); }, [](SoftExtended a, SoftExtended) { return floor(a).Bits(); }},
        {"fabs", [](long double a, long double) { return Of(fabsl(a)); }, [](SoftExtended a, SoftExtended) { return fabs(a).Bits(); }},
        {"negation", [](long double a, long double) { return Of(-a); }, [](SoftExtended a, SoftExtended) { return (-a).Bits(); }},
        {"fmin", [](long double a, long double b) { return Of(HardMath::Min(a, b)); }, [](SoftExtended a, SoftExtended b) { return fmin(a, b).Bits(); }},
        {"fmax", [](long double a, long double b) { return Of(HardMath::Max(a, b)); }, [](SoftExtended a, SoftExtended b) { return fmax(a, b).Bits(); }},
        {"remainder", [](long double a, long double b) { return Of(remainderl(a, b)); }, [](SoftExtended a, SoftExtended b) { return remainder(a, b).Bits(); }},
        {"nextafter", [](long double a, long double b) { return Of(nextafterl(a, b)); }, [](SoftExtended a, SoftExtended b) { return nextafter(a, b).Bits(); }},
        {"copysign", [](long double a, long double b) { return Of(copysignl(a, b)); }, [](SoftExtended a, SoftExtended b) { return copysign(a, b).Bits(); }},
        {"ldexp", [](long double a, long double b) { return Of(ldexpl(a, ScaleOf(BitsOf(b)))); }, [](SoftExtended a, SoftExtended b) { return ldexp(a, ScaleOf(b.Bits())).Bits(); }},
    };
    return ops;
}

// The parameter is an index into Operations().
class SoftExtendedHardware : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SoftExtendedHardware, EveryOperandGivesTheHardwareBits)
{
    const Operation& op = Operations()[GetParam()];
    // The index is added to the seed, so each operation has a sequence of its own that is the same
    // in every run.
    OperandSource operands(1000 + GetParam());
    int mismatches = 0;
    for (int i = 0; i < Operands; ++i) {
        // volatile: computed at run time by the x87, never folded by the compiler
        volatile long double a = operands.Next(), b = operands.Next();
        // Soft reads the operands' bits, so both sides start from the same encoding, and the
        // results are compared as bits: the sign of a zero and the payload of a NaN count.
        const ExtendedBits hard = op.hard(a, b), soft = op.soft(Soft(a), Soft(b));
        // The counter rises only on a mismatch, because && stops before it otherwise. The first
        // five are printed in full and the rest just counted.
        if (!(hard == soft) && ++mismatches <= 5)
            ADD_FAILURE() << op.name << " of " << Hex(BitsOf(a)) << ", " << Hex(BitsOf(b)) << ": hardware "
                          << Hex(hard) << ", software " << Hex(soft);
    }
    EXPECT_EQ(mismatches, 0) << op.name;
}

// The upper bound is exclusive and must equal the number of entries in Operations(): a later entry
// would not be tested, and an index past the last would read outside the vector.
INSTANTIATE_TEST_SUITE_P(Operations, SoftExtendedHardware, ::testing::Range<std::size_t>(0, 23),
                         [](const auto& info) { return std::string(Operations()[info.param].name); });

// Checks the constructors the other way round, from the built-in types into the extended format.
// One round can add up to five mismatches, one for each source type.
TEST(SoftExtendedTest, ConversionsFromDoubleAndIntegersAreTheHardwares)
{
    OperandSource operands(77);
    int mismatches = 0;
    for (int i = 0; i < Operands; ++i) {
        const double d = operands.RandomDouble();
        // The shift by 0 to 63 bits keeps the sign and spreads the magnitudes, from full 64-bit
        // numbers down to 0 and -1. Without it, small integers would almost never occur.
        const std::int64_t n = std::int64_t(operands.Raw()) >> (operands.Raw() % 64);
        const float f = static_cast<float>(d);
        mismatches += !(SoftExtended(d).Bits() == BitsOf(static_cast<long double>(d)));
        mismatches += !(SoftExtended(n).Bits() == BitsOf(static_cast<long double>(n)));
        // The narrowing keeps the low 32 bits of n, which gives another integer with a sign of its
        // own.
        mismatches += !(SoftExtended(std::int32_t(n)).Bits() == BitsOf(static_cast<long double>(std::int32_t(n))));
        // A negative n read as unsigned is 2^63 or more, so the upper half of the range, where a
        // signed conversion would go wrong, is covered as well.
        mismatches += !(SoftExtended(std::uint64_t(n)).Bits() == BitsOf(static_cast<long double>(std::uint64_t(n))));
        mismatches += !(SoftExtended(f).Bits() == BitsOf(static_cast<long double>(f)));
    }
    EXPECT_EQ(mismatches, 0);
}

// The constants have to agree to the last bit: angles are multiplied by them before a sine or
// cosine is taken, and a difference here would show up in the results of both.
TEST(SoftExtendedTest, ConstantsAreTheHardwares)
{
    EXPECT_EQ(varnel::SoftMath::DegToRad.Bits(), BitsOf(HardMath::DegToRad));
    EXPECT_EQ(varnel::SoftMath::RadToDeg.Bits(), BitsOf(HardMath::RadToDeg));
    EXPECT_EQ(varnel::SoftMath::Pi.Bits(), BitsOf(HardMath::Pi));
    EXPECT_EQ(varnel::SoftMath::TrigLimit.Bits(), BitsOf(HardMath::TrigLimit));
}

// The ulps between two finite values or infinities of one sign (a large number otherwise).
std::uint64_t UlpsApart(ExtendedBits a, ExtendedBits b)
{
    if (a == b)
        return 0;
    // Opposite signs count as far apart even for +0 and -0, so a lost sign is not passed off as a
    // rounding difference.
    if ((a.signExponent >> 15) != (b.signExponent >> 15))
        return std::numeric_limits<std::uint64_t>::max();
    long double x = LongDoubleFromBits(a);
    const long double y = LongDoubleFromBits(b);
    // Steps from a towards b and counts: for 1 and 1 + 2^-63 the first step arrives and the result
    // is 1. Three steps are enough, since the callers only distinguish none, one and more.
    for (std::uint64_t n = 1; n <= 3; ++n) {
        x = std::nextafter(x, y);
        if (BitsOf(x) == b)
            return n;
    }
    return std::numeric_limits<std::uint64_t>::max();
}

// What a checked helper gave: its value's bits or the fault it raised.
using Outcome = std::variant<ExtendedBits, std::string>;

// Runs a hardware helper and turns a fault into its name, so values and faults can be compared
// alike. Other exceptions pass through and fail the test.
template <typename F>
Outcome RunHard(F&& f)
{
    try {
        // The cast to long double fixes the format before the bits are taken.
        return BitsOf(static_cast<long double>(f()));
    } catch (const EZeroDivide&) {
        return "EZeroDivide";
    } catch (const EInvalidOp&) {
        return "EInvalidOp";
    } catch (const EOverflow&) {
        return "EOverflow";
    }
}

// The counterpart for the software helpers. The names must be spelt as in RunHard, since the
// outcomes are compared as strings. The callable has to return a SoftExtended, whose bits are
// taken directly.
template <typename F>
Outcome RunSoft(F&& f)
{
    try {
        return f().Bits();
    } catch (const EZeroDivide&) {
        return "EZeroDivide";
    } catch (const EInvalidOp&) {
        return "EInvalidOp";
    } catch (const EOverflow&) {
        return "EOverflow";
    }
}

// Index 0 holds the value's bits, index 1 the name of the fault.
std::string Describe(const Outcome& o) { return o.index() == 0 ? Hex(std::get<0>(o)) : std::get<1>(o); }

// Runs the checked helpers of both implementations on the same operands. They agree when both give
// the same bits or both raise the same fault.
TEST(SoftExtendedTest, CheckedArithmeticRaisesTheHardwaresFaults)
{
    namespace S = varnel::SoftMath;
    OperandSource operands(99);
    int mismatches = 0;
    // The operands serve only the message; the outcomes have been computed by the caller. All five
    // kinds of check share one count and one limit of five printed failures.
    auto check = [&](const char* what, long double a, long double b, const Outcome& hard, const Outcome& soft) {
        if (!(hard == soft) && ++mismatches <= 5)
            ADD_FAILURE() << what << " of " << Hex(BitsOf(a)) << ", " << Hex(BitsOf(b)) << ": hardware " << Describe(hard)
                          << ", software " << Describe(soft);
    };
    for (int i = 0; i < Operands / 4; ++i) {
        const long double a = operands.Next(), b = operands.Next();
        const SoftExtended sa = Soft(a), sb = Soft(b);
        check("Divide", a, b, RunHard([&] { return HardMath::Divide(a, b); }), RunSoft([&] { return S::Divide(sa, sb); }));
        // Operand examines what goes in and Checked what comes out, so a NaN operand and an
        // overflowing product each get the chance to raise their fault, on both sides in the same
        // order.
        check("Checked(a*b)", a, b, RunHard([&] { return HardMath::Checked(HardMath::Operand(a) * HardMath::Operand(b)); }),
              RunSoft([&] { return S::Checked(S::Operand(sa) * S::Operand(sb)); }));
        check("Checked(a+b)", a, b, RunHard([&] { return HardMath::Checked(HardMath::Operand(a) + HardMath::Operand(b)); }),
              RunSoft([&] { return S::Checked(S::Operand(sa) + S::Operand(sb)); }));
        // The 32-bit result is widened again, exactly, so that this outcome is a bit pattern like
        // the others.
        check("Trunc", a, b, RunHard([&] { return static_cast<long double>(HardMath::Trunc(a)); }),
              RunSoft([&] { return SoftExtended(S::Trunc(sa)); }));
        // Beyond the exponents 1 to 3 the C library's powl is not correctly rounded: there the
        // faults must agree and the values lie within an ulp.
        const int n = static_cast<int>(operands.Raw() % 13) - 6;
        const long double whole = n;
        const Outcome hard = RunHard([&] { return HardMath::Power(a, whole); }), soft = RunSoft([&] { return S::Power(sa, n); });
        // Up to 3 in size the outcomes go to the exact check, and so do faults and values more
        // than one ulp apart. The order matters: both indices are tested before std::get<0>, which
        // throws where the outcome is a fault. With an exponent of 5, two values one ulp apart are
        // accepted without a count.
        if (std::abs(n) <= 3 || hard.index() != 0 || soft.index() != 0 || UlpsApart(std::get<0>(hard), std::get<0>(soft)) > 1)
            check("Power", a, whole, hard, soft);
    }
    EXPECT_EQ(mismatches, 0);
}

// The functions are correctly rounded; the C library's are not, so the two differ now and then by
// one unit in the last place. Arguments as the viewer makes them: degrees times DegToRad, zoom
// angles, ratios for the direction of text, the demo surface's exponentials and powers, and the
// navigation's zoom steps. The mismatch rates measured here (in the output) stay near those of
// the C library against correct rounding (1 to 9 in a hundred).
struct FunctionCase {
    const char* name;
    // Draws one argument from the generator it is given. Both functions below then receive that
    // same number.
    std::function<long double(std::mt19937_64&)> argument;
    std::function<long double(long double)> hard;
    std::function<SoftExtended(SoftExtended)> soft;
    // A fraction of the arguments: 0.05 allows 5000 differences in 100000. It limits how often
    // results are one ulp apart; being farther apart is never accepted.
    double maxRate;  // of mismatches
};

TEST(SoftExtendedTest, FunctionsAreWithinAnUlpOfTheCLibrary)
{
    std::uniform_real_distribution<double> unit(0, 1);
    // Makes a generator of angles for a range in degrees. The product is formed in long double, so
    // the argument is a rounded multiple of the extended constant and not a double.
    auto degrees = [&](double range) {
        return [=](std::mt19937_64& r) mutable {
            return static_cast<long double>(std::uniform_real_distribution<double>(-range, range)(r)) * HardMath::DegToRad;
        };
    };
    // The extended 1.1, which differs from the double of that name. The pow row passes its bits to
    // both sides, so the base adds no difference of its own.
    const long double wheelBase = 1.1L;
    // The wide exp row runs past both ends: just above 11356.5 the result is an infinity, and
    // close to -11400 it rounds to 0 after the denormals. The x^3 row allows no difference at all,
    // as both sides take the shortcut (x*x)*x for that exponent.
    const FunctionCase cases[] = {
        {"sin, degrees -360..360", degrees(360), [](long double x) { return sinl(x); }, [](SoftExtended x) { return sin(x); }, 0.05},
        {"cos, degrees -360..360", degrees(360), [](long double x) { return cosl(x); }, [](SoftExtended x) { return cos(x); }, 0.05},
        {"sin, degrees to 1e7", degrees(1e7), [](long double x) { return sinl(x); }, [](SoftExtended x) { return sin(x); }, 0.05},
        {"cos, whole degrees", [](std::mt19937_64& r) { return static_cast<long double>(int(r() % 721) - 360) * HardMath::DegToRad; },
         [](long double x) { return cosl(x); }, [](SoftExtended x) { return cos(x); }, 0.06},
        {"sin, zoom 0.001..3.1", [&](std::mt19937_64& r) { return static_cast<long double>(0.001 + 3.1 * unit(r)); },
         [](long double x) { return sinl(x); }, [](SoftExtended x) { return sin(x); }, 0.05},
        {"cos, zoom 0.001..3.1", [&](std::mt19937_64& r) { return static_cast<long double>(0.001 + 3.1 * unit(r)); },
         [](long double x) { return cosl(x); }, [](SoftExtended x) { return cos(x); }, 0.06},
        {"atan, 2^-20..2^20", [&](std::mt19937_64& r) { return std::exp2l(static_cast<long double>(40 * unit(r) - 20)); },
         [](long double x) { return atanl(x); }, [](SoftExtended x) { return atan(x); }, 0.03},
        {"exp, -40..0", [&](std::mt19937_64& r) { return static_cast<long double>(-40 * unit(r)); },
         [](long double x) { return expl(x); }, [](SoftExtended x) { return exp(x); }, 0.15},
        {"exp, -11400..11357", [&](std::mt19937_64& r) { return static_cast<long double>(-11400 + 22757 * unit(r)); },
         [](long double x) { return expl(x); }, [](SoftExtended x) { return exp(x); }, 0.15},
        {"pow, 1.1^(k/120)", [](std::mt19937_64& r) { return static_cast<long double>(int(r() % 2401) - 1200) / 120; },
         [=](long double y) { return powl(wheelBase, y); }, [=](SoftExtended y) { return pow(Soft(wheelBase), y); }, 0.15},
        {"pow, x^5 for x in -3..3", [&](std::mt19937_64& r) { return static_cast<long double>(6 * unit(r) - 3); },
         [](long double x) { return powl(x, 5); }, [](SoftExtended x) { return pow(x, 5); }, 0.15},
        {"pow, x^3 for x in -3..3", [&](std::mt19937_64& r) { return static_cast<long double>(6 * unit(r) - 3); },
         [](long double x) { return powl(x, 3); }, [](SoftExtended x) { return pow(x, 3); }, 0},
    };
#if defined(__SANITIZE_ADDRESS__)
    constexpr int Arguments = 10000;
#else
    // The arguments drawn for each row of the table; the allowed mismatches scale with it.
    constexpr int Arguments = 100000;
#endif
    for (const FunctionCase& c : cases) {
        // Each row starts from the same seed, so adding or removing a row leaves the arguments of
        // the others as they were.
        std::mt19937_64 random(5);
        int mismatches = 0, far = 0;
        for (int i = 0; i < Arguments; ++i) {
            const long double x = c.argument(random);
            const ExtendedBits hard = BitsOf(c.hard(x)), soft = c.soft(Soft(x)).Bits();
            const std::uint64_t apart = UlpsApart(hard, soft);
            // Counts every difference, those beyond one ulp too, which are also counted in far.
            mismatches += apart != 0;
            // As above, the second counter moves only when the first condition holds, and the
            // first three cases are printed.
            if (apart > 1 && ++far <= 3)
                ADD_FAILURE() << c.name << " of " << Hex(BitsOf(x)) << ": C library " << Hex(hard) << ", software " << Hex(soft);
        }
        // Printed on success as well, so a rate creeping towards its limit can be seen before the
        // test fails.
        std::printf("%-26s %6d of %d differ from the C library by one ulp\n", c.name, mismatches, Arguments);
        EXPECT_EQ(far, 0) << c.name;
        EXPECT_LE(mismatches, c.maxRate * Arguments) << c.name;
    }
}

#endif

}  // namespace
