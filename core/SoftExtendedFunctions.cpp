// sin, cos, atan, exp and pow of SoftExtended, correctly rounded: each is computed with a 128-bit
// significand (every step truncating, the total error some 2^-120 relative) and rounded once, so
// a result can be wrong only where the exact value lies within that error of a halfway point
// between two extended values, which no random sample of millions has shown.

#include "SoftExtended.h"

#include "SoftExtendedDetail.h"

#include <array>
#include <bit>
#include <cmath>

namespace varnel {

using namespace soft;
using wide::Uint128;

namespace {

// The bits of 2/pi, 64 a word from the binary point on: enough for the reduction of every finite
// extended argument (the largest, below 2^16384, needs words up to the 262nd). Computed with MPFR
// at 20000 bits.
constexpr std::array<std::uint64_t, 264> TwoOverPi = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561,
    0xb7246e3a424dd2e0, 0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484,
    0xe99c7026b45f7e41, 0x3991d639835339f4, 0x9c845f8bbdf9283b, 0x1ff897ffde05980f,
    0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7, 0x4f463f669e5fea2d, 0x7527bac7ebe5f17b,
    0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab, 0xf0cfbc209af4361d,
    0xa9e391615ee61b08, 0x6599855f14a06840, 0x8dffd8804d732731, 0x06061556ca73a8c9,
    0x60e27bc08c6b47c4, 0x19c367cddce8092a, 0x8359c4768b961ca6, 0xddaf44d15719053e,
    0xa5ff07053f7e33e8, 0x32c2de4f98327dbb, 0xc33d26ef6b1e5ef8, 0x9f3a1f35caf27f1d,
    0x87f121907c7c246a, 0xfa6ed5772d30433b, 0x15c614b59d19c3c2, 0xc4ad414d2c5d000c,
    0x467d862d71e39ac6, 0x9b0062337cd2b497, 0xa7b4d55537f63ed7, 0x1810a3fc764d2a9d,
    0x64abd770f87c6357, 0xb07ae715175649c0, 0xd9d63b3884a7cb23, 0x24778ad623545ab9,
    0x1f001b0af1dfce19, 0xff319f6a1e666157, 0x9947fbacd87f7eb7, 0x652289e83260bfe6,
    0xcdc4ef09366cd43f, 0x5dd7de16de3b5892, 0x9bde2822d2e88628, 0x4d58e232cac616e3,
    0x08cb7de050c017a7, 0x1df35be01834132e, 0x6212830148835b8e, 0xf57fb0adf2e91e43,
    0x4a48d36710d8ddaa, 0x425faece616aa428, 0x0ab499d3f2a6067f, 0x775c83c2a3883c61,
    0x78738a5a8cafbdd7, 0x6f63a62dcbbff4ef, 0x818d67c12645ca55, 0x36d9cad2a8288d61,
    0xc277c9121426049b, 0x4612c459c444c5c8, 0x91b24df31700ad43, 0xd4e5492910d5fdfc,
    0xbe00cc941eeece70, 0xf53e1380f1ecc3e7, 0xb328f8c79405933e, 0x71c1b3092ef3450b,
    0x9c12887b20ab9fb5, 0x2ec292472f327b6d, 0x550c90a7721fe76b, 0x96cb314a1679e279,
    0x4189dff49794e884, 0xe6e29731996bed88, 0x365f5f0efdbbb49a, 0x486ca46742727132,
    0x5d8db8159f09e5bc, 0x25318d3974f71c05, 0x30010c0d68084b58, 0xee2c90aa4702e774,
    0x24d6bda67df77248, 0x6eef169fa6948ef6, 0x91b45153d1f20acf, 0x3398207e4bf56863,
    0xb25f3edd035d407f, 0x8985295255c06437, 0x10d86d324832754c, 0x5bd4714e6e5445c1,
    0x090b69f52ad56614, 0x9d072750045ddb3b, 0xb4c576ea17f9877d, 0x6b49ba271d296996,
    0xacccc65414ad6ae2, 0x9089d98850722cbe, 0xa4049407777030f3, 0x27fc00a871ea49c2,
    0x663de06483dd9797, 0x3fa3fd94438c860d, 0xde41319d39928c70, 0xdde7b7173bdf082b,
    0x3715a0805c93805a, 0x921110d8e80faf80, 0x6c4bffdb0f903876, 0x185915a562bbcb61,
    0xb989c7bd401004f2, 0xd2277549f6b6ebbb, 0x22dbaa140a2f2689, 0x768364333b091a94,
    0x0eaa3a51c2a31dae, 0xedaf12265c4dc26d, 0x9c7a2d9756c0833f, 0x03f6f0098c402b99,
    0x316d07b43915200c, 0x5bc3d8c492f54bad, 0xc6a5ca4ecd37a736, 0xa9e69492ab6842dd,
    0xde6319ef8c76528b, 0x6837dbfcaba1ae31, 0x15dfa1ae00dafb0c, 0x664d64b705ed3065,
    0x29bf56573aff47b9, 0xf96af3be75df9328, 0x3080abf68c6615cb, 0x040622fa1de4d9a4,
    0xb33d8f1b5709cd36, 0xe9424ea4be13b523, 0x331aaaf0a8654fa5, 0xc1d20f3f0bcd785b,
    0x76f923048b7b7217, 0x8953a6c6e26e6f00, 0xebef584a9bb7dac4, 0xba66aacfcf761d02,
    0xd12df1b1c1998c77, 0xadc3da4886a05df7, 0xf480c62ff0ac9aec, 0xddbc5c3f6dded01f,
    0xc790b6db2a3a25a3, 0x9aaf009353ad0457, 0xb6b42d297e804ba7, 0x07da0eaa76a1597b,
    0x2a12162db7dcfde5, 0xfafedb89fdbe896c, 0x76e4fca90670803e, 0x156e85ff87fd073e,
    0x2833676186182aea, 0xbd4dafe7b36e6d8f, 0x3967955bbf3148d7, 0x8416df30432dc735,
    0x6125ce70c9b8cb30, 0xfd6cbfa200a4e46c, 0x05a0dd5a476f21d2, 0x1262845cb9496170,
    0xe0566b0152993755, 0x50b7d51ec4f1335f, 0x6e13e4305da92e85, 0xc3b21d3632a1a4b7,
    0x08d4b1ea21f716e4, 0x698f77ff2780030c, 0x2d408da0cd4f99a5, 0x20d3a2b30a5d2f42,
    0xf9b4cbda11d0be7d, 0xc1db9bbd17ab81a2, 0xca5c6a0817552e55, 0x0027f0147f8607e1,
    0x640b148d4196debe, 0x872afddab6256b34, 0x897bfef3059ebfb9, 0x4f6a68a82a4a5ac4,
    0x4fbcf82d985ad795, 0xc7f48d4d0da63a20, 0x5f57a4b13f149538, 0x800120cc86dd71b6,
    0xdec9f560bf11654d, 0x6b0701acb08cd0c0, 0xb24855510efb1ec3, 0x72953b06a33540c0,
    0x7bdc06cc45e0fa29, 0x4ec8cad641f3e8de, 0x647cd8649b31bed9, 0xc397a4d45877c5e3,
    0x6913daf03c3aba46, 0x18465f7555f5bdd2, 0xc6926e5d2eaced44, 0x0e423e1c87c461e9,
    0xfd29f3d6e7ca7c22, 0x35916fc5e0088dd7, 0xffe26a6ec6fdb0c1, 0x0893745d7cb2ad6b,
    0x9d6ecd7b723e6a11, 0xc6a9cff7df7329ba, 0xc9b55100b70db2e2, 0x24ba74607de58ad8,
    0x742c150d0c188194, 0x667e162901767a9f, 0xbefdfdef4556367e, 0xd913d9ecb9ba8bfc,
    0x97c427a831c36ef1, 0x36c59456a8d8b5a8, 0xb40ecccf2d891234, 0x576f89562ce3ce99,
    0xb920d6aa5e6b9c2a, 0x3ecc5f114a0bfdfb, 0xf4e16d3b8e2c86e2, 0x84d4e9a9b4fcd1ee,
    0xefc9352e61392f44, 0x2138c8d91b0afc81, 0x6a4afbd81c2f84b4, 0x538c994ecc2254dc,
    0x552ad6c6c096190b, 0xb8701a649569605a, 0x26ee523f0f117f11, 0xb5f4f5cbfc2dbc34,
    0xeebc34cc5de8605e, 0xdd9b8e67ef3392b8, 0x17c99b5861bc57e1, 0xc68351103ed84871,
    0xdddd1c2da118af46, 0x2c21d7f359987ad9, 0xc0549efa864ffc06, 0x56ae79e536228922,
    0xad38dc9367aae855, 0x3826829be7caa40d, 0x51b133990ed7a948, 0x0569f0b265a7887f,
    0x974c8836d1f9b392, 0x214a827b21cf98dc, 0x9f405547dc3a74e1, 0x42eb67df9dfe5fd4,
    0x5ea4677b7aacbaa2, 0xf65523882b55ba41, 0x086e59862a218347, 0x39e6e389d49ee540,
    0xfb49e956ffca0f1c, 0x8a59c52bfa94c5c1, 0xd3cfc50fae5adb86, 0xc5476243853b8621,
    0x94792c8761107b4c, 0x2a1a2c8012bf4390, 0x2688893c78e4c4a8, 0x7bdbe5c23ac4eaf4,
    0x268a67f7bf920d2b, 0xa365b1933d0b7cbd, 0xdc51a463dd27dde1, 0x6919949a9529a828,
    0xce68b4ed09209f44, 0xca984e638270237c, 0x7e32b90f8ef5a7e7, 0x561408f1212a9db5,
    0x4d7e6f5119a5abf9, 0xb5d6df8261dd9602, 0x36169f3ac4a1a283, 0x6ded727a8d39a9b8,
    0x825c326b5b2746ed, 0x34007700d255f4fc, 0x4d59018071e0e13f, 0x89b295f364a8f1ae,
    0xa74b38fc4ceab2bb, 0x47270babc3a734ba, 0x6052dd34f8563aeb, 0x7e8a31bb365895b7,
};

// A real with a 128-bit significand: sig * 2^(exponent - 127), sig's bit 127 set (or sig zero).
// The operations truncate; exponent is that of the leading bit.
struct Wide {
    bool negative = false;
    int exponent = 0;
    Uint128 sig{};
};

constexpr bool IsZero(const Wide& a) { return wide::IsZero(a.sig); }

Wide Normalized(bool negative, int exponent, Uint128 sig)
{
    if (wide::IsZero(sig))
        return {};
    const int lz = wide::LeadingZeros(sig);
    return {negative, exponent - lz, wide::ShiftLeft(sig, lz)};
}

Wide FromInteger(std::int64_t n)
{
    const bool negative = n < 0;
    return Normalized(negative, 127, Uint128{0, negative ? 0 - std::uint64_t(n) : std::uint64_t(n)});
}

// Exact for a finite x.
Wide FromSoft(ExtendedBits x)
{
    if (Classify(x) == Class::Zero)
        return {};
    const Unpacked u = Unpack(x);
    return Normalized(u.negative, u.exponent + 127, Uint128{0, u.significand});
}

ExtendedBits ToSoft(const Wide& a)
{
    if (IsZero(a))
        return {0, Sign(a.negative)};
    return Pack(a.negative, a.exponent - 127, a.sig);
}

Wide Negated(Wide a)
{
    a.negative = !a.negative;
    return a;
}

Wide Mul(const Wide& a, const Wide& b)
{
    if (IsZero(a) || IsZero(b))
        return {};
    // The top 128 bits of the 256-bit product; the lowest partial product matters only by its carry.
    const Uint128 hh = wide::Multiply(a.sig.hi, b.sig.hi), hl = wide::Multiply(a.sig.hi, b.sig.lo),
                  lh = wide::Multiply(a.sig.lo, b.sig.hi), ll = wide::Multiply(a.sig.lo, b.sig.lo);
    Uint128 middle = wide::Add(Uint128{0, hl.lo}, Uint128{0, lh.lo});
    middle = wide::Add(middle, Uint128{0, ll.hi});
    Uint128 top = wide::Add(hh, Uint128{0, hl.hi});
    top = wide::Add(top, Uint128{0, lh.hi});
    top = wide::Add(top, Uint128{0, middle.hi});
    const std::uint64_t below = middle.lo;
    // top:below holds the product's bits 64..255; the leading one is bit 255 or 254.
    if (top.hi >> 63)
        return {a.negative != b.negative, a.exponent + b.exponent + 1, top};
    return {a.negative != b.negative, a.exponent + b.exponent, wide::Add(wide::ShiftLeft(top, 1), Uint128{0, below >> 63})};
}

Wide Plus(const Wide& a, const Wide& b)
{
    if (IsZero(a))
        return b;
    if (IsZero(b))
        return a;
    const bool aBigger = a.exponent > b.exponent || (a.exponent == b.exponent && !wide::Less(a.sig, b.sig));
    const Wide& big = aBigger ? a : b;
    const Wide& small = aBigger ? b : a;
    // One bit of headroom for a carry.
    const Uint128 m = wide::ShiftRight(big.sig, 1);
    const Uint128 s = wide::ShiftRight(small.sig, 1 + big.exponent - small.exponent);
    if (big.negative == small.negative)
        return Normalized(big.negative, big.exponent + 1, wide::Add(m, s));
    return Normalized(big.negative, big.exponent + 1, wide::Sub(m, s));
}

// Plus(a, Negated(b)), b's sign read flipped rather than b copied: a copy of a result just
// stored costs more than the sum.
Wide Minus(const Wide& a, const Wide& b)
{
    const bool bNegative = !b.negative;
    if (IsZero(a))
        return {bNegative, b.exponent, b.sig};
    if (IsZero(b))
        return a;
    const bool aBigger = a.exponent > b.exponent || (a.exponent == b.exponent && !wide::Less(a.sig, b.sig));
    const Wide& big = aBigger ? a : b;
    const Wide& small = aBigger ? b : a;
    const bool bigNegative = aBigger ? a.negative : bNegative;
    const bool smallNegative = aBigger ? bNegative : a.negative;
    const Uint128 m = wide::ShiftRight(big.sig, 1);
    const Uint128 s = wide::ShiftRight(small.sig, 1 + big.exponent - small.exponent);
    if (bigNegative == smallNegative)
        return Normalized(bigNegative, big.exponent + 1, wide::Add(m, s));
    return Normalized(bigNegative, big.exponent + 1, wide::Sub(m, s));
}

// a / d for a small positive d.
Wide DivideSmall(const Wide& a, std::uint64_t d)
{
    std::uint64_t r;
    const std::uint64_t q0 = wide::Divide(Uint128{0, a.sig.hi}, d, r);
    const std::uint64_t q1 = wide::Divide(Uint128{r, a.sig.lo}, d, r);
    const std::uint64_t q2 = wide::Divide(Uint128{r, 0}, d, r);
    const Uint128 q{q0, q1};
    const int lz = wide::LeadingZeros(q);
    const Uint128 sig = wide::Add(wide::ShiftLeft(q, lz), wide::ShiftRight(Uint128{0, q2}, 64 - lz));
    return {a.negative, a.exponent - lz, sig};
}

// 1 / b by Newton's iteration from a double's 53 bits: 106, then the full 128.
Wide Reciprocal(const Wide& b)
{
    const Wide mantissa{false, 0, b.sig};  // in [1, 2)
    const double start = 1.0 / std::ldexp(double(b.sig.hi >> 11), -52);
    Wide r = FromSoft(SoftExtended(start).Bits());
    const Wide two = FromInteger(2);
    for (int i = 0; i < 2; ++i)
        r = Mul(r, Minus(two, Mul(mantissa, r)));
    r.exponent -= b.exponent;
    r.negative = b.negative;
    return r;
}

Wide Quotient(const Wide& a, const Wide& b) { return Mul(a, Reciprocal(b)); }

constexpr Wide Constant(std::uint64_t hi, std::uint64_t lo, int exponent) { return {false, exponent, Uint128{hi, lo}}; }

const Wide HalfPi = Constant(0xc90fdaa22168c234, 0xc4c6628b80dc1cd1, 0);
const Wide Ln2 = Constant(0xb17217f7d1cf79ab, 0xc9e3b39803f2f6af, -1);
const Wide Log2E = Constant(0xb8aa3b295c17f0bb, 0xbe87fed0691d3e88, 0);
const Wide One = Constant(IntegerBit, 0, 0);
// atan(j/8) for j = 1..8.
const std::array<Wide, 8> ArcTanEighths = {
    Constant(0xfeadd4d5617b6e32, 0xc897989f3e888ef7, -4), Constant(0xfadbafc96406eb15, 0x6dc79ef5f7a217e5, -3),
    Constant(0xb7b0ca0f26f78473, 0x8aa32122dcfe4483, -2), Constant(0xed63382b0dda7b45, 0x6fe445ecbc3a8d03, -2),
    Constant(0x8f005d5ef7f59f9b, 0x5c835e1665c43747, -1), Constant(0xa4bc7d1934f70924, 0x19a87f2a457dac9e, -1),
    Constant(0xb8053e2bc2319e73, 0xcb2da55210a4443d, -1), Constant(0xc90fdaa22168c234, 0xc4c6628b80dc1cd1, -1)};

// The series' coefficients c[k] = c[k-1] / divisor(k) (negated where alternating), c[0] = 1, each
// division truncated: the coefficient of the term k is within k * 2^-127 of its value relative,
// and the series take one product a term, where a division a term took three times as long.
template <std::size_t N, typename F>
std::array<Wide, N> Coefficients(bool alternating, F divisor)
{
    std::array<Wide, N> c;
    c[0] = One;
    for (std::size_t k = 1; k < N; ++k) {
        c[k] = DivideSmall(c[k - 1], divisor(std::uint64_t(k)));
        c[k].negative = alternating && !c[k - 1].negative;
    }
    return c;
}

// Built on first use, so that a static initializer elsewhere may call the functions.
const std::array<Wide, 28>& ExpCoefficients()  // 1/k!
{
    static const auto c = Coefficients<28>(false, [](std::uint64_t k) { return k; });
    return c;
}
const std::array<Wide, 17>& SinCoefficients()  // (-1)^k/(2k+1)!
{
    static const auto c = Coefficients<17>(true, [](std::uint64_t k) { return 2 * k * (2 * k + 1); });
    return c;
}
const std::array<Wide, 18>& CosCoefficients()  // (-1)^k/(2k)!
{
    static const auto c = Coefficients<18>(true, [](std::uint64_t k) { return (2 * k - 1) * (2 * k); });
    return c;
}
// 1/(2k+1), for the series of atan and atanh.
const std::array<Wide, 27>& OddReciprocals()
{
    static const auto r = [] {
        std::array<Wide, 27> r;
        for (std::size_t k = 0; k < r.size(); ++k)
            r[k] = DivideSmall(One, 2 * k + 1);
        return r;
    }();
    return r;
}

// The sum of c[k] x^k, by Horner's rule.
template <std::size_t N>
Wide Polynomial(const std::array<Wide, N>& c, const Wide& x)
{
    Wide t = c[N - 1];
    for (std::size_t k = N - 1; k-- > 0;)
        t = Plus(c[k], Mul(x, t));
    return t;
}

// The nearest integer n to a (|a| < 2^62) and the rest a - n, exactly.
Wide SplitNearest(const Wide& a, std::int64_t& n)
{
    n = 0;
    if (IsZero(a) || a.exponent < -1)
        return a;
    const int fractionBits = 127 - a.exponent;  // a.exponent <= 61
    const Uint128 whole = wide::ShiftRight(a.sig, fractionBits);
    Uint128 rest = wide::Sub(a.sig, wide::ShiftLeft(whole, fractionBits));
    std::uint64_t magnitude = whole.lo;
    bool restNegative = a.negative;
    if (!wide::Less(rest, wide::ShiftLeft(Uint128{0, 1}, fractionBits - 1))) {
        ++magnitude;
        rest = wide::Sub(wide::ShiftLeft(Uint128{0, 1}, fractionBits), rest);
        restNegative = !restNegative;
    }
    n = a.negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
    return Normalized(restNegative, a.exponent, rest);
}

// e^y for |y| <= 0.35 (Taylor, 27 terms: the rest is below 2^-140).
Wide ExpSmall(const Wide& y) { return Polynomial(ExpCoefficients(), y); }

// 2^z, rounded to the extended format.
ExtendedBits Exp2(const Wide& z)
{
    if (!IsZero(z) && z.exponent >= 15)
        return z.negative ? ExtendedBits{0, 0} : ExtendedBits{IntegerBit, MaxExponent};
    std::int64_t n;
    const Wide f = SplitNearest(z, n);
    Wide r = ExpSmall(Mul(f, Ln2));
    r.exponent += int(n);
    return ToSoft(r);
}

// sin y (or cos y) for |y| <= pi/4, by Taylor's series in y^2 (16 terms: the rest is below 2^-130).
Wide SinSmall(const Wide& y) { return Mul(y, Polynomial(SinCoefficients(), Mul(y, y))); }

Wide CosSmall(const Wide& y) { return Polynomial(CosCoefficients(), Mul(y, y)); }

// x = q * pi/2 + y with |y| <= pi/4, for x = significand * 2^exponent (Payne and Hanek: x times
// the bits of 2/pi that matter below multiples of 4).
Wide ReduceQuarterTurns(std::uint64_t significand, int exponent, int& quadrant)
{
    // Words before `first` contribute multiples of 4 only.
    const int first = exponent - 2 >= 64 ? (exponent - 2) / 64 : 0;
    constexpr int Words = 8;
    std::array<std::uint64_t, Words + 1> p{};  // p[0] least significant
    for (int j = 0; j < Words; ++j) {
        // TwoOverPi[first + j] has weight 2^(64 * (Words - 1 - j)) in the window.
        const Uint128 part = wide::Multiply(significand, TwoOverPi[std::size_t(first + j)]);
        const int at = Words - 1 - j;
        Uint128 sum = wide::Add(Uint128{0, p[std::size_t(at)]}, Uint128{0, part.lo});
        p[std::size_t(at)] = sum.lo;
        sum = wide::Add(Uint128{0, p[std::size_t(at + 1)]}, Uint128{sum.hi, part.hi});
        p[std::size_t(at + 1)] = sum.lo;
        for (int k = at + 2; sum.hi && k <= Words; ++k) {
            sum = wide::Add(Uint128{0, p[std::size_t(k)]}, Uint128{0, sum.hi});
            p[std::size_t(k)] = sum.lo;
        }
    }
    // x * 2/pi = p * 2^-point (mod 4).
    const int point = 64 * (first + Words) - exponent;
    constexpr int Bits = 64 * (Words + 1);
    auto bit = [&](int i) { return i >= 0 && i < Bits && (p[std::size_t(i / 64)] >> (i % 64) & 1); };
    quadrant = int(bit(point)) | int(bit(point + 1)) << 1;
    // Clear the integer bits, then take the fraction, or 1 minus it when it is one half or more.
    if (point < Bits) {
        const int start = std::max(point, 0);
        p[std::size_t(start / 64)] &= (std::uint64_t(1) << (start % 64)) - 1;
        for (int w = start / 64 + 1; w <= Words; ++w)
            p[std::size_t(w)] = 0;
    }
    bool negative = false;
    if (bit(point - 1)) {
        negative = true;
        quadrant = (quadrant + 1) & 3;
        // 2^point - p, in place (point < Bits here, as the half bit is set).
        std::uint64_t borrow = 0;
        for (int w = 0; w <= Words; ++w) {
            const std::uint64_t target = w == point / 64 ? std::uint64_t(1) << (point % 64) : 0;
            const std::uint64_t value = p[std::size_t(w)];
            const std::uint64_t d = target - value - borrow;
            borrow = (value + borrow > target) || (borrow && value == ~std::uint64_t(0));
            p[std::size_t(w)] = d;
        }
    }
    int top = -1;
    for (int w = Words; w >= 0 && top < 0; --w)
        if (p[std::size_t(w)])
            top = 64 * w + 63 - std::countl_zero(p[std::size_t(w)]);
    if (top < 0)
        return {};
    // The 128 bits from the leading one down, zeros below bit 0.
    auto window = [&](int b) {  // bits b to b + 63, for b >= -128
        const int w = (b + 128) / 64 - 2;
        const int offset = b - 64 * w;
        auto word = [&](int i) { return i >= 0 && i <= Words ? p[std::size_t(i)] : std::uint64_t(0); };
        return offset ? word(w) >> offset | word(w + 1) << (64 - offset) : word(w);
    };
    const Uint128 sig{window(top - 63), window(top - 127)};
    const Wide fraction{negative, top - point, sig};
    return Mul(fraction, HalfPi);
}

bool IsInteger(ExtendedBits x) { return SoftExtended::FromBits(x) == trunc(SoftExtended::FromBits(x)); }

// A finite x that is an odd integer.
bool IsOddInteger(ExtendedBits x)
{
    if (Classify(x) != Class::Finite)
        return false;
    const Unpacked u = Unpack(x);
    if (u.exponent > 0 || u.exponent <= -64)
        return false;
    if (u.significand & ((std::uint64_t(1) << -u.exponent) - 1))
        return false;
    return u.significand >> -u.exponent & 1;
}

// log2 x for a finite x > 0: x = m * 2^k with m in [sqrt(1/2), sqrt(2)], ln m = 2 atanh(s) with
// s = (m - 1) / (m + 1), |s| < 0.172 (26 terms of the series: the rest is below 2^-130).
Wide Log2(ExtendedBits x)
{
    const Unpacked u = UnpackNormalized(x);
    int k = u.exponent + 63;
    Wide m = Normalized(false, 127, Uint128{0, u.significand});
    m.exponent = 0;
    if (u.significand > 0xB504F333F9DE6484u) {  // sqrt(2) * 2^63
        m.exponent = -1;
        ++k;
    }
    const Wide numerator = Minus(m, One);
    if (IsZero(numerator))
        return FromInteger(k);
    const Wide s = Quotient(numerator, Plus(m, One));
    const Wide s2 = Mul(s, s);
    const auto& reciprocals = OddReciprocals();
    Wide t = reciprocals[26];
    for (std::size_t j = 26; j-- > 0;)
        t = Plus(reciprocals[j], Mul(s2, t));
    Wide ln = Mul(s, t);
    ln.exponent += 1;
    return Plus(FromInteger(k), Mul(ln, Log2E));
}

}  // namespace

