// Lean vector pictures: filled meshes in SVG and PDF rendered back show the layer's picture, to
// the pixel along edges and with no seam between cells; the SVG is well-formed XML with a style
// per run of shapes, text as text, cells as quadrilaterals where they are convex, corners to a
// hundredth of a pixel and slivers left out; the SVG writer streams.
#include "ExtendedSupport.h"
#include "Pictures.h"
#include "SurfaceViews.h"
#include "SvgDocument.h"

#include "PictureFile.h"
#include "SvgWriter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace varnel;

namespace {

using namespace surfaces;

QImage RenderSvg(const QString& path, QSize size, double scale, QColor background)
{
    QSvgRenderer renderer(path);
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size) * scale));
    return image;
}

// A PDF rasterised by poppler at dpi, or a null image where poppler-utils is missing.
QImage RenderPdf(const QString& path, int dpi)
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        return {};
    const QString out = path + "-" + QString::number(dpi);
    if (QProcess::execute(pdftoppm, {"-png", "-r", QString::number(dpi), "-singlefile", path, out}) != 0)
        return {};
    return QImage(out + ".png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// How a picture rendered on black and on white agrees with the layer it was exported from, the
// layer's pixel under a rendered one being where the rendered pixel's centre falls.
struct Agreement {
    int seams = 0;     // inside a filled region (2 pixels from its edge): the background shows
    int colours = 0;   // inside: a colour none of the layer's pixels around it has, nor a blend of them
    int interior = 0;  // rendered pixels checked for both
    int worst = 0;
    std::string first;
    std::string Text() const
    {
        return "worst " + std::to_string(worst) + ", " + std::to_string(seams) + " seam and " + std::to_string(colours) + " colour pixels of "
               + std::to_string(interior) + " inside" + (first.empty() ? "" : ", first at " + first);
    }
};

Agreement Compare(const QImage& layer, const QImage& onBlack, const QImage& onWhite)
{
    Agreement a;
    const double scale = double(onBlack.width()) / layer.width();
    const int width = layer.width(), height = layer.height();
    auto at = [](const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; };
    // The layer's pixels with every pixel within two of them drawn.
    std::vector<char> inside(std::size_t(width) * std::size_t(height), 0);
    for (int y = 2; y + 2 < height; ++y)
        for (int x = 2; x + 2 < width; ++x) {
            bool all = true;
            for (int dy = -2; dy <= 2 && all; ++dy)
                for (int dx = -2; dx <= 2 && all; ++dx)
                    all = qAlpha(at(layer, x + dx, y + dy)) == 255;
            inside[std::size_t(y) * std::size_t(width) + std::size_t(x)] = all;
        }
    for (int Y = 0; Y < onBlack.height(); ++Y)
        for (int X = 0; X < onBlack.width(); ++X) {
            const int x = std::min(int((X + 0.5) / scale), width - 1), y = std::min(int((Y + 0.5) / scale), height - 1);
            if (!inside[std::size_t(y) * std::size_t(width) + std::size_t(x)])
                continue;
            ++a.interior;
            const QRgb b = at(onBlack, X, Y), w = at(onWhite, X, Y);
            const int through = std::max({std::abs(qRed(w) - qRed(b)), std::abs(qGreen(w) - qGreen(b)), std::abs(qBlue(w) - qBlue(b))});
            // More than a thirty-second of the background shows through.
            const bool seam = through > 8;
            bool colour = false;
            for (const int shift : {16, 8, 0}) {
                int low = 255, high = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int c = int(at(layer, x + dx, y + dy) >> shift & 0xFF);
                        low = std::min(low, c), high = std::max(high, c);
                    }
                const int c = int(b >> shift & 0xFF);
                colour |= c < low - 4 || c > high + 4;
            }
            a.seams += seam;
            a.worst = std::max(a.worst, through);
            a.colours += colour && !seam;
            if ((seam || colour) && a.first.empty())
                a.first = std::to_string(X) + ", " + std::to_string(Y);
        }
    return a;
}

// The rendered pair as one picture whose alpha is how much it covers: ink for LinesWithinOnePixel.
QImage Coverage(const QImage& onBlack, const QImage& onWhite)
{
    QImage ink(onBlack.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x) {
            const QRgb b = onBlack.pixel(x, y), w = onWhite.pixel(x, y);
            const int through = std::max({qRed(w) - qRed(b), qGreen(w) - qGreen(b), qBlue(w) - qBlue(b)});
            ink.setPixel(x, y, qRgba(0, 0, 0, std::clamp(255 - through, 0, 255)));
        }
    return ink;
}

