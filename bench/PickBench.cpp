// Picking after a frame: the 31 x 31 surface drawn once with hidden lines (which leaves its depth)
// on a control of 800 x 600, then the point under one pixel after another, as a mouse moving over
// it asks; and the same pixels on a plane, as a wireframe's read-out asks.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <optional>

using namespace varnel;

namespace {

std::unique_ptr<bench::PlacedView> DrawnFrame(const bench::Mesh& mesh)
{
    auto placed = std::make_unique<bench::PlacedView>(800, 600);
    TVarnel& v = placed->view;
    v.Viewer().SetLongitude(21);
    v.Viewer().SetLatitude(18);
    v.SetFittedFrame(true);
    v.SetWindow(-6, 6, -4.5, 4.5);
    v.Clear();
    v.Mesh3D(mesh.View(), TMeshStyle::HiddenLine);
    return placed;
}

// A pixel walking over the middle of the picture, a different one each time.
TPoint Walk(int k) { return {250 + (k * 7) % 300, 200 + (k * 13) % 200}; }

void BM_PickMesh(benchmark::State& state)
{
    const bench::Mesh mesh(31);
    auto placed = DrawnFrame(mesh);
    TVarnel& v = placed->view;
    int k = 0, found = 0;
    for (auto _ : state) {
        const std::optional<TPoint3D> point = v.PickMesh(Walk(k++));
        found += point.has_value();
        benchmark::DoNotOptimize(point);
    }
    state.counters["found"] = double(found) / double(k);
}
BENCHMARK(BM_PickMesh);

void BM_PointOnPlane(benchmark::State& state)
{
    const bench::Mesh mesh(31);
    auto placed = DrawnFrame(mesh);
    TVarnel& v = placed->view;
    int k = 0;
    for (auto _ : state) {
        const std::optional<TPoint3D> point = v.PointOnPlane(Walk(k++), {Point3D(0, 0, 1), 0});
        benchmark::DoNotOptimize(point);
    }
}
BENCHMARK(BM_PointOnPlane);

}  // namespace