SoftExtended SoftExtended::Exponential(SoftExtended x)
{
    const ExtendedBits bits = x.Bits();
    const Class c = Classify(bits);
    if (IsNaNClass(c))
        return FromBits(PropagateNaN(bits));
    if (c == Class::Infinite)
        return Negative(bits) ? SoftExtended() : x;
    if (c == Class::Zero)
        return 1;
    // Beyond these e^x is infinite or below half the smallest denormal; within 2^-70 of 0 it
    // rounds to 1.
    if (x > 11357)
        return Infinity();
    if (x < -11400)
        return SoftExtended();
    if ((bits.signExponent & MaxExponent) < Bias - 70)
        return 1;
    return FromBits(Exp2(Mul(FromSoft(bits), Log2E)));
}

SoftExtended SoftExtended::Sine(SoftExtended x, bool cosine)
{
    const ExtendedBits bits = x.Bits();
    const Class c = Classify(bits);
    if (IsNaNClass(c))
        return FromBits(PropagateNaN(bits));
    if (c == Class::Infinite)
        return FromBits(DefaultNaNBits);
    if (c == Class::Zero)
        return cosine ? SoftExtended(1) : x;
    const Unpacked u = UnpackNormalized(bits);
    int quadrant = 0;
    Wide y;
    if (u.exponent + 63 < -1) {  // |x| < 1/2
        y = FromSoft(bits);
        y.negative = false;
    } else {
        y = ReduceQuarterTurns(u.significand, u.exponent, quadrant);
    }
    if (cosine)
        quadrant = (quadrant + 1) & 3;
    Wide r = quadrant & 1 ? CosSmall(y) : SinSmall(y);
    if (quadrant & 2)
        r = Negated(r);
    if (!cosine && u.negative)
        r = Negated(r);
    return FromBits(ToSoft(r));
}

