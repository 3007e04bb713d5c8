// Antialiased lines and fills on the layer: each pixel's coverage against the exact area of the
// shape over it, worked out here by clipping the shape to the pixel's square.
#include "ExactArea.h"
#include "Support.h"

#include "Canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace varnel;

namespace {

using namespace exact;

// The stroke of a line between two pixels' centres: the rectangle of the pen's width, flat ends.
std::vector<Pt> Stroke(TPoint from, TPoint to, int width)
{
    const double x1 = from.X + 0.5, y1 = from.Y + 0.5, x2 = to.X + 0.5, y2 = to.Y + 0.5;
    const double length = std::hypot(x2 - x1, y2 - y1);
    if (length == 0)
        return {};
    const double nx = -(y2 - y1) / length * width / 2, ny = (x2 - x1) / length * width / 2;
    return {{x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}};
}

constexpr int Width = 48, Height = 40;

// The layer's red channel at each pixel after draw, white on the empty (transparent) layer, which
// is the coverage in 255ths.
template <class Draw>
std::vector<int> Coverage(Draw draw)
{
    PlacedView placed(Width, Height);
    placed.view.SetAntialiasing(true);
    TCanvas& canvas = placed.view.Canvas();
    canvas.MoveTo(0, 0);
    draw(canvas);
    canvas.Settle();
    const QImage& layer = placed.view.Layer();
    std::vector<int> red;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(y))[x];
            EXPECT_EQ(pixel >> 24, pixel >> 16 & 0xFF) << "not white over transparent at " << x << ", " << y;
            red.push_back(int(pixel >> 16 & 0xFF));
        }
    return red;
}

// Every pixel within 4/255 of shape's exact area over it.
void ExpectCoverage(const std::vector<int>& red, const std::vector<Pt>& shape, const std::string& name)
{
    int faults = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const double exact = shape.empty() ? 0 : 255 * AreaOverPixel(shape, x, y);
            const int got = red[std::size_t(y * Width + x)];
            if (std::fabs(got - exact) > 4 && faults++ < 5)
                ADD_FAILURE() << name << ": pixel " << x << ", " << y << " has " << got << ", the exact area "
                              << exact;
        }
}

TEST(SmoothLineTest, EachPixelCoversTheExactAreaOfTheStroke)
{
    struct Direction {
        int dx, dy;
    };
    // Every octant, axis-parallel, diagonal, shallow and steep.
    const Direction directions[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {7, 1}, {-7, -2},
                                    {2, 5}, {-1, -6}, {5, -3}, {3, 4}};
    const int widths[] = {1, 2, 3, 5, 8};
    const int lengths[] = {0, 1, 2, 6, 15};
    const TPoint start{22, 19};
    for (const Direction d : directions)
        for (const int width : widths)
            for (const int length : lengths) {
                const TPoint to{start.X + d.dx * length, start.Y + d.dy * length};
                const std::vector<int> red = Coverage([&](TCanvas& canvas) {
                    canvas.Pen().SetColor(clWhite);
                    canvas.Pen().SetWidth(width);
                    canvas.MoveTo(start.X, start.Y);
                    canvas.LineTo(to.X, to.Y);
                });
                ExpectCoverage(red, Stroke(start, to, width),
                               "direction " + std::to_string(d.dx) + "," + std::to_string(d.dy) + " width "
                                   + std::to_string(width) + " length " + std::to_string(length));
            }
}

TEST(SmoothLineTest, LinesCutAtTheLayersEdgesCoverWhatTheirVisiblePartCovers)
{
    struct Row {
        TPoint from, to;
        int width;
    };
    const Row rows[] = {
        {{-30, 5}, {70, 33}, 1},        // through, both ends off
        {{-5, 20}, {20, 21}, 3},        // one end off the left
        {{10, -12}, {30, 60}, 2},       // off the top and the bottom
        {{47, 0}, {47, 39}, 4},         // along the right edge, half of it off
        {{0, 39}, {47, 39}, 5},         // along the bottom edge
        {{-2000000000, -1999999990}, {2000000000, 2000000030}, 1},  // far beyond, crossing
        {{-1000000, 20}, {1000000, 21}, 7},
        {{60, -20}, {100, 90}, 3},      // wholly off
        {{-9, -9}, {-3, 60}, 8},        // off, its width reaching in
    };
    for (const Row& row : rows) {
        const std::vector<int> red = Coverage([&](TCanvas& canvas) {
            canvas.Pen().SetColor(clWhite);
            canvas.Pen().SetWidth(row.width);
            canvas.MoveTo(row.from.X, row.from.Y);
            canvas.LineTo(row.to.X, row.to.Y);
        });
        ExpectCoverage(red, Stroke(row.from, row.to, row.width),
                       "from " + std::to_string(row.from.X) + "," + std::to_string(row.from.Y) + " to "
                           + std::to_string(row.to.X) + "," + std::to_string(row.to.Y));
    }
}

