// Axes: where the box, its ticks, labels and titles land, seen from every side.
#include "ExtendedSupport.h"
#include "Axes.h"
#include "ColourBar.h"
#include "Exceptions.h"
#include "Scenes.h"
#include "Support.h"

#include "PictureFile.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace varnel;

namespace {

using varnel::TAxes;
using varnel::TAxisLabel;
using varnel::TBox;

// The demo's surface, side x side points over -3..3.
std::vector<TPoint3D> Surface(int side = 31)
{
    std::vector<TPoint3D> points;
    const int half = side / 2;
    for (int i = -half; i <= half; ++i)
        for (int j = -half; j <= half; ++j) {
            const Extended x = 3.0_x * i / half, y = 3.0_x * j / half;
            points.push_back(Point3D(x, y, 0.4_x * SurfaceHeight(x, y)));
        }
    return points;
}

// Saves the layer over white into $VARNEL_PICTURES/name when that folder is given.
void SavePicture(const QImage& layer, const std::string& name)
{
    const char* folder = std::getenv("VARNEL_PICTURES");
    if (!folder)
        return;
    QImage picture(layer.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, layer);
    painter.end();
    picture.save(QString(folder) + "/" + QString::fromStdString(name));
}

bool Intersect(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

struct Vec {
    double x, y;
};

// Whether a convex polygon (its points in either order around) and a rectangle share more
// than a sliver of tolerance pixels: no separating axis among the polygon's edge normals and
// the rectangle's.
bool Overlaps(const std::vector<Vec>& hull, const TRect& r, double tolerance)
{
    const std::array<Vec, 4> box{Vec{double(r.Left), double(r.Top)}, Vec{double(r.Right), double(r.Top)},
                                 Vec{double(r.Right), double(r.Bottom)}, Vec{double(r.Left), double(r.Bottom)}};
    std::vector<Vec> axes{{1, 0}, {0, 1}};
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Vec a = hull[i], b = hull[(i + 1) % hull.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length > 0)
            axes.push_back({-(b.y - a.y) / length, (b.x - a.x) / length});
    }
    for (const Vec n : axes) {
        double hullLow = INFINITY, hullHigh = -INFINITY, boxLow = INFINITY, boxHigh = -INFINITY;
        for (const Vec p : hull)
            hullLow = std::min(hullLow, p.x * n.x + p.y * n.y), hullHigh = std::max(hullHigh, p.x * n.x + p.y * n.y);
        for (const Vec p : box)
            boxLow = std::min(boxLow, p.x * n.x + p.y * n.y), boxHigh = std::max(boxHigh, p.x * n.x + p.y * n.y);
        if (hullHigh <= boxLow + tolerance || boxHigh <= hullLow + tolerance)
            return false;
    }
    return true;
}

// The convex hull of the box's projected corners (the centres of their pixels).
std::vector<Vec> ProjectedHull(TVarnel& v, const TBox& b)
{
    std::vector<Vec> points;
    for (int corner = 0; corner < 8; ++corner) {
        const TPoint p = v.Project(Point3D(corner & 1 ? b.maxX : b.minX, corner & 2 ? b.maxY : b.minY,
                                           corner & 4 ? b.maxZ : b.minZ));
        points.push_back({p.X + 0.5, p.Y + 0.5});
    }
    std::sort(points.begin(), points.end(), [](Vec a, Vec c) { return a.x != c.x ? a.x < c.x : a.y < c.y; });
    auto cross = [](Vec o, Vec a, Vec c) { return (a.x - o.x) * (c.y - o.y) - (a.y - o.y) * (c.x - o.x); };
    std::vector<Vec> hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

struct View {
    Extended longitude, latitude;
    bool perspective;
};

// A 640 x 480 control whose window shows the surface's box whole.
void Place(TVarnel& v, const View& view)
{
    v.Viewer().SetLongitude(view.longitude);
    v.Viewer().SetLatitude(view.latitude);
    if (view.perspective) {
        v.Viewer().SetDistance(25);
        v.Viewer().SetZoom(Math::ArcTan(1 / 25.0_x));
    }
    v.SetWindow(-8, 8, -6, 6);
}

// At 72 longitudes x 7 latitudes, in parallel and in perspective: no two labels overlap, every
// label lies outside the box, each axis seen not end on has at least two labels and its title.
TEST(AxesTest, LabelsNeverOverlapOneAnotherNorTheBox)
{
    PlacedView placed(640, 480);
    TVarnel& v = placed.view;
    const std::vector<TPoint3D> points = Surface();
    TAxes axes;
    axes.SetBounds(TMeshView::Packed(points.data(), 31, 31));
    axes.SetTitle(2, "height");
    for (const bool perspective : {false, true})
        for (int latitude = -90; latitude <= 90; latitude += 30)
            for (int longitude = 0; longitude < 360; longitude += 5) {
                SCOPED_TRACE((perspective ? "perspective, longitude " : "longitude ") + std::to_string(longitude)
                             + ", latitude " + std::to_string(latitude));
                Place(v, {Extended(longitude), Extended(latitude), perspective});
                const std::vector<TAxisLabel> labels = axes.Layout(v);
                const std::vector<Vec> hull = ProjectedHull(v, axes.Bounds());
                std::array<int, 3> numbers{}, titles{};
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    (labels[i].title ? titles : numbers)[std::size_t(labels[i].axis)]++;
                    // A label starts beyond a tick's pixel, rounded: allow a pixel.
                    EXPECT_FALSE(Overlaps(hull, labels[i].rect, 1)) << labels[i].text << " on axis " << labels[i].axis;
                    for (std::size_t j = i + 1; j < labels.size(); ++j)
                        EXPECT_FALSE(Intersect(labels[i].rect, labels[j].rect)) << labels[i].text << " and " << labels[j].text;
                }
                const std::array<varnel::TTicks, 3> ticks = axes.AxisTicks(v);
                const bool oblique = std::abs(latitude) == 30 || std::abs(latitude) == 60;
                for (std::size_t a = 0; a < 3; ++a) {
                    SCOPED_TRACE("axis " + std::to_string(a));
                    EXPECT_NE(numbers[a], 1);
                    if (ticks[a].values.empty()) {
                        EXPECT_EQ(numbers[a] + titles[a], 0);
                    } else {
                        EXPECT_EQ(titles[a], 1);
                    }
                    // Seen from above or below at a slant, every axis shows and is numbered.
                    if (oblique) {
                        EXPECT_GE(numbers[a], 2);
                    }
                }
                // Seen from the side, the vertical axis shows; from above or below, X and Y.
                if (std::abs(latitude) != 90) {
                    EXPECT_FALSE(ticks[2].values.empty());
                }
                if (std::abs(latitude) >= 30) {
                    EXPECT_FALSE(ticks[0].values.empty() || ticks[1].values.empty());
                }
            }
}

// Every label is drawn as the layout says, upright: escapement 0, so its baseline runs left to
// right on screen from every side, in the axes' font.
TEST(AxesTest, LabelsAreDrawnUprightWhereTheLayoutSays)
{
    PlacedView placed(640, 480);
    TVarnel& v = placed.view;
    const std::vector<TPoint3D> points = Surface();
    TAxes axes;
    axes.SetBounds(TMeshView::Packed(points.data(), 31, 31));
    axes.Font().SetHeight(-13);
    axes.Font().SetColor(clBlue);
    axes.Font().SetEscapement(900);  // the axes draw level whatever their font says
    v.Font().SetEscapement(450);
    for (int latitude = -90; latitude <= 90; latitude += 30)
        for (int longitude = 0; longitude < 360; longitude += 5) {
            SCOPED_TRACE("longitude " + std::to_string(longitude) + ", latitude " + std::to_string(latitude));
            Place(v, {Extended(longitude), Extended(latitude), false});
            v.Clear();
            const std::vector<TAxisLabel> labels = axes.Layout(v);
            CanvasRecording recording(v.Canvas());
            axes.Draw(v);
            std::vector<CanvasRecording::Call> texts;
            for (const CanvasRecording::Call& call : recording.Calls())
                if (call.kind == CanvasRecording::Text)
                    texts.push_back(call);
            ASSERT_EQ(texts.size(), labels.size());
            for (std::size_t i = 0; i < texts.size(); ++i) {
                EXPECT_EQ(texts[i].text, labels[i].text);
                EXPECT_EQ(texts[i].points[0], (TPoint{labels[i].rect.Left, labels[i].rect.Top}));
                EXPECT_EQ(texts[i].font.Escapement(), 0);
                EXPECT_EQ(texts[i].font.Height(), -13);
                EXPECT_EQ(texts[i].font.Color(), clBlue);
                EXPECT_EQ(texts[i].brush.Style(), bsClear);  // no box behind the text
            }
            // The control's own font and the canvas's brush are as they were.
            EXPECT_EQ(v.Font().Escapement(), 450);
            EXPECT_EQ(v.Canvas().Brush().Style(), bsClear);
        }
}

// The nine edges of the back panes are the pixels of those edges drawn with LineTo3D; the three
// around the nearest corner are not drawn, unless the box is closed.
TEST(AxesTest, BackPaneEdgesLandOnTheirPixels)
{
    struct Edge {
        TPoint3D from, to;
        bool back;
    };
    // Seen from longitude 30, latitude 30 the eye is on the +X, +Y, +Z side: the back panes are
    // X = -1, Y = -1, Z = -1, and the front corner is (1, 1, 1).
    std::vector<Edge> edges;
    for (int a = 0; a < 3; ++a)
        for (int vb : {-1, 1})
            for (int vc : {-1, 1}) {
                Extended p[3], q[3];
                p[(a + 1) % 3] = q[(a + 1) % 3] = vb;
                p[(a + 2) % 3] = q[(a + 2) % 3] = vc;
                p[a] = -1;
                q[a] = 1;
                edges.push_back({Point3D(p[0], p[1], p[2]), Point3D(q[0], q[1], q[2]), vb == -1 || vc == -1});
            }
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed box" : "open box");
        auto make = [] {
            auto placed = std::make_unique<PlacedView>(300, 300);
            placed->view.Viewer().SetLongitude(30);
            placed->view.Viewer().SetLatitude(30);
            placed->view.SetWindow(-3, 3, -3, 3);
            placed->view.Clear();
            return placed;
        };
        auto drawn = make(), back = make(), front = make();
        TAxes axes;
        axes.SetBounds(TBox{-1, 1, -1, 1, -1, 1});
        axes.SetClosedBox(closed);
        axes.Pen().SetColor(clRed);
        axes.Draw(drawn->view);
        for (PlacedView* reference : {back.get(), front.get()}) {
            reference->view.Pen().SetColor(clRed);
            for (const Edge& e : edges)
                if (e.back == (reference == back.get())) {
                    reference->view.MoveTo3D(e.from);
                    reference->view.LineTo3D(e.to);
                }
        }
        for (PlacedView* p : {drawn.get(), back.get(), front.get()})
            p->view.Canvas().Settle();
        const QImage &a = drawn->view.Layer(), &b = back->view.Layer(), &f = front->view.Layer();
        int frontPixels = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x) {
                if (qAlpha(b.pixel(x, y)) != 0) {
                    ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << "back edge pixel " << x << ", " << y;
                }
                // A front edge's own pixels: away from the back edges' (which they cross).
                bool nearBack = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        nearBack = nearBack || qAlpha(b.pixel(std::clamp(x + dx, 0, 299), std::clamp(y + dy, 0, 299))) != 0;
                if (qAlpha(f.pixel(x, y)) != 0 && !nearBack) {
                    ++frontPixels;
                    ASSERT_EQ(qAlpha(a.pixel(x, y)) != 0, closed) << "front edge pixel " << x << ", " << y;
                }
            }
        EXPECT_GT(frontPixels, 100);
    }
}

