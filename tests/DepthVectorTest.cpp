// Hiding mesh styles where the canvas cannot lend its pixels: on a painter over an image, through
// the canvas's recorded lines, and in SVG and PDF files rendered back, the lines show where the
// layer's picture of the same view shows them, and a line hidden on the layer is absent.
#include "Pictures.h"
#include "SurfaceViews.h"
#include "ExtendedSupport.h"

#include "PainterTarget.h"
#include "PictureFile.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPicture>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace varnel;

namespace {

using namespace surfaces;

struct Style {
    const char* name;
    TMeshStyle style;
};
const Style Styles[] = {
    {"hidden-line", TMeshStyle::HiddenLine},
    {"hidden-dashed", TMeshStyle::HiddenDashed},
    {"filled with wireframe", TMeshStyle::FilledWireframe},
};

// Which pixels of a picture are line: the pen's white, or ink above half for a picture rendered
// back with smoothing.
using Ink = std::function<bool(QRgb)>;
const Ink White = [](QRgb p) { return p == 0xFFFFFFFFu; };
const Ink Opaque = [](QRgb p) { return qAlpha(p) > 127; };

bool Inked(const QImage& image, const Ink& ink, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && ink(image.pixel(x, y));
}

bool InkedNear(const QImage& image, const Ink& ink, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (Inked(image, ink, x + dx, y + dy))
                return true;
    return false;
}

// How an exported picture's lines agree with the layer's: each picture's line pixels within a
// pixel of the other's, and the exported ones where the layer hides a line (a pixel of the
// see-through wireframe more than a pixel from any line the layer shows).
struct Agreement {
    int screen = 0, screenMet = 0;
    int exported = 0, exportedMet = 0;
    int hidden = 0, hiddenInked = 0;

    std::string Text() const
    {
        return std::to_string(screenMet) + " of " + std::to_string(screen) + " layer line pixels met, "
               + std::to_string(exportedMet) + " of " + std::to_string(exported) + " exported ones met, "
               + std::to_string(hiddenInked) + " of " + std::to_string(hidden) + " hidden pixels inked";
    }
};

Agreement Compare(const QImage& screen, const QImage& exported, const Ink& ink, const QImage& wireframe)
{
    Agreement a;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            if (Inked(screen, White, x, y)) {
                ++a.screen;
                a.screenMet += InkedNear(exported, ink, x, y);
            }
            if (Inked(exported, ink, x, y)) {
                ++a.exported;
                a.exportedMet += InkedNear(screen, White, x, y);
            }
            if (Inked(wireframe, White, x, y) && !InkedNear(screen, White, x, y)) {
                ++a.hidden;
                a.hiddenInked += Inked(exported, ink, x, y);
            }
        }
    return a;
}

void ExpectAgreement(const Agreement& a, const std::string& what)
{
    EXPECT_GE(a.screenMet, 0.995 * a.screen) << what << ": " << a.Text();
    EXPECT_GE(a.exportedMet, 0.995 * a.exported) << what << ": " << a.Text();
    EXPECT_LE(a.hiddenInked, 1 + 0.005 * a.hidden) << what << ": " << a.Text();
}

TEST(DepthVectorTest, PainterPictureHasTheLayersLinesAndNoHiddenOne)
{
    for (const int n : {31, 61})
        for (const SceneView& view : Views)
            for (const Style& style : Styles) {
                const std::string what = std::to_string(n) + " x " + std::to_string(n) + ", " + view.name + ", "
                                         + style.name;
                SurfaceView s(n, view);
                const QImage wireframe = s.OnLayer(TMeshStyle::Wireframe);
                const QImage screen = s.OnLayer(style.style);
                const Agreement a = Compare(screen, s.OnPainter(style.style), White, wireframe);
                ExpectAgreement(a, what);
                if (style.style != TMeshStyle::HiddenDashed) {
                    EXPECT_GT(a.hidden, n == 31 ? 150 : 20) << what << ": too little hidden for the test to tell";
                }
            }
}

