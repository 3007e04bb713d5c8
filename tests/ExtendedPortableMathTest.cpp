// Portable functions (VARNEL_PORTABLE_MATH): the hardware type's sine, cosine, arctangent,
// exponential and power give the software type's bits and faults, and the viewer's axes, computed
// from them, the same bits on every platform.
#include "Extended.h"
#include "ExtendedPreprocessor.h"
#include "ExtendedSupport.h"
#include "Viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace varnel;

namespace {

#if VARNEL_HARDWARE_EXTENDED

// A result as bits, or the fault raised in its place.
struct Outcome {
    // Left at zero when a fault was raised, so two outcomes with the same fault compare equal.
    ExtendedBits bits;
    std::string fault;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Runs f and keeps either its bits or the name of the fault it raised. Other exceptions pass
// through and fail the test.
template <typename F>
Outcome Attempt(F f)
{
    try {
        return {f(), ""};
    } catch (const EZeroDivide&) {
        return {{}, "EZeroDivide"};
    } catch (const EInvalidOp&) {
        return {{}, "EInvalidOp"};
    } catch (const EOverflow&) {
        return {{}, "EOverflow"};
    }
}

// Sign and exponent as four hex digits, then the significand as sixteen: 1.0 reads
// 3FFF:8000000000000000. That is 21 characters and the end mark, well within the buffer.
std::string Describe(ExtendedBits b)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04X:%016llX", unsigned(b.signExponent), static_cast<unsigned long long>(b.significand));
    return text;
}

std::string Describe(const Outcome& o) { return o.fault.empty() ? Describe(o.bits) : o.fault; }

// Both types are loaded from the same bits, so no conversion between them can round or repair an
// argument before the functions see it.
long double Hard(ExtendedBits b) { return LongDoubleFromBits(b); }
SoftExtended Soft(ExtendedBits b) { return SoftExtended::FromBits(b); }

// The arguments: the bits around multiples of pi/4 (a few ulps either side, where the reduction
// cancels most), whole and fractional degrees, tiny values, denormals and pseudo-denormals, values
// up to and beyond 2^63 and the format's largest, the overflow and underflow edges of exp,
// infinities, NaNs, refused encodings and random bit patterns.
std::vector<ExtendedBits> Arguments()
{
    std::vector<ExtendedBits> args;
    // Adds x and its neighbours up to the given number of ulps on both sides, each with both
    // signs. Three ulps make 4 * 4 = 16 entries; at k = 0 up and down are the same value, which
    // merely repeats a comparison.
    auto around = [&](long double x, int ulps) {
        for (int k = 0; k <= ulps; ++k) {
            long double up = x, down = x;
            for (int i = 0; i < k; ++i) {
                up = HardMath::NextAfter(up, HUGE_VALL);
                down = HardMath::NextAfter(down, -HUGE_VALL);
            }
            for (long double v : {up, down, -up, -down})
                args.push_back(BitsOf(v));
        }
    };
    for (int k = 0; k <= 4000; ++k)
        around(static_cast<long double>(k) * (HardMath::Pi / 4), 3);
    // Large multiples of pi, where nearly all of the argument is whole turns and the reduction
    // depends on many digits of pi.
    for (int k = 1; k < 64; ++k)
        around(static_cast<long double>(std::int64_t(1) << k) * HardMath::Pi, 2);
    // Whole degrees over two turns either way, and the same numbers as eighths, which cover -90 to
    // 90 in steps of 0.125.
    for (int degrees = -720; degrees <= 720; ++degrees) {
        args.push_back(BitsOf(static_cast<long double>(degrees) * HardMath::DegToRad));
        args.push_back(BitsOf(static_cast<long double>(degrees) / 8 * HardMath::DegToRad));
    }
    // e is the biased exponent field, in which 16383 stands for 2^0; the step of 7 samples the
    // range with one fixed significand.
    for (int e = 0; e < 16383 + 80; e += 7)  // tiny through 2^80
        args.push_back({0xB504F333F9DE6484u, std::uint16_t(e)});
    around(9223372036854775808.0L, 4);  // 2^63, where sine and cosine turn to 0
    around(std::numeric_limits<long double>::max(), 2);
    around(std::numeric_limits<long double>::denorm_min(), 4);
    around(std::numeric_limits<long double>::min(), 4);
    for (long double edge : {11356.523406294143949L, 11355.0L, 11357.0L, -11355.137111933024058L, -11399.5L, -11400.0L, 0.5L, 1.0L})
        around(edge, 3);
    // In order: the two infinities, three NaNs of which the last is a signalling one, two
    // encodings that lack the integer bit and are refused, a pseudo-denormal and minus zero.
    for (ExtendedBits special : std::initializer_list<ExtendedBits>{
             {0x8000000000000000u, 0x7FFF}, {0x8000000000000000u, 0xFFFF}, {0xC000000000000000u, 0xFFFF},
             {0xC000000000001234u, 0x7FFF}, {0xA000000000000000u, 0x7FFF}, {0x0000000000000001u, 0x7FFF},
             {0x4000000000000000u, 0x3FFF}, {0x8000000000000001u, 0x0000}, {0, 0x8000}})
        args.push_back(special);
    // The fixed seed repeats the same arguments on each run, so a difference that was reported can
    // be found again.
    std::mt19937_64 random(18);
    for (int i = 0; i < 60000; ++i) {
        // In 63 of 64 cases the integer bit is forced on, as normal numbers have it; in the rest
        // it is left to chance, which mixes in some refused encodings.
        const std::uint64_t s = random() | (random() % 64 ? 0x8000000000000000u : 0);
        const std::uint16_t sign = random() & 1 ? 0x8000u : 0;
        // Every third argument takes its exponent from the whole range. The others stay between
        // 2^-70 and 2^69, where the functions have results other than trivial ones.
        const int e = i % 3 == 0 ? int(random() % 0x8000) : 16383 - 70 + int(random() % 140);
        args.push_back({s, std::uint16_t(sign | e)});
    }
    return args;
}

struct Function {
    const char* name;
    std::function<long double(long double)> hard;
    std::function<SoftExtended(SoftExtended)> soft;
};

TEST(ExtendedPortableMathTest, TheHardwareTypesFunctionsGiveTheSoftwareTypesBitsAndFaults)
{
    if (!ExtendedKinds::PortableMath)
        GTEST_SKIP() << "configured without VARNEL_PORTABLE_MATH: the C library's functions";
    const std::vector<Function> functions = {
        {"Sin", [](long double x) { return HardMath::Sin(x); }, [](SoftExtended x) { return SoftMath::Sin(x); }},
        {"Cos", [](long double x) { return HardMath::Cos(x); }, [](SoftExtended x) { return SoftMath::Cos(x); }},
        {"ArcTan", [](long double x) { return HardMath::ArcTan(x); }, [](SoftExtended x) { return SoftMath::ArcTan(x); }},
        {"Exp", [](long double x) { return HardMath::Exp(x); }, [](SoftExtended x) { return SoftMath::Exp(x); }},
    };
    const std::vector<ExtendedBits> args = Arguments();
    int compared = 0, differing = 0;
    for (const Function& f : functions) {
        for (ExtendedBits a : args) {
            // The bits are loaded inside the attempt, so a fault raised by loading a refused
            // encoding counts as the outcome too.
            const Outcome hard = Attempt([&] { return BitsOf(f.hard(Hard(a))); });
            const Outcome soft = Attempt([&] { return f.soft(Soft(a)).Bits(); });
            ++compared;
            // The first operand guards the increment, so each difference is counted but only the
            // first ten are printed.
            if (hard != soft && ++differing <= 10)
                ADD_FAILURE() << f.name << "(" << Describe(a) << "): " << Describe(hard) << ", the software type " << Describe(soft);
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
    // About 130,000 arguments for four functions make some 520,000 results; the bound catches an
    // argument list that has shrunk by accident.
    EXPECT_GT(compared, 400000);
    std::printf("%d results compared\n", compared);
}

TEST(ExtendedPortableMathTest, TheHardwareTypesPowersGiveTheSoftwareTypesBitsAndFaults)
{
    if (!ExtendedKinds::PortableMath)
        GTEST_SKIP() << "configured without VARNEL_PORTABLE_MATH: the C library's functions";
    // Bases and exponents: small and whole (negative bases, zero bases with negative exponents),
    // wheel steps, the overflow and underflow edges, NaNs and infinities, random pairs.
    std::vector<std::pair<ExtendedBits, ExtendedBits>> pairs;
    const std::vector<long double> bases = {0.0L, -0.0L, 1.0L, -1.0L, 2.0L, -2.0L, 0.5L, 1.1L, 10.0L, -3.5L, 1e-4000L, 1e4000L,
                                            HUGE_VALL, -HUGE_VALL, __builtin_nanl(""), 1.0000000000000000001L};
    // With base 2 these reach the format's edges: 2^16383 is finite and 2^16384 overflows,
    // 2^-16445 is the smallest denormal and 2^-16446 lies below it.
    const std::vector<long double> exponents = {0.0L, 1.0L, 2.0L, 3.0L, -1.0L, -2.0L, -3.0L, 5.0L, -5.0L, 0.5L, -0.5L, 7.0L / 120,
                                                16383.0L, 16384.0L, -16445.0L, -16446.0L, 1e30L, HUGE_VALL, -HUGE_VALL, __builtin_nanl("")};
    for (long double b : bases)
        for (long double e : exponents)
            pairs.push_back({BitsOf(b), BitsOf(e)});
    std::mt19937_64 random(180);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 40000; ++i) {
        const long double b = static_cast<long double>(unit(random)) * 20 - 10;
        // Odd rounds take whole exponents from -20 to 20, for which the negative bases also have a
        // real power; even rounds take fractional ones between -100 and 100.
        const long double e = i % 2 ? static_cast<long double>(static_cast<int>(random() % 41) - 20)
                                    : static_cast<long double>(unit(random)) * 200 - 100;
        pairs.push_back({BitsOf(b), BitsOf(e)});
        // Positive bases from 2^-8 up to below 2^8 with full random significands, and exponents of
        // either sign with magnitudes from 2^-40 up to below 2^14, so that many powers land near
        // or past the range's ends.
        pairs.push_back({{random() | 0x8000000000000000u, std::uint16_t(16383 - 8 + random() % 16)},
                         {random() | 0x8000000000000000u, std::uint16_t((16383 - 40 + random() % 54) | (random() & 0x8000))}});
    }
    int compared = 0, differing = 0;
    for (const auto& pair : pairs) {
        const ExtendedBits b = pair.first, e = pair.second;  // named: Clang 14 captures no structured binding
        const Outcome hard[] = {Attempt([&] { return BitsOf(HardMath::Power(Hard(b), Hard(e))); }),
                                Attempt([&] { return BitsOf(HardMath::Pow(Hard(b), Hard(e))); })};
        const Outcome soft[] = {Attempt([&] { return SoftMath::Power(Soft(b), Soft(e)).Bits(); }),
                                Attempt([&] { return SoftMath::Pow(Soft(b), Soft(e)).Bits(); })};
        // Index 0 is Power and index 1 is Pow, each held against its own counterpart in the
        // software type.
        for (int k = 0; k < 2; ++k) {
            ++compared;
            if (hard[k] != soft[k] && ++differing <= 10)
                ADD_FAILURE() << (k ? "Pow(" : "Power(") << Describe(b) << ", " << Describe(e) << "): " << Describe(hard[k])
                              << ", the software type " << Describe(soft[k]);
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
    // 16 bases by 20 exponents and 80,000 random pairs, two functions each, make 160,640 results.
    EXPECT_GT(compared, 150000);
    std::printf("%d results compared\n", compared);
}

#endif

// FNV-1a over the axes' bits of a viewer set to each view of a table.
std::uint64_t AxesDigest(int& views)
{
    // Each byte changes the state for all that follow, so the digest depends on the order of views
    // and components. Any change to the tables, loops or seed below needs a new expected value.
    std::uint64_t h = 0xcbf29ce484222325u;
    auto mix = [&](Extended x) {
        const ExtendedBits b = Math::Bits(x);
        // Bytes are taken by shifting, lowest first, and only the ten that carry the number, so
        // neither byte order nor padding in memory can enter the digest.
        for (int i = 0; i < 8; ++i)
            h = (h ^ (b.significand >> (8 * i) & 0xFF)) * 0x100000001b3u;
        for (int i = 0; i < 2; ++i)
            h = (h ^ (b.signExponent >> (8 * i) & 0xFF)) * 0x100000001b3u;
    };
    views = 0;
    auto view = [&](Extended longitude, Extended latitude, Extended size, Extended zoom) {
        TViewer v;
        v.SetZoom(zoom);  // first: at zoom 0 the axes are a division by zero
        v.SetLongitude(longitude);
        v.SetLatitude(latitude);
        v.SetSize(size);
        v.UpdateAxes();
        // Read only after UpdateAxes, which computes them from the four settings.
        for (Extended x : {v.Ix(), v.Iy(), v.Iz(), v.Jx(), v.Jy(), v.Kx(), v.Ky(), v.Kz()})
            mix(x);
        ++views;
    };
    // The fractions are quotients of whole numbers, divided in Extended: 49 / 4 is 12.25 and 899 /
    // 10 is 89.9 rounded once in that type, not first as a double.
    const Extended latitudes[] = {-90, -45, Extended(-61) / 2, 0, Extended(49) / 4, 30, 60, Extended(899) / 10};
    for (int longitude = -360; longitude <= 360; ++longitude)
        for (Extended latitude : latitudes)
            view(longitude, latitude, 1, Extended(1) / 4);
    // Fractional angles, sizes and zooms as a program's sliders and wheel give them.
    std::mt19937_64 random(1801);
    // Each draw has a statement of its own, which fixes the order of the random numbers; as
    // arguments of one call their order would be up to the compiler. Longitudes run from -360 to
    // 359.999 and latitudes from -90 to 90. The + 1 keeps size and zoom above zero, with zoom from
    // 0.0005 to 1.5.
    for (int i = 0; i < 3000; ++i) {
        const Extended longitude = Extended(static_cast<std::int32_t>(random() % 720000)) / 1000 - 360;
        const Extended latitude = Extended(static_cast<std::int32_t>(random() % 180001)) / 1000 - 90;
        const Extended size = Extended(static_cast<std::int32_t>(random() % 10000 + 1)) / 100;
        const Extended zoom = Extended(static_cast<std::int32_t>(random() % 3000 + 1)) / 2000;
        view(longitude, latitude, size, zoom);
    }
    return h;
}

TEST(ExtendedPortableMathTest, TheViewersAxesAreTheSameBitsOnEveryPlatform)
{
    if (!ExtendedMathIsPortable)
        GTEST_SKIP() << "the hardware type with the C library's functions";
    // The software type's axes, on x86-64 (either type) and on aarch64 alike.
    constexpr std::uint64_t Expected = 0x18d701b8a400fe8bu;
    int views = 0;
    const std::uint64_t digest = AxesDigest(views);
    // 721 longitudes by 8 latitudes and 3000 random views, 8768 in all; a wrong count explains a
    // wrong digest before the arithmetic is suspected.
    EXPECT_EQ(views, 721 * 8 + 3000);
    EXPECT_EQ(digest, Expected) << std::hex << digest;
}

}  // namespace