// With depth testing on, the axes' lines behind a face stay hidden: a red square across the
// box's middle keeps every one of its pixels while the back panes, their grid and the ticks are
// drawn after it. Without depth testing the same lines cross it.
TEST(AxesTest, LinesAreDepthTestedBehindWhatWasDrawn)
{
    for (const bool depth : {true, false}) {
        SCOPED_TRACE(depth ? "depth test" : "no depth test");
        PlacedView placed(300, 300);
        TVarnel& v = placed.view;
        v.Viewer().SetLongitude(30);
        v.Viewer().SetLatitude(40);
        v.SetWindow(-3, 3, -3, 3);
        v.SetDepthTest(depth);
        v.Clear();
        v.Pen().SetColor(clRed);
        v.Brush().SetColor(clRed);
        const std::array<TPoint3D, 4> square{Point3D(-1, -1, 0), Point3D(1, -1, 0), Point3D(1, 1, 0), Point3D(-1, 1, 0)};
        v.Polygon3D(square);
        v.Canvas().Settle();
        const QImage before = v.Layer().copy();
        TAxes axes;
        axes.SetBounds(TBox{-1, 1, -1, 1, -1, 1});
        axes.SetGrid(true);
        axes.Draw(v);
        v.Canvas().Settle();
        const QImage& after = v.Layer();
        auto red = [&](int x, int y) { return (before.pixel(x, y) & 0xFFFFFF) == 0xFF0000 && qAlpha(before.pixel(x, y)) == 255; };
        int inside = 0, crossed = 0;
        for (int y = 2; y < 298; ++y)
            for (int x = 2; x < 298; ++x) {
                bool deep = true;  // two pixels in from the square's edge, where edges may tie
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        deep = deep && red(x + dx, y + dy);
                if (!deep)
                    continue;
                ++inside;
                crossed += after.pixel(x, y) != before.pixel(x, y);
            }
        EXPECT_GT(inside, 5000);
        if (depth) {
            EXPECT_EQ(crossed, 0);
        } else {
            EXPECT_GT(crossed, 100);
        }
    }
}

