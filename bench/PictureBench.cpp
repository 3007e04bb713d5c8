// Pictures at device pixel ratios and out of the program: the graph frame at ratios 1, 1.5 and 2
// (the argument is the ratio in hundredths), the same with the picture the screen shows composed,
// and the frame written as a PNG file.
#include "BenchSupport.h"

#include "ImageTarget.h"

#include <benchmark/benchmark.h>

namespace {

// Clear plus DrawGraph at a ratio, one handled event per frame; what BM_GraphFrame measures.
void BM_GraphFrameAtRatio(benchmark::State& state)
{
    auto placed = bench::GraphView();
    placed->view.SetPixelRatio(double(state.range(0)) / 100);
    const TSurfaceGrid grid;
    for (auto _ : state) {
        DrawGraph(placed->view, grid);
        bench::EndOfEvent();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GraphFrameAtRatio)->Arg(100)->Arg(150)->Arg(200);

// The frame plus the device-pixel picture the paint event shows (the ratio-1 layer scaled up).
void BM_GraphShownAtRatio(benchmark::State& state)
{
    auto placed = bench::GraphView();
    placed->view.SetPixelRatio(double(state.range(0)) / 100);
    const TSurfaceGrid grid;
    for (auto _ : state) {
        DrawGraph(placed->view, grid);
        benchmark::DoNotOptimize(placed->view.Layer().constBits());
        bench::EndOfEvent();
    }
}
BENCHMARK(BM_GraphShownAtRatio)->Arg(100)->Arg(150)->Arg(200);

}  // namespace
