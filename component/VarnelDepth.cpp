// TVarnel's depth: the setting, depth-tested lines, and the hiding mesh styles' projection, which
// the renderer asks for a row at a time.
#include "Varnel.h"
#include "ProjectionFilterInline.h"

#include "Canvas.h"
#include "Exceptions.h"
#include "Portability.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if VARNEL_X86_SIMD
#include <immintrin.h>
#endif

namespace varnel {

void TVarnel::SetDepthTest(bool value)
{
    depthTest_ = value;
    renderer_.ForgetDepth();
}

// In double: depth needs no more, and the pixels themselves come from the exact projection. The
// vertex sits at the centre of its pixel, where the lines through it are drawn, so that faces and
// lines are compared on the same geometry (the drawn one) and a line's pixels lie within half a
// pixel of the edge of the faces it bounds.
TDepthVertex TVarnel::DepthVertex(const TPoint3D& P, TPoint pixel) const
{
    const TViewer& w = viewer_;
    const double x = double(P.X), y = double(P.Y), z = double(P.Z);
    const double ip = (double(w.Ix()) * x + double(w.Iy()) * y) + double(w.Iz()) * z;
    const double r = 1 / (double(w.Distance()) - ip);
    return {pixel.X + 0.5, pixel.Y + 0.5, r, ip * r, ip};
}

// The line's pixels not behind the depth buffer, in Pen's colour; false (nothing drawn) where the
// canvas cannot lend its pixels or the pen is not a solid one-pixel one. On a smoothed layer the
// antialiased line's pixels where its depth there is not behind the buffer, and the buffer then
// holds the depth of the plain line's pixels, as if it had been drawn.
bool TVarnel::DepthLine(TPoint from, TPoint to, const TDepthVertex& a, const TDepthVertex& b)
{
    TCanvas& canvas = Canvas();
    if (pen_.Style() != psSolid || pen_.Width() > 1 || canvas.Observed())
        return false;
    if (const std::optional<TPixelTarget> target = canvas.DirectTarget()) {
        DepthTestedLine(*target, DepthFor(*target), 0xFF000000u | (pen_.Color() & 0xFFFFFFu), from, to, a, b);
        return true;
    }
    const std::optional<TPixelTarget> smooth = canvas.SmoothTarget();
    if (!smooth)
        return false;
    struct Test {
        TLineDepth line;
        TDepthBuffer& depth;
    } test{TLineDepth(a, b), DepthFor(*smooth)};
    canvas.SmoothLine(from, to, [](void* context, int x, int y) {
        const Test& t = *static_cast<const Test*>(context);
        return !(t.line.At(x, y) < t.depth.At(x, y));
    }, &test);
    ForDepthLinePixels(smooth->width, smooth->height, from, to, a, b, [&](int x, int y, double z) {
        if (double& stored = test.depth.At(x, y); !(z < stored))
            stored = z;
    });
    return true;
}

// The antialiased fill's pixels where the face's depth there (its plane through its first three
// corners that make a triangle) is not behind the buffer. The buffer is left as it was: the
// caller writes the face's depth once its outline is tested.
void TVarnel::SmoothDepthPolygon(const TPixelTarget& target)
{
    TDepthBuffer& depth = DepthFor(target);
    if (brush_.Style() != bsSolid || vertices_.size() < 3)
        return;
    // On screen, 1 / (Distance - I.P) and I.P times it change linearly: r = r0 + rx x + ry y, and
    // so q; the depth is q / r.
    struct Plane {
        double x0, y0, r0, rx, ry, q0, qx, qy;
        TDepthBuffer* depth;
    } plane{};
    const TDepthVertex& a = vertices_[0];
    bool found = false;
    for (std::size_t k = 2; k < vertices_.size() && !found; ++k) {
        const TDepthVertex &b = vertices_[k - 1], &c = vertices_[k];
        const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
        const double det = bx * cy - by * cx;
        if (!(std::fabs(det) > 0) || !(a.r > 0 && b.r > 0 && c.r > 0))
            continue;
        const double dr1 = b.r - a.r, dr2 = c.r - a.r, dq1 = b.q - a.q, dq2 = c.q - a.q;
        plane = {a.x, a.y, a.r, (dr1 * cy - dr2 * by) / det, (dr2 * bx - dr1 * cx) / det,
                 a.q, (dq1 * cy - dq2 * by) / det, (dq2 * bx - dq1 * cx) / det, &depth};
        found = true;
    }
    if (!found)
        return;
    Canvas().SmoothFill(polygon_, [](void* context, int x, int y) {
        const Plane& p = *static_cast<const Plane*>(context);
        const double dx = x + 0.5 - p.x0, dy = y + 0.5 - p.y0;
        const double r = p.r0 + p.rx * dx + p.ry * dy, q = p.q0 + p.qx * dx + p.qy * dy;
        return r > 0 && !(q / r < p.depth->At(x, y));
    }, &plane);
}

bool TVarnel::DepthLineVector(TPoint from, TPoint to, const TDepthVertex& a, const TDepthVertex& b)
{
    TCanvas& canvas = Canvas();
    if (pen_.Style() != psSolid || pen_.Width() > 1 || canvas.DirectTarget())
        return false;
    return renderer_.DrawLineVector(canvas, Extent(), from, to, a, b);
}

namespace {

// x rounded to double; the projection filter's conversion (towards zero, no x87) where it can.
[[gnu::always_inline]] inline double ToDouble(const Extended& x)
{
    bool ok = true;
    const double d = ProjectionDetail::FilterInput(x, ok);
    return ok ? d : double(x);
}

}  // namespace

// A mesh's points projected for the renderer into the control's arrays: a point that cannot be
// projected (non-finite, in or behind the eye's plane, beyond 32 bits) is left out, not a fault.
class TVarnel::TMeshRows final : public TMeshProjection {
public:
    TMeshRows(TVarnel& control, const TMeshView& mesh) : control_(control), mesh_(mesh) {}