// More pixels along an edge, more ticks: the count follows the control's size.
TEST(AxesTest, TickCountFollowsTheViewsSize)
{
    struct Size {
        int width, height;
        std::vector<std::string> x;
    };
    for (const Size& s : {Size{400, 300, {"0", "5", "10"}}, Size{1600, 1200, {"0", "2", "4", "6", "8", "10"}}}) {
        PlacedView placed(s.width, s.height);
        TVarnel& v = placed.view;
        v.Viewer().SetLongitude(30);
        v.Viewer().SetLatitude(30);
        v.SetWindow(-8, 8, -6, 6);
        TAxes axes;
        axes.SetBounds(TBox{0, 10, -3, 3, -3, 3});
        EXPECT_EQ(axes.AxisTicks(v)[0].labels, s.x) << s.width;
        std::vector<std::string> drawn;
        for (const TAxisLabel& label : axes.Layout(v))
            if (label.axis == 0 && !label.title)
                drawn.push_back(label.text);
        EXPECT_EQ(drawn, s.x) << s.width;
    }
}

// Data drawn moved by -offset keeps its own numbers: x 0..10 drawn over -5..5 reads 0, 5, 10, each
// label where a box over -5..5 without the offset puts -5, 0 and 5 (within the few pixels the
// texts' widths move them); likewise y shifted by 100.
TEST(AxesTest, ALabelOffsetNumbersTheDataInItsOwnCoordinates)
{
    PlacedView placed(400, 300);
    TVarnel& v = placed.view;
    v.Viewer().SetLongitude(30);
    v.Viewer().SetLatitude(30);
    v.SetWindow(-8, 8, -6, 6);
    TAxes plain, moved;
    plain.SetBounds(TBox{-5, 5, -3, 3, -3, 3});
    moved.SetBounds(TBox{-5, 5, -3, 3, -3, 3});
    moved.SetLabelOffset(Point3D(5, 100, -0.5_x));
    const std::array<double, 2> offset{5, 100};
    const std::vector<TAxisLabel> before = plain.Layout(v), after = moved.Layout(v);
    std::vector<std::string> xs;
    for (const TAxisLabel& label : after)
        if (label.axis == 0 && !label.title)
            xs.push_back(label.text);
    EXPECT_EQ(xs, (std::vector<std::string>{"0", "5", "10"}));
    for (int axis : {0, 1}) {
        SCOPED_TRACE(axis);
        int matched = 0;
        for (const TAxisLabel& label : after) {
            if (label.axis != axis || label.title)
                continue;
            const double world = std::stod(label.text) - offset[std::size_t(axis)];
            const auto same = std::find_if(before.begin(), before.end(), [&](const TAxisLabel& b) {
                return b.axis == axis && !b.title && std::stod(b.text) == world;
            });
            ASSERT_NE(same, before.end()) << label.text;
            EXPECT_NEAR((label.rect.Left + label.rect.Right) / 2.0, (same->rect.Left + same->rect.Right) / 2.0, 4) << label.text;
            EXPECT_NEAR((label.rect.Top + label.rect.Bottom) / 2.0, (same->rect.Top + same->rect.Bottom) / 2.0, 4) << label.text;
            ++matched;
        }
        EXPECT_GE(matched, 2);
    }
    EXPECT_THROW(moved.SetLabelOffset(Point3D(0, Extended(std::numeric_limits<double>::infinity()), 0)), std::invalid_argument);
}

