// Mesh3D drawn by 1, 2, 4 and 8 threads (TVarnel::SetThreads): each style at 1001 and 4001
// points a side on the graph page's view, and the hidden-line and filled frames of both at
// 800 x 800. Compare the times of one style and size across thread counts, on one machine.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// The meshes, made once: 4001 x 4001 points take 768 MB and a while to compute.
const bench::Mesh& SharedMesh(int side)
{
    static std::map<int, std::unique_ptr<bench::Mesh>> meshes;
    std::unique_ptr<bench::Mesh>& mesh = meshes[side];
    if (!mesh)
        mesh = std::make_unique<bench::Mesh>(side);
    return *mesh;
}

void Frames(benchmark::State& state, TVarnel& view, const bench::Mesh& mesh, TMeshStyle style)
{
    view.SetThreads(int(state.range(2)));
    for (auto _ : state) {
        view.Clear();
        view.Mesh3D(mesh.View(), style);
        bench::EndOfEvent();
    }
    state.counters["threads"] = double(state.range(2));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Side, style (0 wireframe .. 4 filled with wireframe), threads.
void BM_Mesh3DThreads(benchmark::State& state)
{
    auto placed = bench::GraphView();
    Frames(state, placed->view, SharedMesh(int(state.range(0))), TMeshStyle(state.range(1)));
}
BENCHMARK(BM_Mesh3DThreads)->ArgsProduct({{301, 1001, 4001}, {0, 1, 2, 3, 4}, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond);

// The same at 800 x 800, the graph page's view otherwise: wireframe (0), hidden-line (1) and filled (3).
void BM_Mesh3DThreadsAt800(benchmark::State& state)
{
    bench::PlacedView placed{800, 800};
    TVarnel& v = placed.view;
    v.Viewer().SetLongitude(21);
    v.Viewer().SetLatitude(18);
    v.SetWindow(-5, 5, -5, 5);
    v.Pen().SetColor(clWhite);
    Frames(state, v, SharedMesh(int(state.range(0))), TMeshStyle(state.range(1)));
}
BENCHMARK(BM_Mesh3DThreadsAt800)->ArgsProduct({{301, 1001, 4001}, {0, 1, 3}, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond);

}  // namespace
