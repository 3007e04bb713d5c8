// Hiding meshes on a smoothed layer against the same meshes on a plain one: the faces are the
// plain picture's pixels but along the surface's outline (no seam between cells, nothing shown
// that the plain picture hides), the outline covers each pixel by its exact area, the lines are
// antialiased only where the plain picture shows them, and every pixel of a plain line has ink of
// its line.
#include "ExactArea.h"
#include "Pictures.h"
#include "SurfaceViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace varnel;

namespace {

using namespace surfaces;

QRgb At(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

// Whether a pixel of the plain lines (the white pen) lies within a pixel of (x, y).
bool LineNear(const QImage& plain, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, w = y + dy;
            if (u >= 0 && w >= 0 && u < plain.width() && w < plain.height() && At(plain, u, w) == 0xFFFFFFFFu)
                return true;
        }
    return false;
}

TEST(SmoothMeshTest, FacesAreThePlainPicturesAndLinesShowOnlyWhereItShowsThem)
{
    struct Style {
        const char* name;
        TMeshStyle style;
    };
    const Style styles[] = {{"hidden-line", TMeshStyle::HiddenLine},
                            {"hidden-dashed", TMeshStyle::HiddenDashed},
                            {"filled with wireframe", TMeshStyle::FilledWireframe}};
    for (const int n : {31, 301})
        for (const SceneView& view : Views)
            for (const Style& style : styles)
                for (const int pen : {1, 3}) {
                    const std::string what = std::to_string(n) + " x " + std::to_string(n) + ", " + view.name + ", "
                                             + style.name + ", pen " + std::to_string(pen);
                    SurfaceView s(n, view);
                    s.v.Pen().SetWidth(pen);
                    const QImage plain = s.OnLayer(style.style);
                    const bool filled = style.style == TMeshStyle::FilledWireframe;
                    // The faces alone, under the lines (nothing under lines that hide alone).
                    const QImage faces = filled ? s.OnLayer(TMeshStyle::Filled) : QImage();
                    s.v.SetAntialiasing(true);
                    const QImage smooth = s.OnLayer(style.style);
                    int lines = 0, inked = 0, away = 0, changed = 0, partly = 0;
                    for (int y = 0; y < plain.height(); ++y)
                        for (int x = 0; x < plain.width(); ++x) {
                            const QRgb p = At(plain, x, y), q = At(smooth, x, y);
                            partly += qAlpha(q) > 0 && qAlpha(q) < 255;
                            if (p == 0xFFFFFFFFu) {
                                ++lines;
                                // The pen's white over what lies below: whiter than the faces.
                                const QRgb f = filled ? At(faces, x, y) : 0;
                                inked += qAlpha(q) > qAlpha(f) || qGreen(q) > qGreen(f) || qRed(q) > qRed(f);
                            }
                            if (pen == 1 && !LineNear(plain, x, y)) {
                                ++away;
                                changed += q != p;
                            }
                        }
                    ASSERT_GT(lines, 500) << what;
                    EXPECT_GE(inked, 0.995 * lines) << what << ": " << inked << " of " << lines << " line pixels inked";
                    // Cells drawn apart would leave a seam along every edge; the outline of a
                    // surface that folds over itself changes a few.
                    if (filled)
                        EXPECT_LE(changed, away / 1000) << what << ": " << changed << " of " << away << " pixels away from the lines";
                    else
                        EXPECT_EQ(changed, 0) << what << ": " << changed << " of " << away << " pixels away from the lines";
                    if (!filled && n == 31) {  // a dense mesh's lines cover its whole surface
                        EXPECT_GT(partly, lines / 4) << what << ": the lines are not smoothed";
                    }
                }
}

// Flat meshes seen face-on, on the empty layer: each pixel's alpha is the exact area over it of
// the surface's outline through its points' pixels' centres, its cells leaving no seam between
// them, also where the surface folds back over itself (its outline there is the fold).
TEST(SmoothMeshTest, AFlatFilledMeshCoversEachPixelByTheExactAreaOfItsOutline)
{
    struct Row {
        const char* name;
        int rows, columns;
        std::function<TPoint3D(int r, int c)> point;
        std::vector<std::pair<int, int>> outline;  // the points around it, (row, column)
    };
    auto around = [](int rows, int columns) {
        std::vector<std::pair<int, int>> points;
        for (int c = 0; c < columns; ++c)
            points.emplace_back(0, c);
        for (int r = 1; r < rows; ++r)
            points.emplace_back(r, columns - 1);
        for (int c = columns - 2; c >= 0; --c)
            points.emplace_back(rows - 1, c);
        for (int r = rows - 2; r > 0; --r)
            points.emplace_back(r, 0);
        return points;
    };
    auto grid = [](double slantY, double slantZ) {
        return [=](int r, int c) { return Point3D(0, -60 + 19.3 * c + slantY * r, -55 + 17.1 * r + slantZ * c); };
    };
    // Across, then back half way over itself: the right-hand side is a fold.
    const double across[] = {-50, 0, 50, 10, -20};
    const Row rows[] = {
        {"upright", 6, 6, grid(0, 0), around(6, 6)},
        {"slanted", 6, 6, grid(5, 3), around(6, 6)},
        {"steeply slanted", 6, 6, grid(17, -9), around(6, 6)},
        {"folded", 4, 5, [&](int r, int c) { return Point3D(0, across[c], -45 + 31.3 * r); },
         {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}}},
    };
    for (const Row& row : rows) {
        PlacedView placed(200, 200);
        TVarnel& v = placed.view;
        v.Viewer().SetLongitude(0);
        v.Viewer().SetLatitude(0);
        v.SetAntialiasing(true);
        std::vector<TPoint3D> points;
        for (int r = 0; r < row.rows; ++r)
            for (int c = 0; c < row.columns; ++c)
                points.push_back(row.point(r, c));
        v.Clear();
        v.Mesh3D(TMeshView::Packed(points.data(), row.rows, row.columns), TMeshStyle::Filled);
        v.Canvas().Settle();
        const QImage layer = v.Layer().copy();
        std::vector<exact::Pt> outline;
        for (const auto& [r, c] : row.outline) {
            const TPoint p = v.Project(points[std::size_t(r * row.columns + c)]);
            outline.push_back({p.X + 0.5, p.Y + 0.5});
        }
        int worst = 0, partly = 0, whole = 0;
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x) {
                const int alpha = qAlpha(At(layer, x, y));
                const int expected = int(std::lround(255 * exact::AreaOverPixel(outline, x, y)));
                worst = std::max(worst, std::abs(alpha - expected));
                partly += alpha > 0 && alpha < 255;
                whole += alpha == 255;
            }
        EXPECT_LE(worst, 1) << row.name;
        EXPECT_GT(partly, 200) << row.name;
        EXPECT_GT(whole, 5000) << row.name;
    }
}

