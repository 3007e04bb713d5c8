// Antialiased drawings beside the same drawings plain: the last argument is 0 for plain, 1 for
// antialiased, so that the ratio of the two reads off side by side.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace varnel;

namespace {

// Mesh3D of side x side points in a style (0 wireframe, 1 hidden-line, 3 filled) on a control of
// width x height, antialiased or not.
void SmoothMesh(benchmark::State& state, int width, int height)
{
    auto placed = bench::GraphView();
    placed->parent.SetBounds(0, 0, width + 20, height + 20);
    placed->view.SetBounds(0, 0, width, height);
    const bench::Mesh mesh(int(state.range(0)));
    const auto style = TMeshStyle(state.range(1));
    placed->view.SetAntialiasing(state.range(2) != 0);
    for (auto _ : state) {
        placed->view.Clear();
        placed->view.Mesh3D(mesh.View(), style);
        bench::EndOfEvent();
    }
    state.SetItemsProcessed(state.iterations() * mesh.Segments());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The graph's control (383 x 378).
void BM_SmoothMesh3D(benchmark::State& state) { SmoothMesh(state, 383, 378); }
BENCHMARK(BM_SmoothMesh3D)->ArgsProduct({{31, 1001}, {0}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A large control (800 x 800).
void BM_SmoothMesh3DLarge(benchmark::State& state) { SmoothMesh(state, 800, 800); }
BENCHMARK(BM_SmoothMesh3DLarge)->ArgsProduct({{1001}, {0, 1, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
