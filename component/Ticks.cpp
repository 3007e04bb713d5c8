#include "Ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace varnel {

namespace {

struct TStep {
    int mantissa;
    int exponent;
};

// The powers of ten a double holds exactly.
constexpr double ExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int ExactPower = 22;

// The double nearest q x 10^e. Where q and 10^|e| are exact doubles, one multiplication or
// division rounds once, correctly; elsewhere the C library's decimal conversion does.
double Decimal(std::int64_t q, int e)
{
    constexpr std::int64_t exactInteger = std::int64_t(1) << 53;
    if (q > -exactInteger && q < exactInteger && e >= -ExactPower && e <= ExactPower)
        return e >= 0 ? double(q) * ExactPowers[e] : double(q) / ExactPowers[-e];
    char text[48];
    std::snprintf(text, sizeof text, "%llde%d", static_cast<long long>(q), e);
    return std::strtod(text, nullptr);
}

// 10^e, for estimates.
long double PowerOfTen(int e)
{
    return e >= -ExactPower && e <= ExactPower ? (e >= 0 ? ExactPowers[e] : 1 / (long double)ExactPowers[-e])
                                               : std::pow(10.0L, e);
}

// The smallest nice step not below span / wanted. The slack keeps an exact 2 or 5 from being
// taken for a little more after the logarithm's rounding.
TStep StepFor(long double span, int wanted)
{
    const long double raw = span / wanted;
    const int e = int(std::floor(std::log10(raw)));
    const long double norm = raw / PowerOfTen(e);
    constexpr long double slack = 1 + 1e-9L;
    if (norm <= 1 * slack)
        return {1, e};
    if (norm <= 2 * slack)
        return {2, e};
    if (norm <= 5 * slack)
        return {5, e};
    return {1, e + 1};
}

TStep Smaller(TStep s)
{
    if (s.mantissa == 5)
        return {2, s.exponent};
    if (s.mantissa == 2)
        return {1, s.exponent};
    return {5, s.exponent - 1};
}

// The first and last multiples of the step within [lo, hi] (last < first when none is), found
// by division and then settled on the exact values.
std::pair<std::int64_t, std::int64_t> MultiplesWithin(double lo, double hi, TStep s)
{
    const long double step = s.mantissa * PowerOfTen(s.exponent);
    auto value = [&](std::int64_t n) { return Decimal(n * s.mantissa, s.exponent); };
    std::int64_t first = std::int64_t(std::ceil(lo / step));
    std::int64_t last = std::int64_t(std::floor(hi / step));
    while (value(first - 1) >= lo)
        --first;
    while (value(first) < lo)
        ++first;
    while (value(last + 1) <= hi)
        ++last;
    while (value(last) > hi)
        --last;
    return {first, last};
}

int Digits(std::int64_t q)
{
    int digits = 1;
    for (q = q < 0 ? -q : q; q >= 10; q /= 10)
        ++digits;
    return digits;
}

// q x 10^e with exactly max(0, -e) decimals.
std::string PlainLabel(std::int64_t q, int e)
{
    const bool negative = q < 0;
    std::string digits = std::to_string(negative ? -q : q);
    std::string text = negative ? "-" : "";
    if (e >= 0) {
        text += digits;
        if (q != 0)
            text.append(std::size_t(e), '0');
        return text;
    }
    const std::size_t decimals = std::size_t(-e);
    if (digits.size() <= decimals)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    const std::size_t whole = digits.size() - decimals;
    text.append(digits, 0, whole);
    text += '.';
    text.append(digits, whole, std::string::npos);
    return text;
}

// q x 10^e as d.ddd e E in its fewest digits.
std::string ExponentLabel(std::int64_t q, int e)
{
    if (q == 0)
        return "0";
    const bool negative = q < 0;
    for (; q % 10 == 0; q /= 10)
        ++e;
    const std::string digits = std::to_string(negative ? -q : q);
    std::string text = negative ? "-" : "";
    text += digits[0];
    if (digits.size() > 1) {
        text += '.';
        text.append(digits, 1, std::string::npos);
    }
    return text + "e" + std::to_string(e + int(digits.size()) - 1);
}

std::string Shown(double x)
{
    std::ostringstream text;
    text.precision(17);
    text << x;
    return text.str();
}

}  // namespace

double TTicks::Step() const { return Decimal(mantissa, exponent); }