// Rendered on black and on white, the pictures differ nowhere inside the surface (the background
// does not show through), but for a pixel in a thousand where a coarse mesh folds into slivers;
// the explorer's dense surface not at all. Filled, the colours are the layer's or blends of its
// neighbouring ones, but where the painter's order (far to near, cell by cell) and the layer's
// depth per pixel disagree on what lies in front, under a pixel in a hundred. Every pixel the
// picture covers lies within a pixel of the layer's, and the other way round.
TEST(VectorFileTest, FilledMeshesInSvgAndPdfShowTheLayerWithoutSeams)
{
    QTemporaryDir dir;
    struct Case {
        SceneView view;
        int n;
        QSize size;
        bool dense, pdf;
    };
    std::vector<Case> cases;
    for (const SceneView& view : Views)
        for (const int n : {31, 61})
            cases.push_back({view, n, {320, 300}, false, &view == &Views[0] || &view == &Views[3]});
    cases.push_back({{"the explorer's view", 21, 18, 1e20_x, 1e-20_x, 5}, 301, {800, 600}, true, true});
    for (const Case& c : cases)
        for (const TMeshStyle style : {TMeshStyle::Filled, TMeshStyle::FilledWireframe}) {
            if (c.dense && style == TMeshStyle::FilledWireframe)
                continue;
            const std::string what = std::string(c.view.name) + ", " + std::to_string(c.n) + " x " + std::to_string(c.n)
                                     + (style == TMeshStyle::Filled ? ", filled" : ", filled with wireframe");
            SurfaceView s(c.n, c.view, c.size);
            const QImage layer = s.OnLayer(style);
            const QSize size = layer.size();
            auto expect = [&](const Agreement& a, const std::string& where) {
                EXPECT_GT(a.interior, 2000) << what;
                const bool target = c.dense && where == "PDF at 200 dpi";  // the explorer's way out, printed
                EXPECT_LE(a.seams, target ? 0 : a.interior / 1000) << what << ", " << where << ": " << a.Text();
                if (style == TMeshStyle::Filled) {
                    EXPECT_LE(a.colours, a.interior / 100) << what << ", " << where << ": " << a.Text();
                }
            };

            const QString svg = dir.filePath("surface.svg");
            s.Save(style, svg);
            for (const double scale : {1.0, 3.0}) {
                if (c.dense && scale != 1)
                    continue;
                const QImage black = RenderSvg(svg, size, scale, Qt::black), white = RenderSvg(svg, size, scale, Qt::white);
                expect(Compare(layer, black, white), "SVG at " + std::to_string(int(scale)) + "x");
                if (scale == 1) {
                    EXPECT_EQ(pictures::LinesWithinOnePixel(layer, Coverage(black, white), true), "") << what << ", SVG";
                }
            }

            if (!c.pdf)
                continue;
            const QString pdfOnBlack = dir.filePath("black.pdf"), pdfOnWhite = dir.filePath("white.pdf");
            s.Save(style, pdfOnBlack, TPictureBackground::Parent);
            s.Save(style, pdfOnWhite, TPictureBackground::White);
            for (const int dpi : {72, 200}) {
                if (c.dense && dpi != 200)
                    continue;  // its one target, the size it is printed at
                const QImage black = RenderPdf(pdfOnBlack, dpi), white = RenderPdf(pdfOnWhite, dpi);
                if (black.isNull() || white.isNull()) {
                    GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
                }
                expect(Compare(layer, black, white), "PDF at " + std::to_string(dpi) + " dpi");
                if (dpi == 72) {
                    EXPECT_EQ(pictures::LinesWithinOnePixel(layer, Coverage(black, white), true), "") << what << ", PDF";
                }
            }
        }
}