TEST(AxesTest, BoundsFromAMeshSkipItsNonFinitePoints)
{
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN(), inf = std::numeric_limits<Extended>::infinity();
    const std::vector<TPoint3D> points{Point3D(1, 2, 3), Point3D(nan, 50, 50), Point3D(-4, 0, inf),
                                       Point3D(2, -1, 7), Point3D(0, 9, -2), Point3D(-inf, 0, 0)};
    TAxes axes;
    axes.SetBounds(TMeshView::Packed(points.data(), 2, 3));
    const TBox b = axes.Bounds();
    EXPECT_EQ((std::array<Extended, 6>{b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ}),
              (std::array<Extended, 6>{0, 2, -1, 9, -2, 7}));
    // A strided view sees only its own points: (1, 2, 3) and (2, -1, 7).
    TAxes column;
    column.SetBounds(TMeshView{points.data(), 2, 1, 3});
    EXPECT_EQ(column.Bounds().maxX, 2);
    EXPECT_EQ(column.Bounds().minY, -1);
}

// A flat mesh still gets a box: its single height stands for a range around it.
TEST(AxesTest, AFlatAxisIsWidenedAroundItsValue)
{
    PlacedView placed(800, 800);
    TVarnel& v = placed.view;
    v.Viewer().SetLongitude(30);
    v.Viewer().SetLatitude(30);
    v.SetWindow(-4, 4, -4, 4);
    std::vector<TPoint3D> points = Surface(5);
    for (TPoint3D& p : points)
        p.Z = 2;
    TAxes axes;
    axes.SetBounds(TMeshView::Packed(points.data(), 5, 5));
    const std::array<varnel::TTicks, 3> ticks = axes.AxisTicks(v);
    EXPECT_EQ(ticks[2].lo, 1.8);
    EXPECT_EQ(ticks[2].hi, 2.2);
    EXPECT_GE(ticks[2].values.size(), 2u);
    // The box's top edge lies at the widened top: 2.2.
    v.Clear();
    axes.Pen().SetColor(clRed);
    axes.Draw(v);
    v.Canvas().Settle();
    const TPoint top = v.Project(Point3D(-3, 0, 2.2_x));  // the middle of the back pane X = -3's top
    bool inked = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            inked = inked || (v.Layer().pixel(top.X + dx, top.Y + dy) & 0xFFFFFF) == 0xFF0000;
    EXPECT_TRUE(inked);
}