std::pair<double, double> TickRange(double lo, double hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi))
        throw std::invalid_argument("Ticks need a finite range, not [" + Shown(lo) + ", " + Shown(hi) + "]");
    if (lo > hi)
        throw std::invalid_argument("Ticks need lo <= hi, not [" + Shown(lo) + ", " + Shown(hi) + "]");
    // Long double keeps hi - lo and the powers of ten finite for any pair of doubles.
    const long double magnitude = std::max(std::fabs((long double)lo), std::fabs((long double)hi));
    // Narrower than 2^-40 of its magnitude, or than a few subnormals: too narrow to label.
    constexpr long double fewSubnormals = 16 * (long double)std::numeric_limits<double>::denorm_min();
    if ((long double)hi - lo <= std::max(std::ldexp(magnitude, -40), fewSubnormals)) {
        const long double middle = (long double)lo / 2 + (long double)hi / 2;
        const long double half = middle == 0 ? 1.0L : std::max(std::fabs(middle) / 10, 1e-300L);
        constexpr long double largest = std::numeric_limits<double>::max();
        lo = double(std::max(middle - half, -largest));
        hi = double(std::min(middle + half, largest));
        // Out to the multiples of a step about as large as half, so that the ends are ticks; the
        // range is made up, so a multiple within a hair of an end (rounding's) is taken as it.
        const TStep s = StepFor((long double)hi - lo, 2);
        auto value = [&](std::int64_t n) { return Decimal(n * s.mantissa, s.exponent); };
        const long double step = s.mantissa * PowerOfTen(s.exponent);
        const long double hair = step * 1e-6L;
        std::int64_t below = std::int64_t(std::floor(lo / step)), above = std::int64_t(std::ceil(hi / step));
        while (value(below) > lo + hair)
            --below;
        while (value(below + 1) <= lo + hair)
            ++below;
        while (value(above) < hi - hair)
            ++above;
        while (value(above - 1) >= hi - hair)
            --above;
        lo = std::max(value(below), -std::numeric_limits<double>::max());
        hi = std::min(value(above), std::numeric_limits<double>::max());
    }
    return {lo, hi};
}

TTicks NiceTicks(double lo, double hi, int wanted)
{
    std::tie(lo, hi) = TickRange(lo, hi);
    if (wanted < 1 || wanted > 1000)
        throw std::invalid_argument("Ticks wanted must be from 1 to 1000, not " + std::to_string(wanted));
    TTicks ticks;
    ticks.lo = lo;
    ticks.hi = hi;

    // Multiples closer than two of the doubles' spacing there (only among subnormals, given
    // TickRange's widening) could round to one double: the step keeps above that.
    const double largest = std::max(std::fabs(lo), std::fabs(hi));
    const TStep finest = StepFor(2.0L * (largest - std::nextafter(largest, 0.0)), 1);
    auto coarser = [](TStep a, TStep b) {
        return a.exponent != b.exponent ? a.exponent > b.exponent : a.mantissa >= b.mantissa;
    };
    TStep step = StepFor((long double)hi - lo, wanted);
    if (!coarser(step, finest))
        step = finest;
    std::pair<std::int64_t, std::int64_t> range = MultiplesWithin(lo, hi, step);
    while (range.second - range.first + 1 < 2 && coarser(Smaller(step), finest)) {
        step = Smaller(step);
        range = MultiplesWithin(lo, hi, step);
    }
    ticks.mantissa = step.mantissa;
    ticks.exponent = step.exponent;

    const std::int64_t largestDigits = std::max(std::abs(range.first), std::abs(range.second)) * step.mantissa;
    const bool plain = step.exponent >= -4 && Digits(largestDigits) + step.exponent <= 6;
    if (range.second >= range.first) {
        const std::size_t count = std::size_t(std::min<std::int64_t>(range.second - range.first + 1, 4096));
        ticks.values.reserve(count);
        ticks.multiples.reserve(count);
        ticks.labels.reserve(count);
    }
    for (std::int64_t n = range.first; n <= range.second; ++n) {
        const std::int64_t q = n * step.mantissa;
        ticks.values.push_back(Decimal(q, step.exponent));
        ticks.multiples.push_back(n);
        ticks.labels.push_back(plain ? PlainLabel(q, step.exponent) : ExponentLabel(q, step.exponent));
    }
    return ticks;
}

int WantedTicks(double pixels, double spacing)
{
    if (!(pixels / spacing >= 1))
        return 1;
    return int(std::min(1000.0, std::floor(pixels / spacing)));
}

}  // namespace varnel
