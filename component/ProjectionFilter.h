#pragma once
// TProjectionFilter: the control's projection through remembered constants, for one point or a
// block of points, giving exactly the pixel of the checked computation or refusing the point.
//
// The constants are the very values the checked projection read when it last went through (the
// viewer's axes and Distance, MinX, MaxY and Scale). A point is first tried in double precision,
// whose pixel is kept only where an error bound proves it is the extended one (the proof is in
// ProjectionFilter.cpp); otherwise in extended precision with the checked path's formulas and
// order and its checks folded into fewer tests. A refused point (a fault, a pixel outside 32 bits,
// an input outside the bound's ranges) must go through the checked path, which raises the fault
// where it belongs. Pixels: the control's, truncated towards zero.
//
// One point at a time, the filter bounds its error for a box of inputs that it keeps around the
// points it sees, not for each point: fewer steps a point, and what it accepts the block's filter
// accepts too, with the same pixel.
//
// A value type without references. What a point comes to (its pixel, or a refusal) is a function of
// the constants and the point alone; the caches and the box decide only how fast. The per-point
// steps are inlined into the control's own loops from ProjectionFilterInline.h (internal: SSE2 on
// x86-64, and AVX2 for callers compiled for it where the CPU has it).

#include "VarnelExport.h"

#include "Point3D.h"
#include "Types.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace varnel {

// What the checked projection read: P goes to ((r (Jx x + Jy y) - MinX) Scale,
// (MaxY - r (K.P)) Scale), r = 1 / (Distance - I.P).
struct VARNEL_EXPORT TProjectionConstants {
    // The viewer's Distance and axes (TViewer's Ix ... Kz), the window's MinX and MaxY, and Scale.
    Extended distance, ix, iy, iz, jx, jy, kx, ky, kz, minX, maxY, scale;
};

class VARNEL_EXPORT TProjectionFilter {
public:
    // The block projection's code: AVX2 where the CPU has it, else one point at a time (SSE2 pairs
    // on x86-64, plain scalar code elsewhere). All give the same pixels and refusals.
    enum class Kernel : std::uint8_t { PerPoint, Avx2 };
    static Kernel BestKernel();

    TProjectionFilter() = default;
    // denominator and reciprocal: a Distance - I.P the checked path computed and 1 over it.
    TProjectionFilter(const TProjectionConstants& constants, Extended denominator, Extended reciprocal);
    // As assigning a filter so made, without copying the caches it leaves to be set up.
    void Reset(const TProjectionConstants& constants, Extended denominator, Extended reciprocal);

    // P's pixel, or false: then the checked path must compute it. The control's per-point path
    // runs the same steps inline (ProjectPoint). Both kernels give the same pixels and refusals.
    bool Project(const TPoint3D& P, TPoint& pixel, Kernel kernel = BestKernel());

    // count points, from first on, stride points apart: their pixels, and in refused a 1 for each
    // point Project would refuse (its pixel is then unspecified) and a 0 for every other.
    // Returns the number refused.
    std::size_t ProjectBlock(const TPoint3D* first, std::size_t count, std::ptrdiff_t stride, TPoint* pixels,
                             std::uint8_t* refused, Kernel kernel = BestKernel());

    // The double filter alone (no extended second try), for tests of the kernels: the same
    // contract, refusing more.
    std::size_t FilterBlock(const TPoint3D* first, std::size_t count, std::ptrdiff_t stride, TPoint* pixels,
                            std::uint8_t* refused, Kernel kernel);

private:
    friend class TVarnel;  // runs ProjectPoint's steps, the first inline

    // Two doubles that compute the two coordinates at once (one SSE2 register on x86-64).
    struct alignas(16) Pair {
        double lane[2];
    };
    // The constants rounded to double, laid out as pairs that compute the two coordinates at once.
    // Usable only while every constant lies in the range the bound assumes.
    struct Filter {
        Pair distance;      // {Distance, |Distance|}
        Pair i[3];          // {-Ix, |Ix|} and so on: with distance, {d, A_d} from {x, |x|}
        Pair jk[3];         // {Jx, -Kx}, {Jy, -Ky}, {0, -Kz}
        Pair absJk[3];      // their magnitudes
        Pair offset;        // {-MinX Scale, MaxY Scale}
        Pair fixedBound;    // the bound's terms that do not depend on the point
        double scale;
        double boundScale;  // the factor of its term that does
        double denominator;        // the last double d, and from it:
        Pair coefficient[3];       // jk Scale / d: {px, py} = sum of these times x, y, z, plus offset
        Pair boundCoefficient[3];  // absJk boundScale / d^2
    };
    enum class FilterState : std::uint8_t { Usable, Stale, Unusable };

