// Pictures at device pixel ratios and out of the program: the graph frame at ratios 1, 1.5 and 2
// (the argument is the ratio in hundredths), the same with the picture the screen shows composed,
// the frame written as a PNG, SVG or PDF file, and the explorer's filled surface written so and
// its picture encoded as PNG by us and by Qt.
#include "BenchSupport.h"

#include "ImageTarget.h"
#include "PictureFile.h"
#include "PngWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>

#include <vector>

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

namespace {

// The explorer's filled surface, 301 x 301 points, in its main view's picture: 800 x 600,
// longitude 21, latitude 18, window -5..5, on its dark blue.
struct FilledSurface {
    std::vector<TPoint3D> points;
    bench::PlacedView placed{800, 600};
    FilledSurface()
    {
        for (int i = 0; i < 301; ++i)
            for (int j = 0; j < 301; ++j) {
                const Extended x = -3 + 6 * Extended(i) / 300, y = -3 + 6 * Extended(j) / 300;
                points.push_back(Point3D(x, y, Extended(4) / 10 * SurfaceHeight(x, y)));  // 0.4L
            }
        TVarnel& v = placed.view;
        v.Viewer().SetLongitude(21);
        v.Viewer().SetLatitude(18);
        v.SetWindow(-5, 5, -5, 5);
        QPalette palette = placed.parent.Widget()->palette();
        palette.setColor(placed.parent.Widget()->backgroundRole(), QColor(0x10, 0x20, 0x4A));
        placed.parent.Widget()->setPalette(palette);
    }
    void Draw()
    {
        placed.view.Clear();
        placed.view.Mesh3D(TMeshView::Packed(points.data(), 301, 301), TMeshStyle::Filled);
    }
};

// SavePicture of the surface: the scene drawn for the file and the file written.
void FilledSurfaceFileBench(benchmark::State& state, const char* name)
{
    FilledSurface surface;
    QTemporaryDir dir;
    const std::string path = dir.filePath(name).toStdString();
    TPictureOptions options;
    options.background = TPictureBackground::Parent;
    for (auto _ : state) {
        SavePicture(surface.placed.view, [&] { surface.Draw(); }, path, options);
        bench::EndOfEvent();
    }
    state.counters["bytes"] = double(QFileInfo(QString::fromStdString(path)).size());
}
void BM_FilledSurfaceSvg(benchmark::State& state) { FilledSurfaceFileBench(state, "surface.svg"); }
void BM_FilledSurfacePdf(benchmark::State& state) { FilledSurfaceFileBench(state, "surface.pdf"); }
void BM_FilledSurfacePng(benchmark::State& state) { FilledSurfaceFileBench(state, "surface.png"); }
BENCHMARK(BM_FilledSurfaceSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilledSurfacePdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilledSurfacePng)->Unit(benchmark::kMillisecond);

// The surface's picture encoded as PNG bytes alone: 0 our encoder, 1 Qt's at zlib level 1 (what
// the export used before), 2 Qt's default.
void BM_FilledSurfacePngEncode(benchmark::State& state)
{
    FilledSurface surface;
    TPictureOptions options;
    options.background = TPictureBackground::Parent;
    const QImage picture = RenderPicture(surface.placed.view, [&] { surface.Draw(); }, options);
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            bytes = EncodePng(picture).size();
        } else {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            if (state.range(0) == 1)
                writer.setQuality(80);
            writer.write(picture);
            bytes = std::size_t(buffer.size());
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FilledSurfacePngEncode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