TEST(SmoothLineTest, EachPixelOfAFillCoversTheExactAreaOfThePolygon)
{
    struct Row {
        const char* name;
        std::vector<TPoint> points;
    };
    const Row rows[] = {
        {"triangle", {{3, 4}, {40, 11}, {17, 35}}},
        {"clockwise quadrilateral", {{5, 5}, {5, 30}, {33, 36}, {41, 2}}},
        {"concave arrow", {{4, 20}, {30, 4}, {22, 20}, {30, 36}}},
        {"thin sliver", {{0, 0}, {47, 3}, {47, 4}}},
        {"beyond every edge", {{-20, -10}, {90, 18}, {30, 80}}},
        {"far beyond", {{-1000000000, 10}, {1000000000, 12}, {0, 1000000000}}},
        {"a line's worth", {{2, 2}, {30, 30}}},
    };
    for (const Row& row : rows) {
        const std::vector<int> red = Coverage([&](TCanvas& canvas) {
            canvas.Pen().SetStyle(psClear);
            canvas.Brush().SetColor(clWhite);
            canvas.Brush().SetStyle(bsSolid);
            canvas.Polygon(row.points);
        });
        std::vector<Pt> shape;
        for (const TPoint p : row.points)
            shape.push_back({p.X + 0.5, p.Y + 0.5});
        ExpectCoverage(red, shape, row.name);
    }
}

}  // namespace

namespace {

// A square face and a line across it, at depths of their own, in either order, with depth testing.
QImage FaceAndLine(bool smooth, bool lineFirst, int lineX, int faceX)
{
    PlacedView placed(120, 120);
    TVarnel& v = placed.view;
    v.Viewer().SetLongitude(0);
    v.Viewer().SetLatitude(0);
    v.SetAntialiasing(smooth);
    v.SetDepthTest(true);
    v.Clear();
    auto line = [&] {
        v.Pen().SetStyle(psSolid);
        v.Pen().SetColor(0x00FF00);
        v.MoveTo3D(Point3D(lineX, -90, 7));
        v.LineTo3D(Point3D(lineX, 90, -7));
    };
    auto face = [&] {
        v.Pen().SetStyle(psClear);
        v.Brush().SetStyle(bsSolid);
        v.Brush().SetColor(0xFF0000);
        const std::array<TPoint3D, 4> square{Point3D(faceX, -45, -45), Point3D(faceX, 45, -45), Point3D(faceX, 45, 45),
                                             Point3D(faceX, -45, 45)};
        v.Polygon3D(square);
    };
    lineFirst ? (line(), face()) : (face(), line());
    v.Canvas().Settle();
    return v.Layer().copy();
}

std::uint32_t At(const QImage& image, int x, int y) { return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x]; }

}  // namespace

// Depth testing on a smoothed layer hides what it hides on a plain one: where the plain picture
// shows the face and nothing of the line two pixels around, the smoothed one shows no trace of the
// line either; where the plain one shows the line, the smoothed one does too.
TEST(SmoothLineTest, DepthTestedSmoothLinesAreHiddenWherePlainOnesAre)
{
    for (const bool lineFirst : {false, true})
        for (const int lineX : {-40, 40}) {
            const std::string name = std::string(lineFirst ? "line first" : "face first") + ", line at " + std::to_string(lineX);
            const QImage plain = FaceAndLine(false, lineFirst, lineX, -lineX), smooth = FaceAndLine(true, lineFirst, lineX, -lineX);
            int hidden = 0, shown = 0;
            for (int y = 2; y < plain.height() - 2; ++y)
                for (int x = 2; x < plain.width() - 2; ++x) {
                    bool faceAround = true;
                    for (int j = -2; j <= 2; ++j)
                        for (int i = -2; i <= 2; ++i)
                            faceAround &= At(plain, x + i, y + j) == 0xFFFF0000u;
                    if (faceAround) {
                        ++hidden;
                        EXPECT_EQ(At(smooth, x, y), 0xFFFF0000u) << name << ": the line shows at " << x << ", " << y;
                    }
                    if (At(plain, x, y) == 0xFF00FF00u) {
                        ++shown;
                        EXPECT_GT(At(smooth, x, y) >> 8 & 0xFF, 0u) << name << ": no line at " << x << ", " << y;
                    }
                }
            ASSERT_GT(hidden, 100) << name;
            ASSERT_GT(shown, 50) << name;
        }
}
