#pragma once
// The extended real and its checked arithmetic.
//
// Every coordinate, angle and parameter is an Extended: the 80-bit x87 format, 64 mantissa bits.
// Formulas are written out in plain long double arithmetic in the order they are specified; the
// helpers below only add the fault checks, so a checked result is bit for bit the plain one.
//
// Fault rules, applied where the fault happens:
//   - a NaN or infinite operand entering a computation: EInvalidOp;
//   - a division by an exact zero: EZeroDivide (0/0: EInvalidOp);
//   - a result outside the finite range: EOverflow;
//   - a truncation whose result does not fit 32 bits: EInvalidOp.

#include "Exceptions.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace varnel {

// long double, the x87 type itself: the build stops where long double has another format.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64, "Extended must be the 80-bit x87 type");

// The checked arithmetic, with the constants it needs.
namespace Math {

// Angle constants, rounded to the nearest Extended.
inline constexpr Extended DegToRad = 0.017453292519943295769L;  // pi / 180
inline constexpr Extended RadToDeg = 57.295779513082320877L;    // 180 / pi
inline constexpr Extended Pi = 3.14159265358979323846264338327950288L;

// An operand from outside: NaN and infinities cannot take part in arithmetic.
inline Extended Operand(Extended x)
{
    if (!std::isfinite(x))
        throw EInvalidOp();
    return x;
}

// A result computed from finite operands: a non-finite one means the range overflowed
// somewhere on the way (an infinite intermediate is the only road to NaN once 0/0 is excluded).
inline Extended Checked(Extended x)
{
    if (!std::isfinite(x))
        throw EOverflow();
    return x;
}

// numerator / denominator, checked: EZeroDivide by an exact zero, EInvalidOp for 0/0.
inline Extended Divide(Extended numerator, Extended denominator)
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
inline constexpr Extended TrigLimit = 9223372036854775808.0L;  // 2^63

// The sine of x radians; 0 from TrigLimit on.
inline Extended Sin(Extended x)
{
    Operand(x);
    return std::fabs(x) >= TrigLimit ? 0.0L : sinl(x);
}

// The cosine of x radians; 0 from TrigLimit on.
inline Extended Cos(Extended x)
{
    Operand(x);
    return std::fabs(x) >= TrigLimit ? 0.0L : cosl(x);
}

// In radians, within -Pi/2..Pi/2.
inline Extended ArcTan(Extended x) { return atanl(Operand(x)); }

// e^x.
inline Extended Exp(Extended x) { return Checked(expl(Operand(x))); }

// base^exponent; a whole exponent takes a negative base, as x^3 or y^5 must.
inline Extended Power(Extended base, Extended exponent)
{
    Operand(base);
    Operand(exponent);
    if (base < 0 && exponent != truncl(exponent))
        throw EInvalidOp();
    if (base == 0 && exponent < 0)
        throw EZeroDivide();
    return Checked(powl(base, exponent));
}

// Truncation towards zero to a 32-bit signed integer.
inline std::int32_t Trunc(Extended x)
{
    if (!(x > -2147483649.0L && x < 2147483648.0L))  // also false for NaN
        throw EInvalidOp();
    return static_cast<std::int32_t>(x);
}

}  // namespace Math

}  // namespace varnel