SoftExtended SoftExtended::ArcTangent(SoftExtended x)
{
    const ExtendedBits bits = x.Bits();
    const bool negative = Negative(bits);
    const Class c = Classify(bits);
    if (IsNaNClass(c))
        return FromBits(PropagateNaN(bits));
    if (c == Class::Infinite) {
        Wide r = HalfPi;
        r.negative = negative;
        return FromBits(ToSoft(r));
    }
    if (c == Class::Zero)
        return x;
    Wide v = FromSoft(bits);
    v.negative = false;
    const bool inverted = v.exponent >= 0 && !(v.exponent == 0 && v.sig == Uint128{IntegerBit, 0});  // v > 1
    if (inverted)
        v = Reciprocal(v);
    // atan v = atan(j/8) + atan((v - j/8) / (1 + v j/8)), the last argument within 1/16.
    std::int64_t j;
    Wide eighths = v;
    eighths.exponent += 3;
    SplitNearest(eighths, j);
    Wide t = v, base{};
    if (j > 0) {
        Wide c = FromInteger(j);
        c.exponent -= 3;
        t = Quotient(Minus(v, c), Plus(One, Mul(v, c)));
        base = ArcTanEighths[std::size_t(j - 1)];
    }
    const Wide t2 = Mul(t, t);
    const auto& reciprocals = OddReciprocals();
    Wide s = reciprocals[17];
    for (std::size_t k = 17; k-- > 0;)
        s = Minus(reciprocals[k], Mul(t2, s));
    Wide r = Plus(base, Mul(t, s));
    if (inverted)
        r = Minus(HalfPi, r);
    r.negative = negative;
    return FromBits(ToSoft(r));
}

