#pragma once
// The extended real and its checked arithmetic.
//
// Every coordinate, angle and parameter is an Extended: the 80-bit x87 format, 64 mantissa bits.
// Where the hardware has that type (x86 with g++ or clang) Extended is long double; elsewhere
// (MSVC, Apple arm64, aarch64 Linux), or with VARNEL_SOFT_EXTENDED, it is SoftExtended, which gives
// the same bits for every operation. Formulas are written out in plain Extended arithmetic in the
// order they are specified; Math:: (HardMath or SoftMath, the same names for both types) adds
// the fault checks, so a checked result is bit for bit the plain one, and the few functions that
// the type's operators do not cover. Code that must compute the same bits with either type uses
// only these, the operators and std::numeric_limits<Extended>; a constant that is not a double is
// written as one rounded operation (Extended(11) / 10 is the literal 1.1L).
//
// Fault rules, applied where the fault happens:
//   - a NaN or infinite operand entering a computation: EInvalidOp;
//   - a division by an exact zero: EZeroDivide (0/0: EInvalidOp);
//   - a result outside the finite range: EOverflow;
//   - a truncation whose result does not fit 32 bits: EInvalidOp.

#include "Exceptions.h"
#include "ExtendedConfig.h"
#include "ExtendedBits.h"
#include "SoftExtendedMath.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// Where long double is the x87 type (as in ExtendedBits.h).
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
namespace varnel::HardMath {

// Angle constants, rounded to the nearest Extended.
inline constexpr long double DegToRad = 0.017453292519943295769L;  // pi / 180
inline constexpr long double RadToDeg = 57.295779513082320877L;    // 180 / pi
inline constexpr long double Pi = 3.14159265358979323846264338327950288L;

// An operand from outside: NaN and infinities cannot take part in arithmetic.
inline long double Operand(long double x)
{
    if (!std::isfinite(x))
        throw EInvalidOp();
    return x;
}

// A result computed from finite operands: a non-finite one means the range overflowed
// somewhere on the way (an infinite intermediate is the only road to NaN once 0/0 is excluded).
inline long double Checked(long double x)
{
    if (!std::isfinite(x))
        throw EOverflow();
    return x;
}

// numerator / denominator, checked: EZeroDivide by an exact zero, EInvalidOp for 0/0.
inline long double Divide(long double numerator, long double denominator)
{
    if (denominator == 0) {
        if (numerator == 0)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    return Checked(numerator / denominator);
}

// The x87 sine and cosine leave arguments of magnitude 2^63 or more unreduced; the run-time
// library then reports 0 for them. Finite operands only.
inline constexpr long double TrigLimit = 9223372036854775808.0L;  // 2^63

// Where the build asked for portable functions (ExtendedKinds::PortableMath), sine, cosine,
// arctangent, exponential and power are the software type's, correctly rounded, so that they give
// the same bits as on every other platform; the C library's are not correctly rounded.
// x as the software type, exactly (through the representation, as FromSoft).
inline SoftExtended ToSoft(long double x) { return SoftExtended::FromBits(BitsOf(x)); }
// x as the hardware type, exactly.
inline long double FromSoft(SoftExtended x) { return LongDoubleFromBits(x.Bits()); }

// The sine of x radians; 0 from TrigLimit on.
inline long double Sin(long double x)
{
    if constexpr (ExtendedKinds::PortableMath)
        return FromSoft(SoftMath::Sin(ToSoft(x)));
    Operand(x);
    return std::fabs(x) >= TrigLimit ? 0.0L : sinl(x);
}

// The cosine of x radians; 0 from TrigLimit on.
inline long double Cos(long double x)
{
    if constexpr (ExtendedKinds::PortableMath)
        return FromSoft(SoftMath::Cos(ToSoft(x)));
    Operand(x);
    return std::fabs(x) >= TrigLimit ? 0.0L : cosl(x);
}

// In radians, within -Pi/2..Pi/2.
inline long double ArcTan(long double x)
{
    if constexpr (ExtendedKinds::PortableMath)
        return FromSoft(SoftMath::ArcTan(ToSoft(x)));
    return atanl(Operand(x));
}

// e^x, checked.
inline long double Exp(long double x)
{
    if constexpr (ExtendedKinds::PortableMath)
        return FromSoft(SoftMath::Exp(ToSoft(x)));
    return Checked(expl(Operand(x)));
}

// base^exponent; a whole exponent takes a negative base, as x^3 or y^5 must.
inline long double Power(long double base, long double exponent)
{
    if constexpr (ExtendedKinds::PortableMath)
        return FromSoft(SoftMath::Power(ToSoft(base), ToSoft(exponent)));
    Operand(base);
    Operand(exponent);
    if (base < 0 && exponent != truncl(exponent))
        throw EInvalidOp();
    if (base == 0 && exponent < 0)
        throw EZeroDivide();
    return Checked(powl(base, exponent));
}

// Truncation towards zero to a 32-bit signed integer.
inline std::int32_t Trunc(long double x)
{
    if (!(x > -2147483649.0L && x < 2147483648.0L))  // also false for NaN
        throw EInvalidOp();
    return static_cast<std::int32_t>(x);
}

// The representation (ExtendedBits.h): what reads or writes an Extended's bits goes through these.
inline ExtendedBits Bits(long double x) { return BitsOf(x); }
inline long double FromBits(ExtendedBits bits) { return LongDoubleFromBits(bits); }

// Unchecked, as the C library's functions of the same names.
inline long double Abs(long double x) { return fabsl(x); }
inline bool IsFinite(long double x) { return std::isfinite(x); }
inline bool IsNaN(long double x) { return std::isnan(x); }
inline bool IsInf(long double x) { return std::isinf(x); }
inline bool SignBit(long double x) { return std::signbit(x); }
inline long double Whole(long double x) { return truncl(x); }
inline long double Ldexp(long double x, int exponent) { return ldexpl(x, exponent); }
inline long double Floor(long double x) { return floorl(x); }
inline long double Remainder(long double x, long double y) { return remainderl(x, y); }
inline long double NextAfter(long double x, long double toward) { return nextafterl(x, toward); }
inline long double CopySign(long double x, long double sign) { return copysignl(x, sign); }
// fminl's rule on x86-64 written out, for a compiler that inlines fminl with its own (Clang orders
// -0 below +0): of two equal operands the second; NaNs go to the library. Quiet comparisons, so an
// ordered pair raises nothing.
inline long double Min(long double a, long double b)
{
    if (std::isless(a, b))
        return a;
    if (std::islessequal(b, a))
        return b;
    return fminl(a, b);
}
// fmaxl's rule written out likewise: of two equal operands the first.
inline long double Max(long double a, long double b)
{
    if (std::isgreaterequal(a, b))
        return a;
    if (std::isless(a, b))
        return b;
    return fmaxl(a, b);
}
// Unchecked: powl, or the software type's where the functions are portable.
inline long double Pow(long double base, long double exponent)
{
    if constexpr (ExtendedKinds::PortableMath)
        return FromSoft(SoftMath::Pow(ToSoft(base), ToSoft(exponent)));
    return powl(base, exponent);
}

}  // namespace varnel::HardMath
#endif

namespace varnel {

// The two kinds of extended real, each as its type, its functions and where its bits lie; which
// one Extended is, the build chose when it was configured (ExtendedConfig.h, generated).
namespace ExtendedKinds {

// The software type, with the x87 type's format and results.
namespace Soft {
// The type.
using Type = SoftExtended;
namespace Functions = SoftMath;
// See ExtendedInX87Slots.
inline constexpr bool InX87Slots = SoftExtended::InX87Slots();
}  // namespace Soft

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
// The hardware's x87 type.
namespace Hardware {
// The type.
using Type = long double;
namespace Functions = HardMath;
// See ExtendedInX87Slots.
inline constexpr bool InX87Slots = HardwareInX87Slots;
}  // namespace Hardware
namespace Native {
using namespace Hardware;
}
#else
namespace Native {
using namespace Soft;
}
#endif

}  // namespace ExtendedKinds

// The extended real: the hardware's x87 type where there is one, SoftExtended elsewhere or where
// the build asked for it everywhere (see above).
using Extended = ExtendedKinds::Chosen::Type;
namespace Math = ExtendedKinds::Chosen::Functions;
// Whether Extended is the hardware's long double.
inline constexpr bool ExtendedIsLongDouble = std::is_same_v<Extended, long double>;
// An Extended's storage is 16 bytes with Math::Bits's significand in bytes 0-7 and its sign and
// exponent word in bytes 8-9 (little-endian), so that vector code may load it whole.
inline constexpr bool ExtendedInX87Slots = ExtendedKinds::Chosen::InX87Slots;
// Whether Math::Sin, Cos, ArcTan, Exp, Power and Pow give the same bits on every platform: always
// with the software type, with the hardware type where the build asked for it.
inline constexpr bool ExtendedMathIsPortable = !ExtendedIsLongDouble || ExtendedKinds::PortableMath;
static_assert(std::numeric_limits<Extended>::digits == 64, "Extended must have the x87 format");

}  // namespace varnel
