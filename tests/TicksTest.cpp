// Ticks at nice numbers: positions, exact values and label texts for ranges of every kind.
#include "Ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace varnel;

namespace {

using varnel::NiceTicks;
using varnel::TTicks;

// One row of the table: lo, hi and wanted go into NiceTicks, and the other fields are what must
// come back. SCOPED_TRACE prints the name when a row fails.
struct Case {
    const char* name;
    double lo, hi;
    int wanted;
    // Equal to lo and hi unless the range is a single value or too narrow to label, when it is
    // widened: 5..5 stands for 4.5..5.5.
    double coveredLo, coveredHi;  // the range the ticks stand for
    double step;
    std::vector<double> values;   // written as decimal literals: the doubles nearest them
    // In plain notation a row's labels share one count of decimals, so 0 beside a step of 0.2
    // reads "0.0"; with exponents each is written as short as it goes and zero is "0".
    std::vector<std::string> labels;
};

// The lowest double is -Largest, so hi - lo over the whole range overflows to infinity although
// both ends are finite.
constexpr double Largest = std::numeric_limits<double>::max();

// The wanted count is a target, not a promise. The expected step is 1, 2 or 5 times a power of
// ten, normally the first not below (hi - lo) / wanted: for -7.3..-2.1 and 5 wanted, 5.2 / 5 =
// 1.04 gives 2, and only -6 and -4 lie inside. Where that step leaves fewer than two ticks a
// smaller one is taken: 0.55..0.95 with 1 wanted has no multiple of 0.5, so it goes down to 0.2.
const Case Cases[] = {
    {"unit", 0, 1, 5, 0, 1, 0.2, {0, 0.2, 0.4, 0.6, 0.8, 1}, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
    {"tenths", 0.1, 0.35, 3, 0.1, 0.35, 0.1, {0.1, 0.2, 0.3}, {"0.1", "0.2", "0.3"}},
    {"crossing zero by halves", -1, 1, 4, -1, 1, 0.5, {-1, -0.5, 0, 0.5, 1}, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
    {"crossing zero by fives", -3.2, 13, 4, -3.2, 13, 5, {0, 5, 10}, {"0", "5", "10"}},
    {"negative", -7.3, -2.1, 5, -7.3, -2.1, 2, {-6, -4}, {"-6", "-4"}},
    // 0.065 / 3 asks for a step of 0.05, which leaves only 1.25: two ticks at least take 0.02.
    {"hundredths", 1.234, 1.299, 3, 1.234, 1.299, 0.02, {1.24, 1.26, 1.28}, {"1.24", "1.26", "1.28"}},
    {"tiny", 0, 1e-12, 5, 0, 1e-12, 2e-13, {0, 2e-13, 4e-13, 6e-13, 8e-13, 1e-12},
     {"0", "2e-13", "4e-13", "6e-13", "8e-13", "1e-12"}},
    {"tiny negative", -3e-9, -1e-9, 2, -3e-9, -1e-9, 1e-9, {-3e-9, -2e-9, -1e-9}, {"-3e-9", "-2e-9", "-1e-9"}},
    {"huge", 0, 1e15, 5, 0, 1e15, 2e14, {0, 2e14, 4e14, 6e14, 8e14, 1e15}, {"0", "2e14", "4e14", "6e14", "8e14", "1e15"}},
    {"huge by halves", 0, 2e6, 4, 0, 2e6, 5e5, {0, 5e5, 1e6, 1.5e6, 2e6}, {"0", "5e5", "1e6", "1.5e6", "2e6"}},
    {"large but plain", 0, 500000, 5, 0, 500000, 100000, {0, 1e5, 2e5, 3e5, 4e5, 5e5},
     {"0", "100000", "200000", "300000", "400000", "500000"}},
    {"smallest plain step", 0, 0.001, 5, 0, 0.001, 0.0002, {0, 0.0002, 0.0004, 0.0006, 0.0008, 0.001},
     {"0.0000", "0.0002", "0.0004", "0.0006", "0.0008", "0.0010"}},
    {"below the plain steps", 0, 1e-4, 5, 0, 1e-4, 2e-5, {0, 2e-5, 4e-5, 6e-5, 8e-5, 1e-4},
     {"0", "2e-5", "4e-5", "6e-5", "8e-5", "1e-4"}},
    {"one value", 5, 5, 5, 4.5, 5.5, 0.2, {4.6, 4.8, 5, 5.2, 5.4}, {"4.6", "4.8", "5.0", "5.2", "5.4"}},
    {"one value off the step", 5.03, 5.03, 5, 4, 6, 0.5, {4, 4.5, 5, 5.5, 6}, {"4.0", "4.5", "5.0", "5.5", "6.0"}},
    {"one value, zero", 0, 0, 5, -1, 1, 0.5, {-1, -0.5, 0, 0.5, 1}, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
    {"one negative value", -20, -20, 2, -22, -18, 2, {-22, -20, -18}, {"-22", "-20", "-18"}},
    {"a range a double cannot label", 1, 1 + 0x1p-52, 2, 0.9, 1.1, 0.1, {0.9, 1, 1.1}, {"0.9", "1.0", "1.1"}},
    {"one tick wanted, none at its step", 0.55, 0.95, 1, 0.55, 0.95, 0.2, {0.6, 0.8}, {"0.6", "0.8"}},
    {"the whole double range", -Largest, Largest, 2, -Largest, Largest, 1e308, {-1e308, 0, 1e308},
     {"-1e308", "0", "1e308"}},
    {"subnormal", 0, 1e-310, 2, 0, 1e-310, 5e-311, {0, 5e-311, 1e-310}, {"0", "5e-311", "1e-310"}},
};

TEST(TicksTest, PositionsAndLabelsForATableOfRanges)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        const TTicks ticks = NiceTicks(c.lo, c.hi, c.wanted);
        EXPECT_EQ(ticks.lo, c.coveredLo);
        EXPECT_EQ(ticks.hi, c.coveredHi);
        EXPECT_EQ(ticks.Step(), c.step);
        // Exact equality: each value is the double nearest its decimal, as the literal is.
        EXPECT_EQ(ticks.values, c.values);
        EXPECT_EQ(ticks.labels, c.labels);
        // The multiples are checked only for their number, one to each value.
        ASSERT_EQ(ticks.multiples.size(), ticks.values.size());
        for (std::size_t i = 0; i < ticks.values.size(); ++i) {
            // A label must parse back to the very double it stands for, so rounding in the text
            // fails here.
            EXPECT_EQ(std::strtod(ticks.labels[i].c_str(), nullptr), ticks.values[i]) << ticks.labels[i];
            EXPECT_GE(ticks.values[i], ticks.lo);
            EXPECT_LE(ticks.values[i], ticks.hi);
        }
    }
}

// A step of a tenth summed up drifts (0.1 + 0.2 is 0.30000000000000004); multiples do not.
TEST(TicksTest, ValuesAreTheNearestDoublesOverManyTicks)
{
    // 99.9 / 999 asks for a step of 0.1; counting both ends, that makes 1000 ticks.
    const TTicks tenths = NiceTicks(0, 99.9, 999);
    ASSERT_EQ(tenths.Step(), 0.1);
    ASSERT_EQ(tenths.values.size(), 1000u);
    for (std::size_t i = 0; i < tenths.values.size(); ++i) {
        // Built from integers so that no floating-point error enters the expected text: i = 123
        // gives "12.3".
        const std::string decimal = std::to_string(i / 10) + "." + std::to_string(i % 10);
        EXPECT_EQ(tenths.labels[i], decimal);
        EXPECT_EQ(tenths.values[i], std::strtod(decimal.c_str(), nullptr)) << decimal;
    }
}

// Single values and ranges at the ends of the double range still give two or more finite ticks
// inside a finite range, each label naming its value exactly.
TEST(TicksTest, ExtremeRangesGiveFiniteTicks)
{
    const double tiniest = std::numeric_limits<double>::denorm_min();
    // Ranges with little room to move: nothing finite lies above Largest, so a single value there
    // can widen only downwards, and no double lies between 0 and tiniest, so a step cannot be
    // smaller than that. The last pair is only a few doubles apart.
    const std::pair<double, double> ranges[] = {
        {Largest, Largest}, {-Largest, -Largest}, {tiniest, tiniest}, {-tiniest, tiniest}, {1e-300, 1e-300},
        {Largest / 2, Largest}, {-Largest, -Largest * 0.999}, {0, tiniest * 3}, {1e300, 1e300 * (1 + 1e-15)},
    };
    for (const auto& [lo, hi] : ranges)
        for (int wanted : {1, 2, 7, 1000}) {
            // std::to_string writes six decimals, so the tiniest values show as 0.000000 in this
            // trace; the labels in the messages below tell them apart.
            SCOPED_TRACE(std::to_string(lo) + " " + std::to_string(hi) + " " + std::to_string(wanted));
            const TTicks ticks = NiceTicks(lo, hi, wanted);
            EXPECT_TRUE(std::isfinite(ticks.lo) && std::isfinite(ticks.hi));
            // The covered range may grow beyond the one asked for but must still contain it.
            EXPECT_LE(ticks.lo, lo);
            EXPECT_GE(ticks.hi, hi);
            // Holds for a wanted count of 1 too.
            EXPECT_GE(ticks.values.size(), 2u);
            for (std::size_t i = 0; i < ticks.values.size(); ++i) {
                EXPECT_TRUE(ticks.values[i] >= ticks.lo && ticks.values[i] <= ticks.hi) << ticks.labels[i];
                EXPECT_EQ(std::strtod(ticks.labels[i].c_str(), nullptr), ticks.values[i]) << ticks.labels[i];
                // Strictly ascending: a step too small to change the value at this magnitude would
                // repeat a tick and fail here.
                if (i > 0) {
                    EXPECT_LT(ticks.values[i - 1], ticks.values[i]);
                }
            }
        }
}

TEST(TicksTest, RefusesRangesAndCountsItCannotTick)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Refusal {
        double lo, hi;
        int wanted;
        const char* message;
    };
    // NaN compares false with everything, so a test for lo > hi alone would let it pass; the first
    // row expects the finite-range message instead. The last two rows sit just outside the
    // accepted counts, 1 and 1000.
    const Refusal refusals[] = {
        {nan, 1, 5, "Ticks need a finite range, not [nan, 1]"},
        {0, inf, 5, "Ticks need a finite range, not [0, inf]"},
        {-inf, inf, 5, "Ticks need a finite range, not [-inf, inf]"},
        {2, 1, 5, "Ticks need lo <= hi, not [2, 1]"},
        {0, 1, 0, "Ticks wanted must be from 1 to 1000, not 0"},
        {0, 1, 1001, "Ticks wanted must be from 1 to 1000, not 1001"},
    };
    for (const Refusal& r : refusals) {
        // Caught by hand because the message is compared as well as the type. ADD_FAILURE does not
        // throw, so the remaining rows still run.
        try {
            NiceTicks(r.lo, r.hi, r.wanted);
            ADD_FAILURE() << "no error for " << r.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), r.message);
        }
    }
}

TEST(TicksTest, WantedCountFollowsTheLength)
{
    struct Length {
        double pixels;
        int wanted;
    };
    // The rows fit one tick for each full 80 pixels, held within the 1 to 1000 that NiceTicks
    // accepts: 479 / 80 = 5.99 gives 5, 79 is raised to 1 and 1e9 is cut to 1000. NaN must give 1,
    // since converting it to int is undefined.
    for (const Length l : {Length{0, 1}, Length{79, 1}, Length{160, 2}, Length{479, 5}, Length{1e9, 1000},
                           Length{std::numeric_limits<double>::quiet_NaN(), 1}})
        EXPECT_EQ(varnel::WantedTicks(l.pixels), l.wanted) << l.pixels;
}

}  // namespace
