// Pictures at device pixel ratios and out of the program: the graph frame at ratios 1, 1.5 and 2
// (the argument is the ratio in hundredths), the same with the picture the screen shows composed,
// and the frame written as a PNG, SVG or PDF file.
#include "BenchSupport.h"

#include "ImageTarget.h"
#include "PictureFile.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace varnel;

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

namespace {

// The graph frame written to a file in each format, the file under a temporary folder; the
// frame is drawn for the file (as the export does), not copied from the screen.
void PictureFileBench(benchmark::State& state, const char* name)
{
    auto placed = bench::GraphView();
    const TSurfaceGrid grid;
    QTemporaryDir dir;
    const std::string path = dir.filePath(name).toStdString();
    for (auto _ : state) {
        SavePicture(placed->view, [&] { DrawGraph(placed->view, grid); }, path);
        bench::EndOfEvent();
    }
    state.counters["bytes"] = double(QFileInfo(QString::fromStdString(path)).size());
}

void BM_GraphPng(benchmark::State& state) { PictureFileBench(state, "graph.png"); }
void BM_GraphSvg(benchmark::State& state) { PictureFileBench(state, "graph.svg"); }
void BM_GraphPdf(benchmark::State& state) { PictureFileBench(state, "graph.pdf"); }
BENCHMARK(BM_GraphPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphPdf)->Unit(benchmark::kMillisecond);

// What a frame plus PNG cost before: the layer saved with Qt's default PNG settings.
void BM_GraphPngQtDefault(benchmark::State& state)
{
    auto placed = bench::GraphView();
    const TSurfaceGrid grid;
    QTemporaryDir dir;
    const QString path = dir.filePath("graph.png");
    for (auto _ : state) {
        DrawGraph(placed->view, grid);
        placed->view.Layer().save(path);
        bench::EndOfEvent();
    }
}
BENCHMARK(BM_GraphPngQtDefault)->Unit(benchmark::kMillisecond);

}  // namespace
