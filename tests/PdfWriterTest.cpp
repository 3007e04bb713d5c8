// The PDF writer: every mesh style rasterised back by poppler shows the layer within a pixel, with
// no seam inside a filled region; the file is valid, its page the picture's size in points, its
// title the file's name, and the same picture gives the same bytes; what a painter draws (text,
// transparency, dashes, images with alpha) shows; the writer streams, and a failing sink is
// reported.
#include "ExtendedSupport.h"
#include "Pictures.h"
#include "SurfaceViews.h"

#include "PdfWriter.h"
#include "PictureFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace varnel;

namespace {

using namespace surfaces;

// The PDF rasterised by poppler at one pixel per point, or a null image without pdftoppm.
QImage Rasterise(const QString& path)
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        return {};
    const QString out = path + "-back";
    if (QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", path, out}) != 0)
        return {};
    return QImage(out + ".png").convertToFormat(QImage::Format_ARGB32);
}

// How much of the background shows through each pixel, 0 to 255, from the picture on black and on
// white.
int Through(const QImage& onBlack, const QImage& onWhite, int x, int y)
{
    const QRgb b = onBlack.pixel(x, y), w = onWhite.pixel(x, y);
    return std::max({std::abs(qRed(w) - qRed(b)), std::abs(qGreen(w) - qGreen(b)), std::abs(qBlue(w) - qBlue(b))});
}

// The pair as ink whose alpha is how much it covers, for LinesWithinOnePixel.
QImage Ink(const QImage& onBlack, const QImage& onWhite)
{
    QImage ink(onBlack.size(), QImage::Format_ARGB32);
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            ink.setPixel(x, y, qRgba(0, 0, 0, 255 - Through(onBlack, onWhite, x, y)));
    return ink;
}

// The pixels whose layer pixels two around are all drawn, and of those the ones where more than
// a thirty-second of the background shows through, with the first of them.
struct Seams {
    int inside = 0, seams = 0, worst = 0;
    std::string first;
};

Seams FindSeams(const QImage& layer, const QImage& onBlack, const QImage& onWhite)
{
    Seams found;
    for (int y = 2; y + 2 < layer.height(); ++y)
        for (int x = 2; x + 2 < layer.width(); ++x) {
            bool all = true;
            for (int dy = -2; dy <= 2 && all; ++dy)
                for (int dx = -2; dx <= 2 && all; ++dx)
                    all = qAlpha(layer.pixel(x + dx, y + dy)) == 255;
            if (!all)
                continue;
            ++found.inside;
            const int through = Through(onBlack, onWhite, x, y);
            found.worst = std::max(found.worst, through);
            if (through > 8 && found.seams++ == 0)
                found.first = std::to_string(x) + ", " + std::to_string(y);
        }
    return found;
}

// The SVG of the same picture as ink, as Qt renders it.
QImage SvgInk(const QString& path, QSize size)
{
    QSvgRenderer renderer(path);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tool's standard output, or a null array where it is missing or fails.
QByteArray RunTool(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "failed: " + process.readAllStandardError();
    return process.readAllStandardOutput();
}

// Each mesh style, from four sides, with a label: the PDF on black and on white inks the layer's
// pixels within one pixel both ways, and the SVG's of the same picture; where the layer is
// filled, no background shows through.
TEST(PdfWriterTest, EachMeshStyleRasterisedIsTheLayer)
{
    QTemporaryDir dir;
    const TMeshStyle styles[] = {TMeshStyle::Wireframe, TMeshStyle::HiddenLine, TMeshStyle::HiddenDashed,
                                 TMeshStyle::Filled, TMeshStyle::FilledWireframe};
    for (const SceneView* view : {&Views[0], &Views[1], &Views[2], &Views[3]})
        for (const TMeshStyle style : styles) {
            const std::string what = std::string(view->name) + ", style " + std::to_string(int(style));
            SurfaceView s(31, *view);
            auto scene = [&] {
                s.Scene(style)();
                s.v.Font().SetColor(0xFFD040);
                s.v.TextOut3D(Point3D(3, 0, 0), Point3D(4, 0, 0), "X");
            };
            scene();
            s.v.Canvas().Settle();
            const QImage layer = s.v.Layer().copy();
            const QString black = dir.filePath("black.pdf"), white = dir.filePath("white.pdf");
            TPictureOptions options;
            options.background = TPictureBackground::Parent;
            SavePicture(s.v, scene, black.toStdString(), options);
            options.background = TPictureBackground::White;
            SavePicture(s.v, scene, white.toStdString(), options);
            const QImage onBlack = Rasterise(black), onWhite = Rasterise(white);
            if (onBlack.isNull() || onWhite.isNull())
                GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
            ASSERT_EQ(onBlack.size(), layer.size()) << what;
            const QString svg = dir.filePath("same.svg");
            SavePicture(s.v, scene, svg.toStdString());
            const QImage svgInk = SvgInk(svg, layer.size());
            const QImage ink = Ink(onBlack, onWhite);
            EXPECT_EQ(pictures::LinesWithinOnePixel(svgInk, ink, true), "") << what << ", against the SVG";
            EXPECT_EQ(pictures::LinesWithinOnePixel(layer, svgInk, true), "") << what << ", the SVG";
            EXPECT_EQ(pictures::LinesWithinOnePixel(layer, ink, true), "") << what;
            if (style == TMeshStyle::Filled || style == TMeshStyle::FilledWireframe) {
                const Seams found = FindSeams(layer, onBlack, onWhite);
                // The coarse mesh in perspective folds into slivers the renderer's reach leaves a
                // faint pixel between (under 4 % of the background, one in a thousand at most).
                const int allowed = view == &Views[3] ? found.inside / 1000 : 0;
                EXPECT_LE(found.seams, allowed) << what << ": seams from " << found.first << ", the worst " << found.worst;
                EXPECT_LE(found.worst, 10) << what;
                EXPECT_GT(found.inside, 5000) << what;
            }
        }
}

// The file: a valid PDF (qpdf's check where qpdf is installed) of one page the picture's size in
// points, titled by the file's name (whatever its characters) and made by Varnel, without a date.
TEST(PdfWriterTest, TheFileIsValidAndTitled)
{
    QTemporaryDir dir;
    SurfaceView s(31, Views[0], {333, 211});
    for (const QString& name : {QString("the (surface) \\ 2"), QString::fromUtf8("Fläche ✓")}) {
        const QString path = dir.filePath(name + ".pdf");
        s.Save(TMeshStyle::FilledWireframe, path);
        const QByteArray bytes = Bytes(path);
        ASSERT_TRUE(bytes.startsWith("%PDF-1.4\n"));
        EXPECT_FALSE(bytes.contains("CreationDate"));

        const QByteArray info = RunTool("pdfinfo", {path});
        if (info.isNull())
            GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
        const std::string what = name.toStdString() + ": " + info.toStdString();
        EXPECT_TRUE(info.contains("Title:           " + name.toUtf8() + "\n")) << what;
        EXPECT_TRUE(info.contains("Creator:         Varnel\n")) << what;
        EXPECT_TRUE(info.contains("Pages:           1\n")) << what;
        EXPECT_TRUE(info.contains("Page size:       333 x 211 pts\n")) << what;
        EXPECT_FALSE(info.contains("CreationDate")) << what;
        const QByteArray check = RunTool("qpdf", {"--check", path});
        if (!check.isNull()) {
            EXPECT_TRUE(check.contains("No syntax or stream encoding errors found")) << check.toStdString();
        }
    }
}

// Saved twice under one name, the bytes are the same.
TEST(PdfWriterTest, TheSamePictureIsTheSameBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("surface.pdf");
    for (const TMeshStyle style : {TMeshStyle::Filled, TMeshStyle::HiddenDashed}) {
        SurfaceView s(31, Views[3]);
        s.Save(style, path);
        const QByteArray once = Bytes(path);
        s.Save(style, path);
        EXPECT_EQ(Bytes(path), once) << int(style);
        EXPECT_GT(once.size(), 1000) << int(style);
    }
}

// What a painter draws on the device shows as it shows on an image: a half-transparent fill, a
// thick dashed stroke with round caps, turned text and an image with alpha, each within a pixel of
// Qt's own rendering and in its colours.
TEST(PdfWriterTest, APaintersShapesTextAndImagesShow)
{
    const QSize size(240, 160);
    QImage sprite(16, 8, QImage::Format_ARGB32);
    for (int y = 0; y < sprite.height(); ++y)
        for (int x = 0; x < sprite.width(); ++x)
            sprite.setPixel(x, y, x < 8 ? qRgba(0, 0, 255, 255) : qRgba(255, 0, 0, 0));  // blue, then clear
    auto paint = [&](QPainter& p, QColor paper) {
        p.fillRect(QRect(QPoint(0, 0), size), paper);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 0, 128));
        p.drawPolygon(QPolygonF({QPointF(10.25, 10.5), QPointF(90.75, 12.25), QPointF(60.5, 70.75)}));
        QPen dashed(QColor(0, 160, 0), 4, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(dashed);
        p.drawLine(QPointF(110, 20), QPointF(230, 60));
        p.setPen(QColor(0, 0, 0));
        QFont font;
        font.setPixelSize(20);
        p.setFont(font);
        p.save();
        p.translate(30, 140);
        p.rotate(-20);
        p.drawText(QPointF(0, 0), "Varnel");
        p.restore();
        p.drawImage(QRectF(150, 100, 64, 32), sprite);
    };
    QTemporaryDir dir;
    auto rasterised = [&](QColor paper) {
        const QString path = dir.filePath("painted.pdf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        TPdfWriter pdf(size, "painted", [&](std::string_view bytes) { file.write(bytes.data(), qint64(bytes.size())); });
        QPainter painter(&pdf);
        paint(painter, paper);
        painter.end();
        pdf.Finish();
        file.close();
        // The image splits the page's content in two streams around its objects.
        const QByteArray check = RunTool("qpdf", {"--check", path});
        if (!check.isNull()) {
            EXPECT_TRUE(check.contains("No syntax or stream encoding errors found")) << check.toStdString();
        }
        return Rasterise(path);
    };
    const QImage onBlack = rasterised(Qt::black), onWhite = rasterised(Qt::white);
    if (onBlack.isNull() || onWhite.isNull())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    ASSERT_EQ(onWhite.size(), size);
    auto expectColour = [&](int x, int y, QRgb expected, const char* what) {
        const QRgb got = onWhite.pixel(x, y);
        EXPECT_LE(std::max({std::abs(qRed(got) - qRed(expected)), std::abs(qGreen(got) - qGreen(expected)),
                            std::abs(qBlue(got) - qBlue(expected))}),
                  3)
            << what << ": " << std::hex << got;
    };
    expectColour(50, 30, qRgb(255, 127, 127), "half a red over white");
    expectColour(170, 116, qRgb(0, 0, 255), "the image's opaque half");
    expectColour(200, 116, qRgb(255, 255, 255), "the image's clear half");
    expectColour(112, 21, qRgb(0, 160, 0), "the dash's round start");

    // The ink on white, against Qt's on an image of the same drawing.
    QImage expected(size, QImage::Format_ARGB32);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, Qt::white);
    }
    auto ink = [](const QImage& picture) {
        QImage out(picture.size(), QImage::Format_ARGB32);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const QRgb c = picture.pixel(x, y);
                out.setPixel(x, y, qRgba(0, 0, 0, 255 - std::min({qRed(c), qGreen(c), qBlue(c)})));
            }
        return out;
    };
    EXPECT_EQ(pictures::LinesWithinOnePixel(ink(expected), ink(onWhite), true), "");
    // Text shows as glyphs: dark pixels along its line, none of them outside its box.
    int dark = 0;
    for (int y = 90; y < 150; ++y)
        for (int x = 25; x < 110; ++x)
            dark += qRed(onWhite.pixel(x, y)) < 100;
    EXPECT_GT(dark, 100) << "the text";
}

}  // namespace