TEST(AxesTest, RefusesBoundsItCannotDraw)
{
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    struct Refusal {
        TBox box;
        const char* message;
    };
    for (const Refusal& r : {Refusal{{nan, 1, 0, 1, 0, 1}, "Axes bounds must be finite and within a double's range: X is [nan, 1]"},
                             Refusal{{0, 1, 0, 1e400_x, 0, 1}, "Axes bounds must be finite and within a double's range: Y is [0, 1e+400]"},
                             Refusal{{0, 1, 0, 1, 3, 2}, "Axes bounds must have min <= max: Z is [3, 2]"}}) {
        TAxes axes;
        try {
            axes.SetBounds(r.box);
            ADD_FAILURE() << "no error for " << r.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), r.message);
        }
        EXPECT_FALSE(axes.HasBounds());
    }
    const std::vector<TPoint3D> holes(4, Point3D(nan, 0, 0));
    TAxes axes;
    try {
        axes.SetBounds(TMeshView::Packed(holes.data(), 2, 2));
        ADD_FAILURE() << "no error for a mesh without a finite point";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Axes bounds from a mesh need a finite point; this mesh has none");
    }
    PlacedView placed;
    try {
        axes.Draw(placed.view);
        ADD_FAILURE() << "no error for axes without bounds";
    } catch (const EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Axes have no bounds to draw: give them with SetBounds");
    }
}

