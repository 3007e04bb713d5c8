#pragma once
// Ticks of an axis at nice numbers, and their labels.
//
// NiceTicks(lo, hi, wanted) chooses the smallest step of 1, 2 or 5 x 10^k (data units) not below
// (hi - lo) / wanted, so at most wanted + 1 ticks, or a smaller one where fewer than two ticks
// would lie in [lo, hi], and returns the multiples of the step there. Each value is the double
// nearest the exact decimal multiple (0.3, never 0.30000000000000004), and each label shows that
// decimal exactly:
//   - plain form while the step is at least 1e-4 and every tick below 1e6 in magnitude, with the
//     step's decimals on every label ("0.0", "0.5", "1.0");
//   - otherwise exponent form, each label in its fewest digits ("0", "2e-13", "1.2e15").
// Minus signs are ASCII '-' (U+2212 is missing from many fonts). A single value (lo == hi), or a
// range too narrow for doubles to label (under about 1e-12 of its magnitude, or a few of the
// smallest subnormals), stands for the range a tenth of its magnitude (at least 1e-300) either
// side of its middle ([-1, 1] around 0), widened to the nearest multiples of a nice step about
// that tenth (5 gives [4.5, 5.5], 5.03 [4, 6]); the result's lo and hi say which range the ticks
// cover.
// Refused with std::invalid_argument: a NaN or infinite end, lo > hi, wanted outside 1..1000.

#include "VarnelExport.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

// An axis's ticks as NiceTicks chooses them, with their labels.
struct VARNEL_EXPORT TTicks {
    double lo = 0, hi = 0;  // the range covered: the one asked for, or widened around one value
    int mantissa = 1;       // the step is mantissa x 10^exponent, mantissa 1, 2 or 5
    int exponent = 0;       // the step's power of ten
    std::vector<double> values;          // ascending, within [lo, hi]
    std::vector<std::int64_t> multiples; // values[i] is multiples[i] steps
    std::vector<std::string> labels;     // one per value

    // The step, the double nearest mantissa x 10^exponent.
    double Step() const;
};

// The ticks of [lo, hi] at a nice step, about wanted of them; Ticks.h says how they are chosen.
VARNEL_EXPORT TTicks NiceTicks(double lo, double hi, int wanted);

// The range NiceTicks covers for [lo, hi] (the same, or widened around a single value), and its
// refusals, without the ticks.
VARNEL_EXPORT std::pair<double, double> TickRange(double lo, double hi);

// The wanted count for an axis drawn pixels long: one tick per spacing pixels, at least one.
VARNEL_EXPORT int WantedTicks(double pixels, double spacing = 80);

}  // namespace varnel
