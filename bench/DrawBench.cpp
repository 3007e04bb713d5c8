// Whole drawings, and the raster limit they are measured against: the same segments' pixels
// written by a plain loop into a buffer of the same size.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace varnel;

namespace {

constexpr int GraphWidth = 383;
constexpr int GraphHeight = 378;

// Clear plus DrawGraph on the graph page's control, one handled event per frame.
void BM_GraphFrame(benchmark::State& state)
{
    auto placed = bench::GraphView();
    const TSurfaceGrid grid;
    for (auto _ : state) {
        DrawGraph(placed->view, grid);
        bench::EndOfEvent();
    }
    const std::int64_t segments = 2 * 31 * 30;
    state.SetItemsProcessed(state.iterations() * segments);
    state.counters["segments"] = double(segments);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GraphFrame);

// The projection page: the block scene on its four views.
void BM_ProjectionPageFrame(benchmark::State& state)
{
    struct ViewSetup {
        int width, height;
        Extended latitude, longitude;
    };
    constexpr ViewSetup setups[] = {{194, 173, 0, 0}, {194, 173, 90, 0}, {194, 173, 0, 90}, {171, 150, 30, 30}};
    std::vector<std::unique_ptr<bench::PlacedView>> views;
    for (const ViewSetup& s : setups) {
        views.push_back(std::make_unique<bench::PlacedView>(s.width, s.height));
        views.back()->view.Viewer().SetLatitude(s.latitude);
        views.back()->view.Viewer().SetLongitude(s.longitude);
    }
    for (auto _ : state) {
        for (auto& placed : views)
            DrawProjectionDemo(placed->view);
        bench::EndOfEvent();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProjectionPageFrame);

// A mesh of N x N points drawn with MoveTo3D / LineTo3D on a control of the graph's size.
void BM_Mesh(benchmark::State& state)
{
    auto placed = bench::GraphView();
    const bench::Mesh mesh(int(state.range(0)));
    for (auto _ : state) {
        placed->view.Clear();
        mesh.Draw(placed->view);
        bench::EndOfEvent();
    }
    state.SetItemsProcessed(state.iterations() * mesh.Segments());
    state.counters["segments"] = double(mesh.Segments());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mesh)->Arg(31)->Arg(101)->Arg(301)->Arg(1001)->Unit(benchmark::kMicrosecond);

// BM_Mesh's two halves alone: its lines of constant row (the points read in memory order), and
// its lines of constant column (each point a whole mesh row after the last).
void MeshLines(benchmark::State& state, bool columns)
{
    auto placed = bench::GraphView();
    const bench::Mesh mesh(int(state.range(0)));
    const int n = mesh.Side();
    for (auto _ : state) {
        placed->view.Clear();
        for (int a = 0; a < n; ++a) {
            placed->view.MoveTo3D(columns ? mesh(0, a) : mesh(a, 0));
            for (int b = 1; b < n; ++b)
                placed->view.LineTo3D(columns ? mesh(b, a) : mesh(a, b));
        }
        bench::EndOfEvent();
    }
    state.SetItemsProcessed(state.iterations() * mesh.Segments() / 2);
}
void BM_MeshRows(benchmark::State& state) { MeshLines(state, false); }
void BM_MeshColumns(benchmark::State& state) { MeshLines(state, true); }
BENCHMARK(BM_MeshRows)->Arg(31)->Arg(1001)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshColumns)->Arg(31)->Arg(1001)->Unit(benchmark::kMicrosecond);

// The same mesh as one Mesh3D call in a style (0 wireframe, 1 hidden-line, 2 hidden-dashed,
// 3 filled, 4 filled with wireframe); items_per_second counts the wireframe's segments.
void BM_Mesh3D(benchmark::State& state)
{
    auto placed = bench::GraphView();
    const bench::Mesh mesh(int(state.range(0)));
    const auto style = TMeshStyle(state.range(1));
    for (auto _ : state) {
        placed->view.Clear();
        placed->view.Mesh3D(mesh.View(), style);
        bench::EndOfEvent();
    }
    state.SetItemsProcessed(state.iterations() * mesh.Segments());
    state.counters["segments"] = double(mesh.Segments());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mesh3D)->ArgsProduct({{31, 101, 301, 1001}, {0}})->ArgsProduct({{301, 1001}, {1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);

// A filled style (3 filled, 4 filled with wireframe) shaded flat (0) or smooth (1), side by side.
void BM_Mesh3DShading(benchmark::State& state)
{
    auto placed = bench::GraphView();
    const bench::Mesh mesh(int(state.range(0)));
    const auto style = TMeshStyle(state.range(1));
    placed->view.SetShading(state.range(2) ? TMeshShading::Smooth : TMeshShading::Flat);
    for (auto _ : state) {
        placed->view.Clear();
        placed->view.Mesh3D(mesh.View(), style);
        bench::EndOfEvent();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mesh3DShading)->ArgsProduct({{101, 301, 1001}, {3, 4}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The see-through wireframe with depth testing on (the explorer's depth switch): every line
// tested against the depth buffer, which holds nothing else here.
void BM_Mesh3DDepthTested(benchmark::State& state)
{
    auto placed = bench::GraphView();
    const bench::Mesh mesh(int(state.range(0)));
    placed->view.SetDepthTest(true);
    for (auto _ : state) {
        placed->view.Clear();
        placed->view.Mesh3D(mesh.View());
        bench::EndOfEvent();
    }
    state.SetItemsProcessed(state.iterations() * mesh.Segments());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mesh3DDepthTested)->Arg(301)->Arg(1001)->Unit(benchmark::kMicrosecond);

// Each segment's pixels, its last one left out, by the textbook integer algorithm; the
// endpoints are known to lie inside the buffer.
void PlainLine(std::uint32_t* pixels, int stride, TPoint a, TPoint b, std::uint32_t colour)
{
    const int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
    const int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
    int err = dx + dy;
    int x = a.X, y = a.Y;
    while (x != b.X || y != b.Y) {
        pixels[y * stride + x] = colour;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// The floor under any drawing of the mesh: clear the buffer, write the segments' pixels.
void BM_RasterLimit(benchmark::State& state)
{
    auto placed = bench::GraphView();
    const bench::Mesh mesh(int(state.range(0)));
    const std::vector<bench::Segment> segments = bench::ProjectedSegments(mesh, placed->view);
    for (const bench::Segment& s : segments)
        for (TPoint p : {s.from, s.to})
            if (p.X < 0 || p.Y < 0 || p.X >= GraphWidth || p.Y >= GraphHeight)
                state.SkipWithError("a segment leaves the buffer");
    std::vector<std::uint32_t> buffer(std::size_t(GraphWidth) * GraphHeight);
    for (auto _ : state) {
        std::fill(buffer.begin(), buffer.end(), 0u);
        for (const bench::Segment& s : segments)
            PlainLine(buffer.data(), GraphWidth, s.from, s.to, 0xFFFFFFFFu);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(segments.size()));
    state.counters["segments"] = double(segments.size());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RasterLimit)->Arg(31)->Arg(101)->Arg(301)->Arg(1001)->Unit(benchmark::kMicrosecond);

// Resident memory of the process, in kB.
double ResidentKilobytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Both pages redrawn over and over, one handled event per frame, the graph turning a degree per
// frame as under a slider: the resident memory after the first hundred frames and its growth
// over all the rest. A leak or a cache without bound shows as growth.
void BM_RedrawMemory(benchmark::State& state)
{
    auto graph = bench::GraphView();
    const TSurfaceGrid grid;
    std::vector<std::unique_ptr<bench::PlacedView>> views;
    for (int k = 0; k < 4; ++k)
        views.push_back(std::make_unique<bench::PlacedView>(194, 173));
    int frame = 0;
    auto redraw = [&] {
        graph->view.Viewer().SetLongitude(frame % 360);
        DrawGraph(graph->view, grid);
        for (auto& placed : views)
            DrawProjectionDemo(placed->view);
        bench::EndOfEvent();
        ++frame;
    };
    for (int k = 0; k < 100; ++k)
        redraw();
    const double before = ResidentKilobytes();
    for (auto _ : state)
        redraw();
    const double after = ResidentKilobytes();
    state.counters["rss_kB"] = after;
    state.counters["growth_kB"] = after - before;
}
BENCHMARK(BM_RedrawMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