// The surface, filled and depth tested, in its axes with a grid and a colour bar beside it: the
// picture to look at ($VARNEL_PICTURES/axes.png), and every label inside the control.
// A TAxes drawn frame after frame keeps what it worked out only while that holds: after each
// change between two frames (of its own settings or of the view), its picture is that of a fresh
// TAxes set up alike.
TEST(AxesTest, AChangeBetweenFramesDrawsAsAFreshAxes)
{
    const std::vector<TPoint3D> points = Surface();
    auto setUp = [&](TAxes& axes) {
        axes.SetBounds(TMeshView::Packed(points.data(), 31, 31));
        axes.SetGrid(true);
    };
    struct Case {
        const char* what;
        std::function<void(TAxes&, TVarnel&)> change;
    };
    const std::vector<Case> cases{
        {"bounds", [](TAxes& a, TVarnel&) { a.SetBounds(TBox{-30, 30, -3, 3, -0.5_x, 0.25_x}); }},
        {"label offset", [](TAxes& a, TVarnel&) { a.SetLabelOffset(Point3D(100, -7, 0.5_x)); }},
        {"tick spacing", [](TAxes& a, TVarnel&) { a.SetTickSpacing(20); }},
        {"font", [](TAxes& a, TVarnel&) { a.Font().SetHeight(-19); }},
        {"title", [](TAxes& a, TVarnel&) { a.SetTitle(0, "a longer title"); }},
        {"view", [](TAxes&, TVarnel& v) { Place(v, {200, -40, true}); }},
        {"window", [](TAxes&, TVarnel& v) { v.SetWindow(-4, 4, -3, 3); }},
    };
    auto frame = [](TVarnel& v, const TAxes& axes) {
        v.Clear();
        axes.Draw(v);
        v.Canvas().Settle();
        return v.Layer().copy();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacedView reused(640, 480), fresh(640, 480);
        Place(reused.view, {30, 25, false});
        Place(fresh.view, {30, 25, false});
        TAxes kept;
        setUp(kept);
        const QImage before = frame(reused.view, kept);
        c.change(kept, reused.view);
        TAxes made;
        setUp(made);
        c.change(made, fresh.view);
        const QImage after = frame(reused.view, kept);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, frame(fresh.view, made));
        EXPECT_EQ(kept.Layout(reused.view).size(), made.Layout(fresh.view).size());
    }
}

TEST(AxesTest, SurfaceInItsAxesWithAColourBar)
{
    PlacedView placed(800, 600);
    TVarnel& v = placed.view;
    v.Viewer().SetLongitude(30);
    v.Viewer().SetLatitude(25);
    v.SetWindow(-8, 8, -6, 6);
    const std::vector<TPoint3D> points = Surface();
    const TMeshView mesh = TMeshView::Packed(points.data(), 31, 31);
    TAxes axes;
    axes.SetBounds(mesh);
    axes.SetGrid(true);
    v.Clear();
    v.SetDepthTest(true);
    axes.Draw(v);
    v.Mesh3D(mesh, TMeshStyle::FilledWireframe);
    const TRect strip{720, 150, 740, 450};
    varnel::DrawColourBar(v, v.ColourMap(), double(axes.Bounds().minZ), double(axes.Bounds().maxZ), strip, "z");
    v.Canvas().Settle();
    SavePicture(v.Layer(), "axes.png");
    for (const TAxisLabel& label : axes.Layout(v)) {
        EXPECT_TRUE(label.rect.Left >= 0 && label.rect.Top >= 0 && label.rect.Right <= 800 && label.rect.Bottom <= 600)
            << label.text;
        EXPECT_FALSE(Intersect(label.rect, TRect{strip.Left - 1, strip.Top - 1, 800, strip.Bottom + 1})) << label.text;
    }
}