// The lines the canvas is given, each walked as the layer walks a line (with both ends), cover
// the very pixels the layer shows, up to where a run's own line leaves the segment's steps.
TEST(DepthVectorTest, CanvasLinesCoverTheLayersPixels)
{
    for (const SceneView& view : Views)
        for (const Style& style : Styles) {
            const std::string what = std::string(view.name) + ", " + style.name;
            SurfaceView s(31, view);
            const QImage screen = s.OnLayer(style.style);
            QImage walked(screen.size(), QImage::Format_ARGB32_Premultiplied);
            walked.fill(Qt::transparent);
            {
                CanvasRecording recording(s.v.Canvas());  // an observed canvas lends no pixels
                s.Scene(style.style)();
                for (const CanvasRecording::Call& call : recording.Calls())
                    if (call.kind == CanvasRecording::Line) {
                        ForLinePixels(walked.width(), walked.height(), call.points[0], call.points[1],
                                      [&](int x, int y) { walked.setPixel(x, y, 0xFFFFFFFFu); });
                        for (const TPoint p : call.points)
                            if (walked.rect().contains(p.X, p.Y))
                                walked.setPixel(p.X, p.Y, 0xFFFFFFFFu);
                    }
            }
            int onScreen = 0, onWalked = 0, both = 0;
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x) {
                    onScreen += Inked(screen, White, x, y);
                    onWalked += Inked(walked, White, x, y);
                    both += Inked(screen, White, x, y) && Inked(walked, White, x, y);
                }
            // Dashes are short runs, each its own line between its ends.
            const double share = style.style == TMeshStyle::HiddenDashed ? 0.95 : 0.98;
            EXPECT_GE(both, share * onScreen) << what << ": " << both << " of " << onScreen << " layer pixels walked";
            EXPECT_GE(both, share * onWalked) << what << ": " << both << " of " << onWalked << " walked pixels on the layer";
        }
}

// Hidden-dashed draws about every other stretch of a hidden line; hidden-line none of it.
TEST(DepthVectorTest, HiddenRunsAreDashed)
{
    for (const SceneView& view : Views) {
        SurfaceView s(31, view);
        const QImage wireframe = s.OnLayer(TMeshStyle::Wireframe);
        const QImage screen = s.OnLayer(TMeshStyle::HiddenLine);
        const QImage dashed = s.OnPainter(TMeshStyle::HiddenDashed);
        const Agreement a = Compare(screen, dashed, White, wireframe);
        EXPECT_GT(a.hidden, 150) << view.name;
        EXPECT_GE(a.hiddenInked, 0.3 * a.hidden) << view.name << ": " << a.Text();
        EXPECT_LE(a.hiddenInked, 0.7 * a.hidden) << view.name << ": " << a.Text();
    }
}

// Nothing hidden: each line goes to the canvas whole, exactly as the see-through style draws it.
TEST(DepthVectorTest, ALineThatShowsWholeIsDrawnWhole)
{
    std::vector<TPoint3D> plane;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            plane.push_back(Point3D(r - 2.5_x, c - 3, 0.3_x * r - 0.2_x * c));
    const TMeshView mesh = TMeshView::Packed(plane.data(), 6, 7);
    PlacedView placed(200, 200);
    TVarnel& v = placed.view;
    v.SetWindow(-5, 5, -5, 5);
    auto lines = [&](TMeshStyle style) {
        CanvasRecording recording(v.Canvas());
        v.Clear();
        v.Mesh3D(mesh, style);
        std::vector<std::pair<TPoint, TPoint>> drawn;
        for (const CanvasRecording::Call& call : recording.Calls())
            if (call.kind == CanvasRecording::Line)
                drawn.push_back({call.points[0], call.points[1]});
        return drawn;
    };
    const auto wireframe = lines(TMeshStyle::Wireframe);
    ASSERT_EQ(wireframe.size(), std::size_t(6 * 6 + 7 * 5));
    for (const TMeshStyle style : {TMeshStyle::HiddenLine, TMeshStyle::HiddenDashed, TMeshStyle::FilledWireframe})
        EXPECT_TRUE(lines(style) == wireframe) << int(style);
}

