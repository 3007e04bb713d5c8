#pragma once
// The checked arithmetic of Extended.h for SoftExtended: the same names, constants and fault
// rules, so that code written against Math:: switches type by naming SoftMath:: instead.
//
// Fault rules, applied where the fault happens:
//   - a NaN or infinite operand entering a computation: EInvalidOp;
//   - a division by an exact zero: EZeroDivide (0/0: EInvalidOp);
//   - a result outside the finite range: EOverflow;
//   - a truncation whose result does not fit 32 bits: EInvalidOp.

#include "Exceptions.h"
#include "SoftExtended.h"

#include <cstdint>

// Math:: for SoftExtended.
namespace varnel::SoftMath {

// The very values of Extended.h's long double constants.
inline constexpr SoftExtended DegToRad = SoftExtended::FromBits({0x8EFA351294E9C8AEu, 0x3FF9});  // pi / 180
inline constexpr SoftExtended RadToDeg = SoftExtended::FromBits({0xE52EE0D31E0FBDC3u, 0x4004});  // 180 / pi
inline constexpr SoftExtended Pi = SoftExtended::FromBits({0xC90FDAA22168C235u, 0x4000});

// As Math::Operand: EInvalidOp for a NaN or an infinity.
inline SoftExtended Operand(SoftExtended x)
{
    if (!isfinite(x))
        throw EInvalidOp();
    return x;
}

// As Math::Checked: EOverflow for a result that is not finite.
inline SoftExtended Checked(SoftExtended x)
{
    if (!isfinite(x))
        throw EOverflow();
    return x;
}

// As Math::Divide: EZeroDivide by an exact zero, EInvalidOp for 0/0.
inline SoftExtended Divide(SoftExtended numerator, SoftExtended denominator)
{
    if (denominator == 0) {
        if (numerator == 0)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    return Checked(numerator / denominator);
}

// As for the hardware type: arguments of magnitude 2^63 or more give 0.
inline constexpr SoftExtended TrigLimit = SoftExtended::FromBits({0x8000000000000000u, 0x403E});  // 2^63

// As Math::Sin: the sine of x radians, 0 from TrigLimit on.
inline SoftExtended Sin(SoftExtended x)
{
    Operand(x);
    return fabs(x) >= TrigLimit ? SoftExtended() : sin(x);
}

// As Math::Cos: the cosine of x radians, 0 from TrigLimit on.
inline SoftExtended Cos(SoftExtended x)
{
    Operand(x);
    return fabs(x) >= TrigLimit ? SoftExtended() : cos(x);
}

// As Math::ArcTan, in radians.
inline SoftExtended ArcTan(SoftExtended x) { return atan(Operand(x)); }

// As Math::Exp.
inline SoftExtended Exp(SoftExtended x) { return Checked(exp(Operand(x))); }

// As Math::Power: base^exponent, a whole exponent taking a negative base.
inline SoftExtended Power(SoftExtended base, SoftExtended exponent)
{
    Operand(base);
    Operand(exponent);
    if (base < 0 && exponent != trunc(exponent))
        throw EInvalidOp();
    if (base == 0 && exponent < 0)
        throw EZeroDivide();
    return Checked(pow(base, exponent));
}

// As Math::Trunc: towards zero, EInvalidOp outside the 32-bit range.
inline std::int32_t Trunc(SoftExtended x)
{
    constexpr SoftExtended Low = SoftExtended::FromBits({0x8000000100000000u, 0xC01E});  // -2^31 - 1
    constexpr SoftExtended High = SoftExtended::FromBits({0x8000000000000000u, 0x401E});  // 2^31
    if (!(x > Low && x < High))  // also false for NaN
        throw EInvalidOp();
    return x.TruncateToInt32();
}

// The representation (ExtendedBits.h), as the hardware type's.
constexpr ExtendedBits Bits(SoftExtended x) { return x.Bits(); }
constexpr SoftExtended FromBits(ExtendedBits bits) { return SoftExtended::FromBits(bits); }

// Unchecked, as the C library's functions of the same names for the x87 type.
inline SoftExtended Abs(SoftExtended x) { return fabs(x); }
inline bool IsFinite(SoftExtended x) { return isfinite(x); }
inline bool IsNaN(SoftExtended x) { return isnan(x); }
inline bool IsInf(SoftExtended x) { return isinf(x); }
inline bool SignBit(SoftExtended x) { return signbit(x); }
inline SoftExtended Min(SoftExtended a, SoftExtended b) { return fmin(a, b); }
inline SoftExtended Max(SoftExtended a, SoftExtended b) { return fmax(a, b); }
inline SoftExtended Pow(SoftExtended base, SoftExtended exponent) { return pow(base, exponent); }
inline SoftExtended Whole(SoftExtended x) { return trunc(x); }
inline SoftExtended Ldexp(SoftExtended x, int exponent) { return ldexp(x, exponent); }
inline SoftExtended Floor(SoftExtended x) { return floor(x); }
inline SoftExtended Remainder(SoftExtended x, SoftExtended y) { return remainder(x, y); }
inline SoftExtended NextAfter(SoftExtended x, SoftExtended toward) { return nextafter(x, toward); }
inline SoftExtended CopySign(SoftExtended x, SoftExtended sign) { return copysign(x, sign); }

}  // namespace varnel::SoftMath
