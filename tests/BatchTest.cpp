// The batch primitives against the per-point ones: the same layer, the same fault at the same
// point, the same current position and canvas calls, for a table of meshes and views.
#include "Scenes.h"
#include "ExtendedSupport.h"
#include "Support.h"
#include "UVarnel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

using namespace varnel;

namespace {

// The lines of constant row, then of constant column, by MoveTo3D and LineTo3D.
void PerPointMesh(TVarnel& v, const TMeshView& mesh)
{
    if (mesh.Empty())
        return;
    for (int r = 0; r < mesh.rows; ++r) {
        v.MoveTo3D(mesh(r, 0));
        for (int c = 1; c < mesh.columns; ++c)
            v.LineTo3D(mesh(r, c));
    }
    for (int c = 0; c < mesh.columns; ++c) {
        v.MoveTo3D(mesh(0, c));
        for (int r = 1; r < mesh.rows; ++r)
            v.LineTo3D(mesh(r, c));
    }
}

struct Mesh {
    std::string name;
    std::vector<TPoint3D> points;
    int rows, columns;
    std::ptrdiff_t stride;
    TMeshView View() const { return {points.data(), rows, columns, stride}; }
};

std::vector<Mesh> Meshes()
{
    std::vector<Mesh> meshes;
    const TSurfaceGrid grid;
    Mesh demo{"the demo's graph", {}, 31, 31, 31};
    for (int i = TSurfaceGrid::Low; i <= TSurfaceGrid::High; ++i)
        for (int j = TSurfaceGrid::Low; j <= TSurfaceGrid::High; ++j)
            demo.points.push_back(grid(i, j));
    meshes.push_back(demo);
    // Every other column of the demo's, through the stride.
    meshes.push_back({"the demo's, every other column", demo.points, 31, 15, 31});
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> coordinate(-6, 6);
    auto randomMesh = [&](std::string name, int rows, int columns) {
        Mesh m{std::move(name), {}, rows, columns, columns};
        for (int k = 0; k < rows * columns; ++k)
            m.points.push_back(Point3D(coordinate(random), coordinate(random), coordinate(random)));
        return m;
    };
    meshes.push_back(randomMesh("random 40 x 23", 40, 23));
    // Points by the eye's plane: with the eye at 8 on the view's axis, coordinates that make
    // I.P within a hair of 8 give huge pixels, beyond 32 bits, or divide by zero.
    Mesh near = randomMesh("random, points by the eye's plane", 20, 20);
    for (int k = 0; k < 400; k += 7)
        near.points[std::size_t(k)].X = 8 + Math::Ldexp(1.0_x, -int(random() % 64)) * (k % 2 ? 1 : -1);
    meshes.push_back(near);
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    for (const auto& [name, value] : std::vector<std::pair<std::string, Extended>>{
             {"NaN", nan}, {"infinity", INFINITY}, {"1e12", 1e12_x}, {"1e4932", 1e4932_x}}) {
        for (const int at : {0, 17, 299}) {
            Mesh m = randomMesh("random 15 x 20, " + name + " at " + std::to_string(at), 15, 20);
            m.points[std::size_t(at)].Y = value;
            meshes.push_back(m);
        }
    }
    meshes.push_back(randomMesh("0 x 7", 0, 7));
    meshes.push_back(randomMesh("7 x 0", 7, 0));
    meshes.push_back(randomMesh("1 x 1", 1, 1));
    meshes.push_back(randomMesh("1 x 9", 1, 9));
    meshes.push_back(randomMesh("9 x 1", 9, 1));
    return meshes;
}

struct ViewSetup {
    std::string name;
    std::function<void(TVarnel&)> apply;
    bool observed;  // a recording watches the canvas: every call goes through it
};

std::vector<ViewSetup> ViewSetups()
{
    auto graph = [](TVarnel& v) {
        v.Viewer().SetLongitude(21);
        v.Viewer().SetLatitude(18);
        v.SetMinX(-5); v.SetMaxX(5); v.SetMinY(-5); v.SetMaxY(5);
        v.Pen().SetColor(clWhite);
    };
    return {
        {"the graph page", graph, false},
        {"the graph page, observed", graph, true},
        {"eye at 8, zoom 0.5", [graph](TVarnel& v) { graph(v); v.Viewer().SetLongitude(0); v.Viewer().SetLatitude(0);
                                                      v.Viewer().SetDistance(8); v.Viewer().SetZoom(0.5_x); }, false},
        {"pen 3 wide (painter)", [graph](TVarnel& v) { graph(v); v.Pen().SetWidth(3); v.Pen().SetColor(clRed); }, false},
        {"dashed pen (painter)", [graph](TVarnel& v) { graph(v); v.Pen().SetStyle(psDash); }, false},
        {"window 1e-30 wide", [](TVarnel& v) { v.SetMinX(-1e-30_x); v.SetMaxX(1e-30_x); v.SetMinY(-1e-30_x); v.SetMaxY(1e-30_x); }, false},
        // Antialiased segments blend over those before them: the same bytes only in the same order.
        {"antialiased", [graph](TVarnel& v) { graph(v); v.SetAntialiasing(true); }, false},
        {"antialiased, pen 3 wide", [graph](TVarnel& v) { graph(v); v.SetAntialiasing(true); v.Pen().SetWidth(3); v.Pen().SetColor(clRed); }, false},
        {"antialiased, zoom 6", [graph](TVarnel& v) { graph(v); v.SetAntialiasing(true); v.Viewer().SetZoom(6); }, false},
    };
}

struct Result {
    std::string fault;
    QImage layer;
    TPoint position;
    TPen canvasPen;
    std::vector<CanvasRecording::Call> calls;
};

Result Draw(const ViewSetup& setup, const std::function<void(TVarnel&)>& draw, int width = 383, int height = 378)
{
    PlacedView placed(width, height);
    setup.apply(placed.view);
    placed.view.Canvas().Pen().SetColor(0x123456);  // what the primitives' copy replaces
    CanvasRecording recording(placed.view.Canvas());
    if (!setup.observed)
        placed.view.Canvas().SetObserver(nullptr);
    Result result;
    placed.view.Clear();
    // Something first, so that the position the drawing starts from shows.
    placed.view.Canvas().MoveTo(5, 7);
    try {
        draw(placed.view);
    } catch (const Exception& e) {
        result.fault = std::string(typeid(e).name()) + ": " + e.what();
    }
    result.position = placed.view.Canvas().PenPos();
    result.canvasPen = placed.view.Canvas().Pen();
    result.layer = placed.view.Layer().copy();
    result.calls = recording.Calls();
    return result;
}

void ExpectSame(const Result& batch, const Result& perPoint, const std::string& what)
{
    EXPECT_EQ(batch.fault, perPoint.fault) << what;
    EXPECT_EQ(batch.position, perPoint.position) << what;
    EXPECT_TRUE(batch.canvasPen == perPoint.canvasPen) << what;
    EXPECT_TRUE(batch.layer == perPoint.layer) << what << ": the layers differ";
    ASSERT_EQ(batch.calls.size(), perPoint.calls.size()) << what;
    for (std::size_t k = 0; k < batch.calls.size(); ++k) {
        EXPECT_EQ(batch.calls[k].kind, perPoint.calls[k].kind) << what << ", call " << k;
        EXPECT_EQ(batch.calls[k].points, perPoint.calls[k].points) << what << ", call " << k;
    }
}

TEST(BatchTest, WireframeMeshIsTheLinesDrawnPointByPoint)
{
    int inked = 0, faults = 0;
    for (const ViewSetup& setup : ViewSetups())
        for (const Mesh& mesh : Meshes()) {
            const std::string what = mesh.name + ", " + setup.name;
            const Result perPoint = Draw(setup, [&](TVarnel& v) { PerPointMesh(v, mesh.View()); });
            const Result batch = Draw(setup, [&](TVarnel& v) { v.Mesh3D(mesh.View()); });
            ExpectSame(batch, perPoint, what);
            inked += InkedPixels(perPoint.layer) > 0;
            faults += !perPoint.fault.empty();
        }
    // The table reaches pictures and faults alike.
    EXPECT_GT(inked, 40);
    EXPECT_GT(faults, 20);
}

// A mesh with more points than the control has pixels is drawn in one pass; a fault anywhere in
// it must still find only the row lines before it drawn, over what the layer held before.
TEST(BatchTest, DenseMeshIsTheLinesDrawnPointByPoint)
{
    constexpr int Rows = 70, Columns = 64;  // 4480 points on 60 x 50 pixels
    std::mt19937_64 random(8);
    std::uniform_real_distribution<double> coordinate(-6, 6);
    Mesh dense{"dense", {}, Rows, Columns, Columns};
    for (int k = 0; k < Rows * Columns; ++k)
        dense.points.push_back(Point3D(coordinate(random), coordinate(random), coordinate(random)));
    std::vector<Mesh> meshes{dense};
    for (const int at : {0, 63, 64, 2000, Rows * Columns - 1}) {
        Mesh m = dense;
        m.name = "dense, NaN at " + std::to_string(at);
        m.points[std::size_t(at)].Z = std::numeric_limits<Extended>::quiet_NaN();
        meshes.push_back(m);
    }
    int faults = 0;
    for (const ViewSetup& setup : ViewSetups())
        for (const Mesh& mesh : meshes) {
            const std::string what = mesh.name + ", " + setup.name;
            auto drawn = [&](const std::function<void(TVarnel&)>& draw) {
                return Draw(setup, [&](TVarnel& v) {
                    v.MoveTo3D(Point3D(0, 0, 0));  // a line of its own underneath
                    v.LineTo3D(Point3D(0, 5, 5));
                    draw(v);
                }, 60, 50);
            };
            const Result perPoint = drawn([&](TVarnel& v) { PerPointMesh(v, mesh.View()); });
            const Result batch = drawn([&](TVarnel& v) { v.Mesh3D(mesh.View()); });
            ExpectSame(batch, perPoint, what);
            faults += !perPoint.fault.empty();
        }
    EXPECT_GT(faults, 10);
}

// With depth testing on, over a square drawn first (which hides part of the mesh): the same
// pixels, faults, position and calls as the per-point lines, which test depth one by one.
TEST(BatchTest, DepthTestedWireframeIsTheLinesDrawnPointByPoint)
{
    const TPoint3D square[4] = {Point3D(0, -3, -3), Point3D(0, 3, -3), Point3D(0, 3, 3), Point3D(0, -3, 3)};
    std::vector<ViewSetup> setups = ViewSetups();
    // The eye among the points: some lie behind it, where depths along a line are not finite.
    setups.push_back({"eye at 2, inside the mesh", [](TVarnel& v) {
                          v.Viewer().SetDistance(2);
                          v.Viewer().SetZoom(0.5_x);
                          v.Pen().SetColor(clWhite);
                      }, false});
    int inked = 0, faults = 0;
    for (const ViewSetup& setup : setups)
        for (const Mesh& mesh : Meshes()) {
            const std::string what = mesh.name + ", " + setup.name + ", depth tested";
            auto drawn = [&](const std::function<void(TVarnel&)>& draw) {
                return Draw(setup, [&](TVarnel& v) {
                    v.SetDepthTest(true);
                    v.Brush().SetStyle(bsSolid);
                    v.Brush().SetColor(TColor(0x800000));
                    v.Polygon3D(square);
                    draw(v);
                });
            };
            const Result perPoint = drawn([&](TVarnel& v) { PerPointMesh(v, mesh.View()); });
            const Result batch = drawn([&](TVarnel& v) { v.Mesh3D(mesh.View()); });
            ExpectSame(batch, perPoint, what);
            inked += InkedPixels(perPoint.layer) > 0;
            faults += !perPoint.fault.empty();
        }
    EXPECT_GT(inked, 40);
    EXPECT_GT(faults, 20);
}

TEST(BatchTest, PolylineIsMoveThenLinesPointByPoint)
{
    for (const bool depthTest : {false, true})
        for (const ViewSetup& setup : ViewSetups())
            for (const Mesh& mesh : Meshes()) {
                const std::string what = mesh.name + " as a polyline, " + setup.name + (depthTest ? ", depth tested" : "");
                const std::span<const TPoint3D> points(mesh.points);
                const Result perPoint = Draw(setup, [&](TVarnel& v) {
                    v.SetDepthTest(depthTest);
                    if (points.empty())
                        return;
                    v.MoveTo3D(points[0]);
                    for (std::size_t k = 1; k < points.size(); ++k)
                        v.LineTo3D(points[k]);
                });
                const Result batch = Draw(setup, [&](TVarnel& v) {
                    v.SetDepthTest(depthTest);
                    v.Polyline3D(points);
                });
                ExpectSame(batch, perPoint, what);
            }
}

TEST(BatchTest, MalformedMeshesAreRefused)
{
    PlacedView placed;
    const TPoint3D points[4] = {};
    struct Case {
        TMeshView mesh;
        std::string message;
    };
    const Case cases[] = {
        {{points, -1, 2, 2}, "A mesh cannot have a negative number of rows or columns"},
        {{nullptr, 2, 2, 2}, "A mesh with points needs their address"},
        {{points, 2, 2, 1}, "A mesh's rows overlap: its row stride is shorter than a row"},
    };
    for (const Case& c : cases) {
        try {
            placed.view.Mesh3D(c.mesh);
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
