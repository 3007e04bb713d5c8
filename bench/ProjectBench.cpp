// The cost of projecting one point, with the viewer left alone and with it changed each time.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace varnel;

namespace {

// Projects the graph's grid points one per iteration, round and round, with the viewer as it is.
void ProjectMeshPoints(benchmark::State& state, TVarnel& v)
{
    const bench::Mesh mesh(31);
    int i = 0, j = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v.Project(mesh(i, j)));
        if (++j == mesh.Side()) {
            j = 0;
            if (++i == mesh.Side())
                i = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ProjectUnchanged(benchmark::State& state)
{
    auto placed = bench::GraphView();
    ProjectMeshPoints(state, placed->view);
}
BENCHMARK(BM_ProjectUnchanged)->Name("BM_Project/unchanged");

// The graph page's view with the eye near (distance 8, zoom 0.5): every point has its own
// denominator, so nothing of the division is reused.
void BM_ProjectPerspective(benchmark::State& state)
{
    auto placed = bench::GraphView();
    placed->view.Viewer().SetDistance(8);
    placed->view.Viewer().SetZoom(0.5);
    ProjectMeshPoints(state, placed->view);
}
BENCHMARK(BM_ProjectPerspective)->Name("BM_Project/perspective");

// Every point sees a new longitude, so the axes are recomputed for each.
void BM_ProjectChanging(benchmark::State& state)
{
    auto placed = bench::GraphView();
    const bench::Mesh mesh(31);
    TVarnel& v = placed->view;
    int k = 0;
    bool flip = false;
    for (auto _ : state) {
        v.Viewer().SetLongitude(flip ? 22 : 21);
        flip = !flip;
        benchmark::DoNotOptimize(v.Project(mesh(k % 31, k / 31)));
        if (++k == 31 * 31)
            k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectChanging)->Name("BM_Project/changing");

}  // namespace