// A run of one pixel is drawn as a line that leaves a mark: a painter (Qt's, and PDF viewers')
// draws nothing for a line of no length.
TEST(DepthVectorTest, ALonePixelShows)
{
    const TPoint3D points[2] = {Point3D(0.1_x, 0.1_x, 0), Point3D(0.2_x, 0.2_x, 0)};  // one pixel
    const TMeshView mesh = TMeshView::Packed(points, 1, 2);
    PlacedView placed(40, 40);
    TVarnel& v = placed.view;
    v.SetWindow(-20, 20, -20, 20);
    v.Pen().SetColor(clWhite);
    const TPoint at = v.Project(points[0]);
    ASSERT_TRUE(at == v.Project(points[1]));
    QImage device(40, 40, QImage::Format_ARGB32_Premultiplied);
    device.fill(Qt::transparent);
    {
        QPainter painter(&device);
        TPainterTarget target(v, painter, device.size());
        v.Clear();
        v.Mesh3D(mesh, TMeshStyle::HiddenLine);
        v.Canvas().ReleaseContext();
    }
    EXPECT_TRUE(Inked(device, White, at.X, at.Y));
    EXPECT_LE(InkedPixels(device), 2);
}

// Segments that run out of the picture are cut at its edge, not left out: zoomed in on a plane
// (nothing hidden) so that most segments cross an edge, the painter's picture has the
// see-through picture's lines, each within a pixel, up to the edges.
TEST(DepthVectorTest, LinesRunToThePicturesEdge)
{
    std::vector<TPoint3D> plane;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c)
            plane.push_back(Point3D(r - 4, c - 4, 0.1_x * r - 0.15_x * c));
    const TMeshView mesh = TMeshView::Packed(plane.data(), 9, 9);
    PlacedView placed(160, 150);
    TVarnel& v = placed.view;
    v.SetWindow(-1.5_x, 1.5_x, -1.5_x, 1.5_x);
    v.Pen().SetColor(clWhite);
    auto onPainter = [&](TMeshStyle style) {
        QImage device(160, 150, QImage::Format_ARGB32_Premultiplied);
        device.fill(Qt::transparent);
        QPainter painter(&device);
        TPainterTarget target(v, painter, device.size());
        v.Clear();
        v.Mesh3D(mesh, style);
        v.Canvas().ReleaseContext();
        return device;
    };
    const QImage wireframe = onPainter(TMeshStyle::Wireframe);
    int edge = 0;
    for (int x = 0; x < wireframe.width(); ++x)
        edge += Inked(wireframe, White, x, 0) + Inked(wireframe, White, x, wireframe.height() - 1);
    ASSERT_GT(edge, 4) << "no line crosses the edge";
    for (const TMeshStyle style : {TMeshStyle::HiddenLine, TMeshStyle::HiddenDashed})
        EXPECT_EQ(pictures::LinesWithinOnePixel(wireframe, onPainter(style)), "") << int(style);
}