// The box's edges behind a filled surface are hidden alike on every target: the pixels of its
// edges that the surface covers on the plain layer (two pixels in from the surface's outline)
// show none of the edges' red on the smoothed layer nor in SVG and PDF rendered back, with the
// axes drawn before the mesh (the painter's order) or, depth tested, after it. The edges the
// surface leaves free stay red on every target.
TEST(AxesTest, EdgesBehindTheSurfaceAreHiddenOnEveryTarget)
{
    constexpr int width = 320, height = 260;
    PlacedView placed(width, height);
    TVarnel& v = placed.view;
    v.Viewer().SetLongitude(30);
    v.Viewer().SetLatitude(20);
    v.SetWindow(-6, 6, -5, 5);
    const std::vector<TPoint3D> points = Surface();
    const TMeshView mesh = TMeshView::Packed(points.data(), 31, 31);
    TAxes axes;
    axes.SetBounds(mesh);
    axes.SetGrid(true);
    axes.Pen().SetColor(clRed);
    axes.GridPen().SetColor(clRed);
    axes.SetTitle(0, ""), axes.SetTitle(1, ""), axes.SetTitle(2, "");
    axes.Font().SetColor(clBlue);
    enum Part { AxesAlone, MeshAlone, AxesFirst, MeshFirst };
    auto scene = [&](Part part) {
        return [&, part] {
            v.Clear();
            v.SetDepthTest(part == MeshFirst);
            if (part == AxesAlone || part == AxesFirst)
                axes.Draw(v);
            if (part != AxesAlone)
                v.Mesh3D(mesh, TMeshStyle::Filled);
            if (part == MeshFirst)
                axes.Draw(v);
        };
    };
    auto onLayer = [&](Part part, bool smooth) {
        v.SetAntialiasing(smooth);
        scene(part)();
        v.Canvas().Settle();
        QImage picture = v.Layer().convertToFormat(QImage::Format_ARGB32);
        v.SetAntialiasing(false);
        return picture;
    };
    // Red, or a smoothed edge's share of it (on transparency or on white paper).
    auto red = [](QRgb p) { return qAlpha(p) > 40 && qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60; };
    const QImage alone = onLayer(AxesAlone, false), surface = onLayer(MeshAlone, false);
    const QImage screen = onLayer(AxesFirst, false);
    std::vector<QPoint> hidden, shown;
    for (int y = 2; y < height - 2; ++y)
        for (int x = 2; x < width - 2; ++x) {
            if (!red(alone.pixel(x, y)))
                continue;
            bool deep = true;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    deep = deep && qAlpha(surface.pixel(x + dx, y + dy)) == 255;
            bool free = true;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    free = free && qAlpha(surface.pixel(x + dx, y + dy)) == 0;
            if (deep && !red(screen.pixel(x, y)))
                hidden.push_back({x, y});
            if (free)
                shown.push_back({x, y});
        }
    ASSERT_GT(hidden.size(), 100u);
    ASSERT_GT(shown.size(), 100u);

    QTemporaryDir dir;
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    for (const Part part : {AxesFirst, MeshFirst}) {
        std::vector<std::pair<std::string, QImage>> targets{{"layer", onLayer(part, false)}, {"smoothed layer", onLayer(part, true)}};
        const QString svg = dir.filePath("axes.svg");
        varnel::SavePicture(v, scene(part), svg.toStdString());
        QSvgRenderer renderer(svg);
        ASSERT_TRUE(renderer.isValid());
        QImage back(width, height, QImage::Format_ARGB32);
        back.fill(Qt::transparent);
        {
            QPainter painter(&back);
            renderer.render(&painter, QRectF(0, 0, width, height));
        }
        targets.emplace_back("SVG", back);
        if (!pdftoppm.isEmpty()) {
            const QString pdf = dir.filePath("axes.pdf");
            varnel::SavePicture(v, scene(part), pdf.toStdString());
            ASSERT_EQ(QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", pdf, dir.filePath("axes")}), 0);
            const QImage paper = QImage(dir.filePath("axes.png")).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(paper.size(), QSize(width, height));
            targets.emplace_back("PDF", paper);
        }
        for (const auto& [name, picture] : targets) {
            int seen = 0, kept = 0;
            for (const QPoint& p : hidden)
                seen += red(picture.pixel(p));
            for (const QPoint& p : shown) {  // within a pixel: a smoothed line may fall beside its pixel
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near = near || red(picture.pixel(p.x() + dx, p.y() + dy));
                kept += near;
            }
            const std::string what = name + (part == AxesFirst ? ", axes first" : ", mesh first, depth tested");
            EXPECT_EQ(seen, 0) << what << ": hidden edge pixels shown, of " << hidden.size();
            EXPECT_GT(kept, int(shown.size() * 9 / 10)) << what << ": free edge pixels lost, of " << shown.size();
        }
    }
}

}  // namespace