// With depth testing, a square drawn in front first: where the plain picture shows the square
// with nothing of the mesh two pixels around, so does the smoothed one.
TEST(SmoothMeshTest, WhatIsInFrontHidesTheSmoothedMeshAsThePlainOne)
{
    const TMeshStyle styles[] = {TMeshStyle::Filled, TMeshStyle::FilledWireframe, TMeshStyle::HiddenLine};
    for (const SceneView& view : Views)
        for (const TMeshStyle style : styles) {
            const std::string what = view.name + ", style " + std::to_string(int(style));
            SurfaceView s(61, view);
            auto draw = [&](bool smooth) {
                s.v.SetAntialiasing(smooth);
                s.v.SetDepthTest(true);
                s.v.Clear();
                s.v.Pen().SetStyle(psClear);
                s.v.Brush().SetStyle(bsSolid);
                s.v.Brush().SetColor(clRed);
                const std::array<TPoint3D, 4> square{Point3D(-1, -1, 3), Point3D(1, -1, 3), Point3D(1, 1, 3),
                                                     Point3D(-1, 1, 3)};
                s.v.Polygon3D(square);
                s.v.Pen().SetStyle(psSolid);
                s.v.Mesh3D(s.mesh, style);
                s.v.Canvas().Settle();
                return s.v.Layer().copy();
            };
            const QImage plain = draw(false), smooth = draw(true);
            int hidden = 0, shown = 0;
            for (int y = 2; y < plain.height() - 2; ++y)
                for (int x = 2; x < plain.width() - 2; ++x) {
                    bool squareAround = true;
                    for (int j = -2; j <= 2; ++j)
                        for (int i = -2; i <= 2; ++i)
                            squareAround &= At(plain, x + i, y + j) == 0xFFFF0000u;
                    if (squareAround) {
                        ++hidden;
                        shown += At(smooth, x, y) != 0xFFFF0000u;
                    }
                }
            ASSERT_GT(hidden, 100) << what;
            EXPECT_EQ(shown, 0) << what << ": the mesh shows through the square";
        }
}

}  // namespace