// The explorer's way out: SavePicture to SVG and PDF, rendered back.
TEST(DepthVectorTest, SvgAndPdfHaveTheLayersLinesAndNoHiddenOne)
{
    QTemporaryDir dir;
    for (const SceneView& view : {Views[0], Views[3]}) {
        SurfaceView s(31, view);
        const QImage wireframe = s.OnLayer(TMeshStyle::Wireframe);
        const QImage screen = s.OnLayer(TMeshStyle::HiddenLine);
        const QString svg = dir.filePath("surface.svg");
        SavePicture(s.v, s.Scene(TMeshStyle::HiddenLine), svg.toStdString());
        QSvgRenderer renderer(svg);
        ASSERT_TRUE(renderer.isValid());
        QImage back(screen.size(), QImage::Format_ARGB32_Premultiplied);
        back.fill(Qt::transparent);
        {
            QPainter painter(&back);
            renderer.render(&painter, QRectF(0, 0, back.width(), back.height()));
        }
        ExpectAgreement(Compare(screen, back, Opaque, wireframe), std::string("SVG, ") + view.name);

        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            continue;  // poppler-utils is not installed: the SVG alone
        // Black lines on the paper, taken as ink on a transparent picture.
        const QString pdf = dir.filePath("surface.pdf");
        s.v.Pen().SetColor(clBlack);
        SavePicture(s.v, s.Scene(TMeshStyle::HiddenLine), pdf.toStdString());
        ASSERT_EQ(QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", pdf, dir.filePath("back")}), 0);
        const QImage paper(dir.filePath("back.png"));
        ASSERT_EQ(paper.size(), screen.size());
        QImage ink(paper.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < ink.height(); ++y)
            for (int x = 0; x < ink.width(); ++x) {
                const QRgb p = paper.pixel(x, y);
                ink.setPixel(x, y, qRgba(0, 0, 0, 255 - std::min({qRed(p), qGreen(p), qBlue(p)})));
            }
        ExpectAgreement(Compare(screen, ink, Opaque, wireframe), std::string("PDF, ") + view.name);
    }
}

// Rendered back from SVG, each hiding style's lines lie within a pixel of the layer's both ways,
// in every view: a run reaches its segment's end, and a lone pixel's mark its neighbour, only so
// far as the layer draws there (a pixel past it, the line's cap shows half a pixel further).
TEST(DepthVectorTest, SvgLinesAreTheLayersWithinOnePixel)
{
    QTemporaryDir dir;
    const QString svg = dir.filePath("surface.svg");
    for (const SceneView& view : Views)
        for (const Style& style : Styles) {
            SurfaceView s(31, view);
            const QImage layer = s.OnLayer(style.style);
            s.Save(style.style, svg);
            QSvgRenderer renderer(svg);
            ASSERT_TRUE(renderer.isValid());
            QImage back(layer.size(), QImage::Format_ARGB32_Premultiplied);
            back.fill(Qt::transparent);
            {
                QPainter painter(&back);
                renderer.render(&painter, QRectF(0, 0, back.width(), back.height()));
            }
            EXPECT_EQ(pictures::LinesWithinOnePixel(layer, back, true), "") << view.name << ", " << style.name;
        }
}

// A smoothed layer is one the canvas cannot lend either: its lines are the plain layer's.
TEST(DepthVectorTest, ASmoothedLayerHasThePlainLayersLines)
{
    for (const SceneView& view : {Views[0], Views[3]}) {
        SurfaceView s(31, view);
        const QImage wireframe = s.OnLayer(TMeshStyle::Wireframe);
        const QImage screen = s.OnLayer(TMeshStyle::HiddenLine);
        s.v.SetAntialiasing(true);
        ExpectAgreement(Compare(screen, s.OnLayer(TMeshStyle::HiddenLine), Opaque, wireframe), view.name);
    }
}

// Filling the cells on a painter leaves the canvas's brush as it was, so that text drawn after
// the mesh has the same clear background as on the layer.
TEST(DepthVectorTest, TextAfterAFilledMeshKeepsItsClearBackground)
{
    SurfaceView s(31, Views[0]);
    s.v.Brush().SetColor(0x00FF00);  // solid, and nowhere in the colour map
    s.v.Font().SetColor(clWhite);
    const TPoint3D at = Point3D(0, -3.8_x, 3.5_x), towards = Point3D(0, 3.8_x, 3.5_x);
    QImage device(s.v.Width(), s.v.Height(), QImage::Format_ARGB32_Premultiplied);
    device.fill(Qt::transparent);
    {
        QPainter painter(&device);
        TPainterTarget target(s.v, painter, device.size());
        s.Scene(TMeshStyle::Filled)();
        s.v.TextOut3D(at, towards, "label");
        s.v.Canvas().ReleaseContext();
    }
    int brushPixels = 0, textPixels = 0;
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x) {
            brushPixels += device.pixel(x, y) == 0xFF00FF00u;
            const QRgb p = device.pixel(x, y);
            textPixels += qAlpha(p) > 0 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);  // white, smoothed
        }
    EXPECT_GT(textPixels, 10) << "the text is not in the picture";
    EXPECT_EQ(brushPixels, 0) << "the text has the brush behind it";
}

// Deciding what shows takes a depth per pixel of the target: a target too large for that is
// refused with a message before anything is drawn, not drawn with its hidden lines.
TEST(DepthVectorTest, ATargetTooLargeForItsDepthIsRefused)
{
    SurfaceView s(31, Views[0]);
    QPicture record;
    QPainter painter(&record);
    TPainterTarget target(s.v, painter, QSize(10000, 10000));
    for (const TMeshStyle style : {TMeshStyle::HiddenLine, TMeshStyle::FilledWireframe}) {
        s.v.Clear();
        CanvasRecording recording(s.v.Canvas());
        try {
            s.v.Mesh3D(s.mesh, style);
            ADD_FAILURE() << int(style) << ": no error";
        } catch (const EOutOfResources& error) {
            EXPECT_STREQ(error.what(), "Not enough memory for the depth of a picture of 10000 x 10000 pixels");
        }
        EXPECT_TRUE(recording.Calls().empty()) << int(style) << ": drawn before the refusal";
    }
    // Filled alone needs no depth.
    s.v.Mesh3D(s.mesh, TMeshStyle::Filled);
}

}  // namespace