// Every scene's SVG: well-formed, each run of shapes with one style written with that style once
// (on the shape itself, or on a group of two or more), as many shapes as the canvas drew, text as
// <text> with its characters.
TEST(VectorFileTest, SvgShapesCarryTheirStyleOncePerRun)
{
    QTemporaryDir dir;
    struct Scene {
        const char* name;
        TMeshStyle style;
        bool labels;
    };
    const Scene scenes[] = {{"filled", TMeshStyle::Filled, false},
                            {"filled with wireframe and labels", TMeshStyle::FilledWireframe, true},
                            {"hidden lines", TMeshStyle::HiddenLine, false},
                            {"wireframe and labels", TMeshStyle::Wireframe, true}};
    for (const Scene& scene : scenes) {
        SurfaceView s(31, Views[0]);
        const QString path = dir.filePath("scene.svg");
        std::size_t polygons = 0, lines = 0;
        {
            CanvasRecording recording(s.v.Canvas());
            SavePicture(s.v, [&] {
                s.Scene(scene.style)();
                if (scene.labels) {
                    s.v.Font().SetColor(0xFFD040);
                    s.v.TextOut3D(Point3D(4, 0, 0), Point3D(5, 0, 0), "X < 4 & Y");
                    s.v.TextOut3D(Point3D(0, 4, 0), Point3D(0, 5, 0), "Y");
                }
            }, path.toStdString());
            for (const CanvasRecording::Call& call : recording.Calls()) {
                polygons += call.kind == CanvasRecording::Polygon;
                lines += call.kind == CanvasRecording::Line;
            }
        }
        const svg::Document document = svg::Read(path);
        ASSERT_EQ(document.error, "") << scene.name;
        int styled = 0, fills = 0, texts = 0, strokes = 0;
        for (const svg::Shape& shape : document.shapes) {
            styled += shape.ownStyle;
            fills += shape.tag == "path" && shape.style.value("fill", "none") != "none";
            strokes += shape.tag == "path" && shape.style.value("stroke", "none") != "none";
            texts += shape.tag == "text";
        }
        const int runs = svg::StyleRuns(document);
        EXPECT_EQ(styled + document.groups, runs) << scene.name;
        if (document.groups > 0) {
            EXPECT_GE(document.smallestGroup, 2) << scene.name << ": a group of one";
        }
        EXPECT_LE(std::size_t(fills), polygons) << scene.name;
        EXPECT_GE(double(fills), 0.99 * double(polygons)) << scene.name;
        // The lines, all in one pen, are one path.
        EXPECT_EQ(strokes, lines > 0 ? 1 : 0) << scene.name;
        if (scene.labels) {
            ASSERT_EQ(texts, 2) << scene.name;
            std::vector<QString> written;
            for (const svg::Shape& shape : document.shapes)
                if (shape.tag == "text")
                    written.push_back(shape.text);
            EXPECT_EQ(written, (std::vector<QString>{"X < 4 & Y", "Y"})) << scene.name;
        }
        if (scene.style == TMeshStyle::Filled) {
            EXPECT_LT(runs, int(polygons)) << "the cells share no style at all";
        }
    }
}

// The exact projection, before truncation, of a point on the control, in long double.
QPointF Exact(TVarnel& v, const TPoint3D& P)
{
    v.Project(P);  // brings the axes and the scale up to date
    const TViewer& w = v.Viewer();
    const Extended r = 1 / (w.Distance() - (w.Ix() * P.X + w.Iy() * P.Y + w.Iz() * P.Z));
    return QPointF(double((r * (w.Jx() * P.X + w.Jy() * P.Y) - v.MinX()) * v.Scale()),
                   double((v.MaxY() - r * (w.Kx() * P.X + w.Ky() * P.Y + w.Kz() * P.Z)) * v.Scale()));
}

