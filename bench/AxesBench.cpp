// Axes and colour bar against the frame they go with: the 31 x 31 wireframe on a control of
// 800 x 600, one handled event per frame, the view turning a degree a frame (so that nothing
// laid out in one frame holds for the next).
#include "BenchSupport.h"

#include "Axes.h"
#include "ColourBar.h"

#include <benchmark/benchmark.h>

using namespace varnel;

namespace {

constexpr int Width = 800;
constexpr int Height = 600;

// The graph page's view at 800 x 600: the surface's box fills the height.
std::unique_ptr<bench::PlacedView> Frame()
{
    auto placed = std::make_unique<bench::PlacedView>(Width, Height);
    TVarnel& v = placed->view;
    v.Viewer().SetLongitude(21);
    v.Viewer().SetLatitude(18);
    v.SetWindow(-6, 6, -4.5, 4.5);
    return placed;
}

// What the frame draws: 0 the wireframe alone, 1 with the axes (grid on), 2 with the axes and a
// colour bar, 3 the axes and colour bar alone, 4 as 2 without the grid (whose pixels alone are
// most of what the axes add).
void BM_WireframeFrame800(benchmark::State& state)
{
    auto placed = Frame();
    TVarnel& v = placed->view;
    const bench::Mesh mesh(31);
    varnel::TAxes axes;
    axes.SetBounds(mesh.View());
    const int what = int(state.range(0));
    axes.SetGrid(what != 4);
    const double low = double(axes.Bounds().minZ), high = double(axes.Bounds().maxZ);
    const bool withAxes = what >= 1, withMesh = what != 3, withBar = what >= 2;
    varnel::TColourBar bar;
    int longitude = 21;
    for (auto _ : state) {
        v.Viewer().SetLongitude(longitude = (longitude + 1) % 360);
        v.Clear();
        if (withAxes)
            axes.Draw(v);
        if (withMesh)
            v.Mesh3D(mesh.View());
        if (withBar)
            bar.Draw(v, TColourMap::Viridis, low, high, {730, 150, 750, 450}, "z");
        bench::EndOfEvent();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WireframeFrame800)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// Layout alone (ticks, edges, labels measured and placed), nothing drawn.
void BM_AxesLayout(benchmark::State& state)
{
    auto placed = Frame();
    TVarnel& v = placed->view;
    const bench::Mesh mesh(31);
    varnel::TAxes axes;
    axes.SetBounds(mesh.View());
    int longitude = 21;
    for (auto _ : state) {
        v.Viewer().SetLongitude(longitude = (longitude + 1) % 360);
        benchmark::DoNotOptimize(axes.Layout(v));
    }
}
BENCHMARK(BM_AxesLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