    // The bound of the per-point path, worked out once for a box of inputs: every point whose
    // coordinates have biased extended exponents up to limitXY's and limitZ's (and are no
    // unnormals) lies within the magnitudes x, y, z. With them in the per-point bound's place, and
    // A_d's bound ad, the bound is a constant per denominator: no point's own magnitudes needed.
    struct alignas(16) Limits {
        std::uint64_t lane[2];
    };
    // Until the filter is set up the box refuses every point (a NaN bound, no d to compute), so
    // that its filter needs no test of the filter's state.
    struct Box {
        Limits limitXY{}, limitZ{};  // {x, y} and {z, 0}
        double x = 0, y = 0, z = 0, ad = 0;
        bool sharedDenominator = true;  // every point in the box has the double d Distance: no d to compute
        double denominator = 0;         // the d of coefficient and bound (NaN: none yet)
        Pair coefficient[3]{};          // as Filter's
        // The bound on {px, py} for every point in the box with that d.
        Pair bound{{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()}};
        // The same for the AVX2 kernel, which takes x, y and z side by side: the limits
        // {x, y, z, z} and the coefficients of each pixel coordinate, {c0, c1, c2, 0}.
        std::uint64_t limits[4]{};
        double coefficientX[4]{}, coefficientY[4]{};
    };

    // The per-point path in one pass: the double filter in the box, inline, and out of line what
    // it leaves: setting the filter or the box up and trying again, then the extended computation.
    // P's pixel, or one whose X is Undecided where the checked path must decide (also for the
    // pixels with that X, which the filter never gives). A pixel, unlike a flag and a pixel, comes
    // back in a register.
    static constexpr std::int32_t Undecided = std::numeric_limits<std::int32_t>::min();
    inline TPoint ProjectPoint(const TPoint3D& P);
    // ProjectPoint's two parts: the box's filter, where the filter is set up, and the rest.
    inline TPoint ProjectInBox(const TPoint3D& P);
    TPoint ProjectBeyondBox(const TPoint3D& P);
    inline TPoint BoxFilterPoint(const TPoint3D& P);
    inline TPoint BoxFilterPointScalar(const TPoint3D& P);
    // BoxFilterPoint in AVX2, inline for callers compiled for it, and out of line; only where the
    // CPU has AVX2 (x86-64 only).
    inline TPoint BoxFilterPointAvx2(const TPoint3D& P);
    TPoint ProjectInBoxAvx2(const TPoint3D& P);
    // Makes the box refuse every point until the filter is set up.
    void RefuseInBox();
    inline void SetBoxDenominator(double d);
    inline bool TakeBoxDenominator(double d);
    void SetBox(std::uint64_t limitX, std::uint64_t limitY, std::uint64_t limitZ);
    bool FitBox(const TPoint3D& P);

    // The filter with each point's own bound, for the block kernels, which must agree point for
    // point, and the extended computation (ProjectionFilterInline.h).
    inline bool FilterPoint(const TPoint3D& P, TPoint& pixel);
    inline bool ExactPoint(const TPoint3D& P, TPoint& pixel);
    inline bool FilterPointScalar(const TPoint3D& P, TPoint& pixel);
    // Defined with the x86-64 kernels only.
    inline bool FilterPointSse2(const TPoint3D& P, TPoint& pixel);
    inline TPoint BoxFilterPointSse2(const TPoint3D& P);

    void SetUpFilter();
    std::size_t FilterBlockAvx2(const TPoint3D* first, std::size_t count, std::ptrdiff_t stride, TPoint* pixels,
                                std::uint8_t* refused) const;

    TProjectionConstants c_{};
    Extended denominator_ = 0, reciprocal_ = 0;  // the last Distance - I.P and 1 over it
    // Set up when the constants are first used, not by every checked projection.
    FilterState filterState_ = FilterState::Unusable;
    Filter f_{};
    Box box_{};
};

}  // namespace varnel
