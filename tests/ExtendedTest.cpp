// The checked arithmetic: where each of the three faults is raised, and the x87 rules for trigonometry.
#include "Extended.h"
#include "ExtendedSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace varnel;

namespace {

constexpr Extended inf = std::numeric_limits<Extended>::infinity();
constexpr Extended nan = std::numeric_limits<Extended>::quiet_NaN();
// 2^63, the magnitude from which the tests below expect sine and cosine to be exactly zero.
const Extended two63 = 9223372036854775808.0_x;

TEST(ExtendedTest, FaultsCarryTheirEnglishMessages)
{
    EXPECT_STREQ(EZeroDivide().what(), "Floating point division by zero");
    EXPECT_STREQ(EInvalidOp().what(), "Invalid floating point operation");
    EXPECT_STREQ(EOverflow().what(), "Floating point overflow");
}

TEST(ExtendedTest, DivisionFaults)
{
    EXPECT_THROW(Math::Divide(1, 0), EZeroDivide);
    EXPECT_THROW(Math::Divide(-1, -0.0_x), EZeroDivide);
    // A zero dividend makes it an invalid operation instead of a division by zero.
    EXPECT_THROW(Math::Divide(0, 0), EInvalidOp);
    EXPECT_THROW(Math::Divide(std::numeric_limits<Extended>::max(), 0.5_x), EOverflow);
    EXPECT_EQ(Math::Divide(1, 4), 0.25_x);
    // Underflow is not a fault: the result is simply tiny or zero.
    EXPECT_EQ(Math::Divide(std::numeric_limits<Extended>::denorm_min(), 4), 0.0_x);
}

TEST(ExtendedTest, SineAndCosineOfHugeArgumentsAreZero)
{
    EXPECT_EQ(Math::Sin(two63), 0.0_x);
    EXPECT_EQ(Math::Cos(-two63), 0.0_x);
    EXPECT_EQ(Math::Sin(1e4000_x), 0.0_x);
    // Between 2^62 and 2^63 Extended values lie 0.5 apart, so this is 2^63 - 0.5, the largest
    // argument still inside the range.
    const Extended below = Math::NextAfter(two63, Extended(0));
    EXPECT_NE(Math::Cos(below), 0.0_x);
    // Also rules out a NaN, which would not equal itself.
    EXPECT_EQ(Math::Sin(below), Math::Sin(below));
    // The sine of pi in extended precision is tiny but not zero.
    EXPECT_NE(Math::Sin(Math::Pi), 0.0_x);
    // Near pi the sine is about the rounding error of Pi itself; neighbours there are 2^-62, about
    // 2.2e-19, apart.
    EXPECT_LT(Math::Abs(Math::Sin(Math::Pi)), 1e-18_x);
}

TEST(ExtendedTest, NonFiniteOperandsAreInvalid)
{
    for (Extended bad : {nan, inf, -inf}) {
        EXPECT_THROW(Math::Sin(bad), EInvalidOp);
        EXPECT_THROW(Math::Cos(bad), EInvalidOp);
        EXPECT_THROW(Math::Operand(bad), EInvalidOp);
        EXPECT_THROW(Math::Trunc(bad), EInvalidOp);
    }
}

TEST(ExtendedTest, TruncationGoesTowardsZeroWithinThirtyTwoBits)
{
    struct Case {
        Extended value;
        std::int32_t expected;
    };
    // The range applies to the truncated value: 2147483647.99 lies above the largest 32-bit
    // integer yet gives 2147483647. The lowest value is written as a difference because 2147483648
    // does not fit an int.
    for (const Case& c : {Case{-0.999_x, 0}, Case{0.999_x, 0}, Case{-1.5_x, -1}, Case{2147483647.99_x, 2147483647},
                          Case{-2147483648.99_x, -2147483647 - 1}}) {
        EXPECT_EQ(Math::Trunc(c.value), c.expected) << static_cast<double>(c.value);
    }
    // The nearest whole numbers outside the range on either side, 2^31 and -2^31 - 1.
    EXPECT_THROW(Math::Trunc(2147483648.0_x), EInvalidOp);
    EXPECT_THROW(Math::Trunc(-2147483649.0_x), EInvalidOp);
}

TEST(ExtendedTest, PowerTakesNegativeBasesWithWholeExponents)
{
    EXPECT_EQ(Math::Power(-2, 3), -8.0_x);
    // An odd exponent keeps the sign: -(1/32), exact in binary, so equality holds.
    EXPECT_EQ(Math::Power(-0.5_x, 5), -0.03125_x);
    EXPECT_THROW(Math::Power(-2, 0.5_x), EInvalidOp);
    EXPECT_THROW(Math::Power(0, -1), EZeroDivide);
    // 10^5000 is beyond the largest Extended, about 1.19e4932.
    EXPECT_THROW(Math::Power(10, 5000), EOverflow);
}

}  // namespace
