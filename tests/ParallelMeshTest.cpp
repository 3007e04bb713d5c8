// Meshes drawn by several threads, each owning a band of the picture's rows, against one thread:
// the same bytes, the same fault after the same lines, the same current position, for every
// style (the filled ones shaded flat and smooth), with depth testing on and off, at every thread
// count from 1 to 16; antialiased too for the hiding styles.
#include "ExtendedSupport.h"
#include "Support.h"
#include "UVarnel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

using namespace varnel;

namespace {

// Large enough to be drawn in bands (the renderer leaves meshes under 2^16 points to one thread).
constexpr int Side = 301;

struct Scene {
    std::string name;
    std::function<void(TVarnel&)> view;
    std::vector<TPoint3D> points;  // Side x Side
    bool firstFaults = false;      // the wireframe raises at the first point, before any line
};

std::vector<TPoint3D> Surface()
{
    std::vector<TPoint3D> points;
    for (int r = 0; r < Side; ++r)
        for (int c = 0; c < Side; ++c) {
            const double x = -3 + 6.0 * r / (Side - 1), y = -3 + 6.0 * c / (Side - 1);
            points.push_back(Point3D(x, y, 2 * std::sin(1.7 * x) * std::cos(1.3 * y) + 0.3 * x));
        }
    return points;
}

std::vector<Scene> Scenes()
{
    auto graph = [](TVarnel& v) {
        v.Viewer().SetLongitude(21);
        v.Viewer().SetLatitude(18);
        v.SetWindow(-5, 5, -5, 5);
        v.Pen().SetColor(clWhite);
    };
    // Seen along X from 8: I is (1, 0, 0) exactly, so a point with X = 8 divides by zero.
    auto side = [graph](TVarnel& v) {
        graph(v);
        v.Viewer().SetLongitude(0);
        v.Viewer().SetLatitude(0);
        v.Viewer().SetDistance(8);
        v.Viewer().SetZoom(0.1_x);
    };
    std::vector<Scene> scenes;
    scenes.push_back({"a parallel view", graph, Surface()});
    scenes.push_back({"in perspective", [graph](TVarnel& v) {
                          graph(v);
                          v.Viewer().SetDistance(12);
                          v.Viewer().SetZoom(0.08_x);
                      }, Surface()});
    // Holes from a third of the way down: the wireframe raises at the first (EInvalidOp), the
    // hiding styles leave them out.
    Scene holes{"with holes", graph, Surface()};
    for (std::size_t k = std::size_t(100) * Side + 7; k < holes.points.size(); k += 97)
        holes.points[k].Z = std::numeric_limits<Extended>::quiet_NaN();
    scenes.push_back(holes);
    // A fault two thirds of the way down: the wireframe raises there after the lines before it;
    // the hiding styles leave the point out.
    Scene fault{"a point in the eye's plane", side, Surface()};
    fault.points[std::size_t(200) * Side + 150].X = 8;
    scenes.push_back(fault);
    // The first point a hole: the fast projection cannot start from it, so every point is
    // projected after the bands' rows, on the calling thread, and only then known to be drawn.
    Scene first{"a hole at the first point", graph, Surface(), true};
    first.points[0].Z = std::numeric_limits<Extended>::quiet_NaN();
    scenes.push_back(first);
    return scenes;
}

struct Outcome {
    QImage layer;
    std::string fault;  // the exception's type and message, empty if none
    TPoint position;
};

Outcome Draw(const Scene& scene, TMeshStyle style, TMeshShading shading, bool depth, int threads, bool smooth)
{
    PlacedView placed(400, 300);
    TVarnel& v = placed.view;
    scene.view(v);
    v.SetThreads(threads);
    v.SetAntialiasing(smooth);
    v.SetDepthTest(depth);
    v.SetShading(shading);
    v.Clear();
    if (depth) {
        // Something in the depth buffer before the mesh, across the bands' borders.
        v.Brush().SetStyle(bsSolid);
        v.Brush().SetColor(clRed);
        const TPoint3D square[] = {Point3D(-1, -2, -1), Point3D(-1, 2, -1), Point3D(1, 2, 1), Point3D(1, -2, 1)};
        v.Polygon3D(square);
    }
    Outcome outcome;
    try {
        v.Mesh3D(TMeshView::Packed(scene.points.data(), Side, Side), style);
    } catch (const Exception& e) {
        outcome.fault = std::string(typeid(e).name()) + ": " + e.what();
    }
    outcome.layer = v.Layer().copy();
    outcome.position = v.Canvas().PenPos();
    return outcome;
}

struct Look {
    TMeshStyle style;
    TMeshShading shading;
    bool antialiased;
};

// One test per look, so that a run of several jobs (and one under an emulator) takes them at once.
class ParallelMeshLookTest : public ::testing::TestWithParam<Look> {};

TEST_P(ParallelMeshLookTest, EveryThreadCountDrawsTheBytesOfOne)
{
    const auto [style, shading, smooth] = GetParam();
    for (const Scene& scene : Scenes())
        for (const bool depth : {false, true}) {
            const std::string what = scene.name + ", style " + std::to_string(int(style)) +
                                     (shading == TMeshShading::Smooth ? ", smooth" : "") + (depth ? ", depth" : "")
                                     + (smooth ? ", antialiased" : "");
            const Outcome one = Draw(scene, style, shading, depth, 1, smooth);
            if (!(scene.firstFaults && style == TMeshStyle::Wireframe)) {
                ASSERT_GT(InkedPixels(one.layer), 2000) << what;
            }
            const bool faults = scene.name != "a parallel view" && scene.name != "in perspective" && style == TMeshStyle::Wireframe;
            EXPECT_EQ(!one.fault.empty(), faults) << what << ": " << one.fault;
            for (int threads = 2; threads <= 16; ++threads) {
                const Outcome many = Draw(scene, style, shading, depth, threads, smooth);
                EXPECT_EQ(many.fault, one.fault) << what << ", " << threads << " threads";
                EXPECT_EQ(many.position, one.position) << what << ", " << threads << " threads";
                EXPECT_TRUE(many.layer == one.layer) << what << ", " << threads << " threads";
            }
        }
}

// Every style, the filled ones shaded flat and smooth; antialiased too for the hiding styles.
std::vector<Look> Looks()
{
    std::vector<Look> looks;
    for (const TMeshStyle style : {TMeshStyle::Wireframe, TMeshStyle::HiddenLine, TMeshStyle::HiddenDashed,
                                   TMeshStyle::Filled, TMeshStyle::FilledWireframe})
        for (const TMeshShading shading : {TMeshShading::Flat, TMeshShading::Smooth})
            for (const bool antialiased : {false, true}) {
                const bool filled = style == TMeshStyle::Filled || style == TMeshStyle::FilledWireframe;
                if ((shading == TMeshShading::Smooth && !filled) || (antialiased && style == TMeshStyle::Wireframe))
                    continue;
                looks.push_back({style, shading, antialiased});
            }
    return looks;
}

std::string LookName(const ::testing::TestParamInfo<Look>& info)
{
    const char* styles[] = {"Wireframe", "HiddenLine", "HiddenDashed", "Filled", "FilledWireframe"};
    return std::string(styles[int(info.param.style)]) + (info.param.shading == TMeshShading::Smooth ? "Smooth" : "")
           + (info.param.antialiased ? "Antialiased" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryLook, ParallelMeshLookTest, ::testing::ValuesIn(Looks()), LookName);

TEST(ParallelMeshTest, AThreadCountOutsideOneTo256IsRefused)
{
    PlacedView placed;
    placed.view.SetThreads(256);
    for (const int threads : {0, -1, 257})
        try {
            placed.view.SetThreads(threads);
            ADD_FAILURE() << threads << " threads accepted";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(std::string(e.what()), "A mesh is drawn by 1 to 256 threads, not " + std::to_string(threads));
        }
    EXPECT_EQ(placed.view.Threads(), 256);
}

}  // namespace
