// Pictures out of the program: SVG and PDF as true vector pictures in the screen's coordinates,
// raster files with the screen's pixels, and failures that name the path and leave nothing behind.
#include "Pictures.h"

#include "PictureFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace varnel;

namespace {

using pictures::GraphView;

struct Segment {
    TPoint from, to;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// The demo graph on its control, and its segments as the canvas drew them.
struct Graph {
    std::unique_ptr<PlacedView> placed = GraphView();
    TSurfaceGrid grid;
    std::function<void()> Scene()
    {
        return [this] { DrawGraph(placed->view, grid); };
    }
    std::vector<Segment> Segments()
    {
        CanvasRecording recording(placed->view.Canvas());
        Scene()();
        std::vector<Segment> segments;
        for (const CanvasRecording::Call& call : recording.Calls())
            if (call.kind == CanvasRecording::Line)
                segments.push_back({call.points[0], call.points[1]});
        return segments;
    }
};

// The segments of every path's data (M and L with whole coordinates, as the canvas writes them).
std::vector<Segment> PathSegments(const QString& svg, QString& problem)
{
    std::vector<Segment> segments;
    const QRegularExpression path(R"re(<path[^>]*\sd="([^"]*)")re");
    const QRegularExpression step(R"re(([ML])(-?\d+),(-?\d+))re");
    for (auto paths = path.globalMatch(svg); paths.hasNext();) {
        const QString data = paths.next().captured(1);
        TPoint at{};
        bool started = false;
        qsizetype parsed = 0;
        for (auto steps = step.globalMatch(data); steps.hasNext();) {
            const auto m = steps.next();
            const TPoint p{m.captured(2).toInt(), m.captured(3).toInt()};
            if (m.captured(1) == "L") {
                if (!started)
                    problem = "a line before any move";
                segments.push_back({at, p});
            }
            at = p;
            started = true;
            parsed += m.capturedLength() + 1;
        }
        if (parsed < data.trimmed().size())
            problem = "path data other than whole-pixel moves and lines: " + data.left(80);
    }
    return segments;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ExportTest, SvgHoldsTheGraphsSegmentsAsPathsAndNoImage)
{
    QTemporaryDir dir;
    Graph graph;
    const std::vector<Segment> drawn = graph.Segments();
    ASSERT_EQ(drawn.size(), 1860u);
    const QString path = dir.filePath("graph.svg");
    SavePicture(graph.placed->view, graph.Scene(), path.toStdString());
    const QString svg = ReadText(path);
    EXPECT_FALSE(svg.contains("<image")) << "a bitmap in the SVG";
    EXPECT_TRUE(svg.contains(R"re(<svg width="383" height="378")re"));
    EXPECT_TRUE(svg.contains("transform=\"matrix(1,0,0,1,0.5,0.5)\"")) << "lines through pixel centres";
    QString problem;
    const std::vector<Segment> written = PathSegments(svg, problem);
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(written == drawn) << written.size() << " segments written, " << drawn.size() << " drawn";
}

TEST(ExportTest, ProjectionSceneHasItsTextAsText)
{
    QTemporaryDir dir;
    PlacedView placed(171, 150);
    placed.view.Viewer().SetLatitude(30);
    placed.view.Viewer().SetLongitude(30);
    const QString path = dir.filePath("block.svg");
    SavePicture(placed.view, [&] { DrawProjectionDemo(placed.view); }, path.toStdString());
    const QString svg = ReadText(path);
    EXPECT_TRUE(svg.contains(QRegularExpression(R"re(<text[^>]*>Varnel Demo</text>)re")));
    EXPECT_FALSE(svg.contains("<image"));
}

// The SVG rendered back at the same size has the screen's lines, each within one pixel.
TEST(ExportTest, SvgRenderedBackMatchesTheScreenWithinOnePixel)
{
    QTemporaryDir dir;
    Graph graph;
    graph.Scene()();
    const QImage screen = graph.placed->view.Layer().copy();
    const QString path = dir.filePath("graph.svg");
    SavePicture(graph.placed->view, graph.Scene(), path.toStdString());
    QSvgRenderer renderer(path);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(383, 378));
    QImage back(383, 378, QImage::Format_ARGB32_Premultiplied);
    back.fill(Qt::transparent);
    QPainter painter(&back);
    renderer.render(&painter, QRectF(0, 0, 383, 378));
    painter.end();
    EXPECT_EQ(pictures::LinesWithinOnePixel(screen, back, true), "");
}

// The PDF, rasterised by poppler at one pixel per point, likewise (black lines on its paper).
TEST(ExportTest, PdfRenderedBackMatchesTheScreenWithinOnePixel)
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    QTemporaryDir dir;
    Graph graph;
    graph.placed->view.Pen().SetColor(clBlack);
    graph.Scene()();
    const QImage screen = graph.placed->view.Layer().copy();
    const QString path = dir.filePath("graph.pdf");
    SavePicture(graph.placed->view, graph.Scene(), path.toStdString());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_FALSE(bytes.contains("/Subtype /Image")) << "a bitmap in the PDF";

    ASSERT_EQ(QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", path, dir.filePath("back")}), 0);
    const QImage paper(dir.filePath("back.png"));
    ASSERT_EQ(paper.size(), QSize(383, 378));
    QImage back(paper.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x) {
            const QRgb p = paper.pixel(x, y);
            const int ink = 255 - std::min({qRed(p), qGreen(p), qBlue(p)});
            back.setPixel(x, y, qRgba(0, 0, 0, ink));
        }
    EXPECT_EQ(pictures::LinesWithinOnePixel(screen, back, true), "");
}

// PNG: the screen's pixels, on the chosen background, at the chosen scale.
TEST(ExportTest, PngHoldsTheScreensPixelsOnItsBackground)
{
    QTemporaryDir dir;
    Graph graph;
    graph.Scene()();
    const QImage screen = graph.placed->view.Layer().copy();
    const QString path = dir.filePath("graph.png");
    SavePicture(graph.placed->view, graph.Scene(), path.toStdString());
    EXPECT_TRUE(QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied) == screen);

    TPictureOptions options;
    options.scale = 2;
    options.background = TPictureBackground::White;
    const QImage twice = RenderPicture(graph.placed->view, graph.Scene(), options);
    ASSERT_EQ(twice.size(), QSize(766, 756));
    EXPECT_EQ(twice.pixel(0, 0), qRgb(255, 255, 255));
    const TPoint corner = graph.placed->view.Project(graph.grid(0, 0));
    EXPECT_EQ(twice.pixel(2 * corner.X + 1, 2 * corner.Y + 1), qRgb(255, 255, 255)) << "white line on white";
    EXPECT_TRUE(graph.placed->view.Layer() == screen) << "exporting changed the screen";
}

// A file that cannot be written raises an error naming its path, and nothing is left under that
// name or beside it.
TEST(ExportTest, AnUnwritablePathNamesItselfAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    Graph graph;
    QFile(dir.filePath("a-file")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("a-folder");
    struct Row {
        const char* name;
        QString path;
        const char* reason;
    };
    const Row rows[] = {
        {"no such folder", dir.filePath("missing/graph.png"), "no such folder"},
        {"folder is a file", dir.filePath("a-file/graph.svg"), "no such folder"},
        {"a folder's name", dir.filePath("a-folder"), "unknown picture format"},
        {"unknown format", dir.filePath("graph.xyz"), "unknown picture format 'xyz'"},
    };
    for (const Row& row : rows) {
        try {
            SavePicture(graph.placed->view, graph.Scene(), row.path.toStdString());
            ADD_FAILURE() << row.name << ": no error";
        } catch (const EInOutError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("'" + row.path.toStdString() + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(row.reason), std::string::npos) << message;
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"a-file", "a-folder"}));
    EXPECT_TRUE(QDir(dir.filePath("a-folder")).isEmpty());
}

// A full disk, as a file size limit: the write fails part way, and neither the final name nor a
// temporary file remains.
TEST(ExportTest, AFullDiskLeavesNothingBehind)
{
    QTemporaryDir dir;
    Graph graph;
    for (const char* name : {"graph.svg", "graph.png", "graph.pdf"}) {
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool failed = false;
        try {
            SavePicture(graph.placed->view, graph.Scene(), dir.filePath(name).toStdString());
        } catch (const EInOutError& error) {
            failed = std::string(error.what()).find(dir.filePath(name).toStdString()) != std::string::npos;
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_TRUE(failed) << name;
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << name << ": " << QDir(dir.path()).entryList().join(", ").toStdString();
    }
}

}  // namespace