// One cell alone: a quadrilateral where it is convex, two triangles where it is folded over its
// diagonal or not convex; its corners where the projection puts them, to a hundredth of a pixel
// (no neighbour, so no reach); a cell under a hundredth of a square pixel left out.
TEST(VectorFileTest, ACellIsOneQuadrilateralWhereConvexItsCornersToAHundredthOfAPixel)
{
    QTemporaryDir dir;
    struct Row {
        const char* name;
        std::vector<TPoint3D> corners;  // a, b, d, e: the cell's rows of two
        std::vector<std::size_t> shapes;  // the points of each polygon written
        bool exact;  // no polygon reaches under another or over the fold
    };
    // From above, x to the right and y upwards (the test reads the picture itself).
    const Row rows[] = {
        {"convex", {Point3D(-3.1_x, -2.3_x, 0), Point3D(2.7_x, -2.9_x, 0), Point3D(-2.6_x, 3.3_x, 0), Point3D(3.4_x, 2.2_x, 0)}, {4}, true},
        {"folded", {Point3D(-3, -3, 0), Point3D(3, -3, 0), Point3D(3, 3, 0), Point3D(-3, 3, 0)}, {4, 3}, false},
        {"not convex", {Point3D(-3, -3, 0), Point3D(3, -3, 0), Point3D(-3, 3, 0), Point3D(-2, -2, 0)}, {5, 3}, false},
        {"a sliver", {Point3D(0, 0, 0), Point3D(1e-5_x, 0, 0), Point3D(0, 0.5_x, 0), Point3D(1e-5_x, 0.5_x, 0)}, {}, true},
    };
    for (const Row& row : rows) {
        SurfaceView s(row.corners, 2, 2, {"from above", 0, 90, 1e20_x, 1e-20_x, 4});
        const QString path = dir.filePath("cell.svg");
        s.Save(TMeshStyle::Filled, path);
        const svg::Document document = svg::Read(path);
        ASSERT_EQ(document.error, "") << row.name;
        std::vector<std::size_t> shapes;
        std::vector<QPointF> written;
        for (const svg::Shape& shape : document.shapes)
            if (shape.tag == "path") {
                ASSERT_EQ(shape.subpaths.size(), 1u) << row.name;
                shapes.push_back(shape.subpaths[0].size());
                written.insert(written.end(), shape.subpaths[0].begin(), shape.subpaths[0].end());
            }
        EXPECT_EQ(shapes, row.shapes) << row.name;
        // Each corner written where the projection puts it, and where nothing reaches, nothing else.
        std::vector<QPointF> exact;
        for (const TPoint3D& P : row.corners)
            exact.push_back(Exact(s.v, P));
        if (written.empty())
            continue;
        bool fractional = false;
        for (const QPointF& p : exact) {
            const auto nearest = std::min_element(written.begin(), written.end(), [&](QPointF a, QPointF b) {
                return QLineF(a, p).length() < QLineF(b, p).length();
            });
            EXPECT_LE(std::fabs(nearest->x() - p.x()), 0.005 + 1e-9) << row.name;
            EXPECT_LE(std::fabs(nearest->y() - p.y()), 0.005 + 1e-9) << row.name;
            fractional |= std::fmod(nearest->x() * 2, 1) != 0 || std::fmod(nearest->y() * 2, 1) != 0;
        }
        if (!row.exact)
            continue;
        EXPECT_TRUE(fractional) << row.name << ": every corner on a half pixel";
        for (const QPointF& p : written) {
            EXPECT_TRUE(std::any_of(exact.begin(), exact.end(), [&](QPointF q) { return QLineF(p, q).length() < 0.01; }))
                << row.name << ": a point that is no corner";
        }
    }
}

// Text goes out as XML text, whatever its characters; a rotated one with its turn.
TEST(VectorFileTest, TheSvgWriterWritesAnyText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("text.svg");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        TSvgWriter svg(QSize(200, 100), "a <title> & more", [&](std::string_view bytes) {
            file.write(bytes.data(), qint64(bytes.size()));
        });
        QPainter painter(&svg);
        painter.setPen(Qt::red);
        painter.drawText(QPointF(10, 20), QString("a < b & \"c\" > d") + QChar(0x7) + QString::fromUtf8(" é ✓"));
        painter.translate(50, 50);
        painter.rotate(-30);
        painter.drawText(QPointF(0, 0), "turned");
        painter.end();
        svg.Finish();
    }
    const svg::Document document = svg::Read(path);
    ASSERT_EQ(document.error, "");
    ASSERT_GE(document.shapes.size(), 2u);
    // The painter hands text over in runs of one script and font: the first text is its runs.
    QString first;
    for (std::size_t k = 0; k + 1 < document.shapes.size(); ++k) {
        EXPECT_EQ(document.shapes[k].tag, "text");
        EXPECT_EQ(document.shapes[k].style.value("fill"), "#ff0000");
        first += document.shapes[k].text;
    }
    EXPECT_EQ(first, QString("a < b & \"c\" > d") + QChar(0xFFFD) + QString::fromUtf8(" é ✓"));
    const svg::Shape& turned = document.shapes.back();
    EXPECT_EQ(turned.text, "turned");
    EXPECT_TRUE(turned.attributes.value("transform").startsWith("matrix(0.8660254 -0.5 0.5 0.8660254 50 50"))
        << turned.attributes.value("transform").toStdString();
}

}  // namespace