    void ProjectRow(int row, double* points, double& low, double& high) override;
    void ProjectRows(int first, int end, bool range, double& low, double& high) const override;
    bool FinishRows(bool range, double& low, double& high) override;

    void PointOf(std::size_t k, double* xyz) const override
    {
        const TPoint3D& P = Point(k);
        xyz[0] = ToDouble(P.X), xyz[1] = ToDouble(P.Y), xyz[2] = ToDouble(P.Z);
    }

    void RoundedPoint(std::size_t k, double* xyz) const override
    {
        const TPoint3D& P = Point(k);
        xyz[0] = double(P.X), xyz[1] = double(P.Y), xyz[2] = double(P.Z);
    }

    TFinePoint FinePosition(std::size_t k) const override
    {
        // The projection's formulas before truncation, in double: a hundredth of a pixel needs no
        // more. Kept inside the point's pixel, so that the two ways agree to the pixel: left of 0
        // and above it, where truncation goes towards zero, that is the pixel's edge nearest.
        const TVarnel& v = control_;
        const TViewer& w = v.viewer_;
        const TPoint pixel = v.pixels_[k];
        const TPoint3D& P = Point(k);
        const double x = double(P.X), y = double(P.Y), z = double(P.Z);
        const double r = 1 / (double(w.Distance()) - v.depthZ_[k]);
        const double u = (r * (double(w.Jx()) * x + double(w.Jy()) * y) - double(v.originX_)) * double(v.scale_);
        const double vy = (double(v.originY_) - r * (double(w.Kx()) * x + double(w.Ky()) * y + double(w.Kz()) * z)) * double(v.scale_);
        if (std::isfinite(u) && std::isfinite(vy))
            return {std::clamp(u, double(pixel.X), pixel.X + 1.0), std::clamp(vy, double(pixel.Y), pixel.Y + 1.0)};
        return {pixel.X + 0.5, pixel.Y + 0.5};
    }

private:
    // ProjectRow through filter; Deferred, a point the filter refuses is left for FinishRows.
    template <bool Deferred>
    void ProjectRowWith(TProjectionFilter& filter, int row, double* points, bool range, double& low, double& high) const;
    TVarnel& control_;
    const TMeshView& mesh_;
    const TPoint3D& Point(std::size_t k) const
    {
        const std::size_t columns = std::size_t(mesh_.columns);
        return mesh_(int(k / columns), int(k % columns));
    }
};

void TVarnel::TMeshRows::ProjectRow(int row, double* points, double& low, double& high)
{
    ProjectRowWith<false>(control_.fast_, row, points, points != nullptr, low, high);
}

void TVarnel::TMeshRows::ProjectRows(int first, int end, bool range, double& low, double& high) const
{
    TProjectionFilter filter = control_.fast_;  // its cache this thread's own
    double rowsLow = low, rowsHigh = high;     // in registers, not in the caller's memory
    for (int row = first; row < end; ++row)
        ProjectRowWith<true>(filter, row, nullptr, range, rowsLow, rowsHigh);
    low = rowsLow, high = rowsHigh;
}

bool TVarnel::TMeshRows::FinishRows(bool range, double& low, double& high)
{
    bool made = false;
    TVarnel& v = control_;
    const std::size_t columns = std::size_t(mesh_.columns), count = std::size_t(mesh_.rows) * columns;
    const double ix = double(v.viewer_.Ix()), iy = double(v.viewer_.Iy()), iz = double(v.viewer_.Iz());
    const double distance = double(v.viewer_.Distance());
    const std::uint8_t* const refused = v.refused_.data();
    for (std::size_t k = 0; k < count; ++k) {
        // Most meshes have none: eight flags at a time until one is set.
        for (std::uint64_t word; k + 8 <= count && (std::memcpy(&word, refused + k, 8), word == 0);)
            k += 8;
        if (k >= count || !refused[k])
            continue;
        const TPoint3D& P = Point(k);
        try {
            v.pixels_[k] = v.ProjectChecked(P);
        } catch (const EMathError&) {
            continue;
        }
        const double x = ToDouble(P.X), y = ToDouble(P.Y), z = ToDouble(P.Z);
        const double ip = (ix * x + iy * y) + iz * z;
        v.depthZ_[k] = ip;
        if (!(distance - ip > 0x1p-1000) || !std::isfinite(ip))
            continue;
        v.valid_[k] = 1;
        made = true;
        if (range) {
            low = std::min(low, z);
            high = std::max(high, z);
        }
    }
    return made;
}

template <bool Deferred>
void TVarnel::TMeshRows::ProjectRowWith(TProjectionFilter& filter, int row, double* points, bool range, double& low,
                                        double& high) const
{
    TVarnel& v = control_;
    const std::size_t columns = std::size_t(mesh_.columns), first = std::size_t(row) * columns;
    const TPoint3D* P = &mesh_(row, 0);
    TPoint* const pixels = &v.pixels_[first];
    std::uint8_t* const refused = &v.refused_[first];
    if (v.FastReady())
        filter.ProjectBlock(P, columns, 1, pixels, refused);
    else
        std::fill(refused, refused + columns, std::uint8_t(1));
    const double ix = double(v.viewer_.Ix()), iy = double(v.viewer_.Iy()), iz = double(v.viewer_.Iz());
    const double distance = double(v.viewer_.Distance());
    std::uint8_t* const valid = &v.valid_[first];
    double* const depths = &v.depthZ_[first];
    auto point = [&](std::size_t c) __attribute__((always_inline)) {
        valid[c] = 0;
        if (refused[c]) {
            if constexpr (Deferred)
                return;  // FinishRows's, on the control's thread
            try {
                pixels[c] = v.ProjectChecked(P[c]);
            } catch (const EMathError&) {
                return;
            }
        }
        const double x = ToDouble(P[c].X), y = ToDouble(P[c].Y), z = ToDouble(P[c].Z);
        const double ip = (ix * x + iy * y) + iz * z;
        depths[c] = ip;
        // In or behind the eye's plane (or so near it that 1 / (Distance - I.P) overflows): left out.
        if (!(distance - ip > 0x1p-1000) || !std::isfinite(ip))
            return;
        valid[c] = 1;
        if (points)
            points[3 * c] = x, points[3 * c + 1] = y, points[3 * c + 2] = z;
        if (range) {
            low = std::min(low, z);
            high = std::max(high, z);
        }
    };
    std::size_t c = 0;
#if VARNEL_X86_SIMD
    // Without points to keep, two at a time where both are projected and their
    // coordinates convert as ToDouble's (the same doubles, the same I.P): the conversions are
    // most of the work.
    const __m128d ixs = _mm_set1_pd(ix), iys = _mm_set1_pd(iy), izs = _mm_set1_pd(iz);
    for (; !points && c + 2 <= columns; c += 2) {
        if (refused[c] | refused[c + 1]) {
            point(c), point(c + 1);
            continue;
        }
        __m128i bad = _mm_setzero_si128();
        auto inputs = [&bad](const Extended& u, const Extended& v) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&u));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v));
            return ProjectionDetail::FilterInputs(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), bad);
        };
        const __m128d x = inputs(P[c].X, P[c + 1].X), y = inputs(P[c].Y, P[c + 1].Y), z = inputs(P[c].Z, P[c + 1].Z);
        if (_mm_movemask_epi8(bad)) {
            point(c), point(c + 1);
            continue;
        }
        const __m128d ip = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ixs, x), _mm_mul_pd(iys, y)), _mm_mul_pd(izs, z));
        _mm_storeu_pd(depths + c, ip);
        double ips[2];
        _mm_storeu_pd(ips, ip);
        for (std::size_t k = 0; k < 2; ++k)
            valid[c + k] = (distance - ips[k] > 0x1p-1000) & std::isfinite(ips[k]);
        if (range) {
            double zs[2];
            _mm_storeu_pd(zs, z);
            for (std::size_t k = 0; k < 2; ++k)
                if (valid[c + k]) {
                    low = std::min(low, zs[k]);
                    high = std::max(high, zs[k]);
                }
        }
    }
#endif
    for (; c < columns; ++c)
        point(c);
}

void TVarnel::DrawMeshDepth(const TMeshView& mesh, TMeshStyle style)
{
    viewer_.UpdateAxes();  // a viewer that cannot be used is a fault, not a mesh to leave out
    UpdateScale();
    const std::size_t count = std::size_t(mesh.rows) * std::size_t(mesh.columns);
    pixels_.resize(count);
    refused_.resize(count);
    valid_.resize(count);
    depthZ_.resize(count);
    if (!FastReady())
        try {
            Project(mesh(0, 0));
        } catch (const EMathError&) {
        }
    const TMeshEye eye{double(viewer_.Ix()), double(viewer_.Iy()), double(viewer_.Iz()), double(viewer_.Distance())};
    const TMeshLook look{style, colourMap_, pen_, depthTest_, shading_};
    const TProjectedMesh projected{mesh.rows, mesh.columns, pixels_.data(), depthZ_.data(), valid_.data()};
    TMeshRows rows(*this, mesh);
    renderer_.Draw(Canvas(), Extent(), look, eye, projected, rows);
    KeepMeshForPicking(renderer_.MeshDepth());
}

}  // namespace varnel