SoftExtended SoftExtended::Power(SoftExtended base, SoftExtended exponent)
{
    const ExtendedBits xb = base.Bits(), yb = exponent.Bits();
    const Class cx = Classify(xb), cy = Classify(yb);
    if (cy == Class::Zero || base == 1)
        return 1;
    if (IsNaNClass(cx) || IsNaNClass(cy))
        return FromBits(PropagateNaN(xb, yb));
    // The x86-64 C library's way with the smallest whole exponents.
    for (int n : {1, 2, 3}) {
        if (exponent == n || exponent == -n) {
            const SoftExtended b = exponent == n ? base * 1 : 1 / base;  // * 1: as canonical as the x87 makes it
            return n == 1 ? b : n == 2 ? b * b : (b * b) * b;
        }
    }
    const bool odd = IsOddInteger(yb);
    const bool yNegative = Negative(yb);
    if (cy == Class::Infinite) {
        const std::partial_ordering m = fabs(base) <=> SoftExtended(1);
        if (m == std::partial_ordering::equivalent)
            return 1;
        return (m == std::partial_ordering::greater) != yNegative ? Infinity() : SoftExtended();
    }
    const bool xNegative = Negative(xb);
    const bool resultNegative = xNegative && odd;
    if (cx == Class::Zero || cx == Class::Infinite) {
        const bool large = (cx == Class::Infinite) != yNegative;
        return large ? (resultNegative ? -Infinity() : Infinity()) : FromBits({0, Sign(resultNegative)});
    }
    if (xNegative && !IsInteger(yb))
        return FromBits(DefaultNaNBits);
    Wide z = Mul(FromSoft(yb), Log2(xb));
    ExtendedBits r = Exp2(z);
    if (resultNegative)
        r.signExponent |= 0x8000;
    return FromBits(r);
}

}  // namespace varnel
