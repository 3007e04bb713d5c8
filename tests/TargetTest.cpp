// The canvas's targets: a control drawing into layers of its own (TImageTarget) or onto any
// painter (TPainterTarget) with the same projection and primitives, and the default settings
// keeping the layer's bytes.
#include "Pictures.h"

#include "ImageTarget.h"
#include "PainterTarget.h"
#include "QtBridge.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace varnel;

namespace {

using pictures::Digest;
using pictures::GraphView;

// Digests of layers drawn before the drawing settings and targets existed: with every setting at
// its default, and after a setting went on and off again, the layer holds those very bytes.
TEST(DefaultPixelsTest, LayersKeepTheirBytesWithEverySettingAtItsDefault)
{
    struct Row {
        const char* name;
        int width, height;
        Extended latitude, longitude;
        const char* digest;
    };
    const Row rows[] = {
        {"xy shapes", 194, 173, 0, 0, "262e56b9e21f45449befabd8afa1f8cd072dfc53468506e8750f8515f0a00b19"},
        {"yz shapes", 194, 173, 90, 0, "3b6a47a9c9d0e082e9ab9b667f96d5d91f6aecdc84876f5946a873c5ec01cbed"},
        {"zx shapes", 194, 173, 0, 90, "a5425b0365fac3e41c37a77b922321df672243b820b5ec8fc362bb86650b1ad1"},
        {"3D shapes", 171, 150, 30, 30, "4037de5cc842a42817f6399d9f75007f25930062b1f4d79d134ee1b96ea30bed"},
    };
    for (const Row& row : rows)
        for (int toggled = 0; toggled < 2; ++toggled) {
            PlacedView placed(row.width, row.height);
            TVarnel& v = placed.view;
            v.Viewer().SetLatitude(row.latitude);
            v.Viewer().SetLongitude(row.longitude);
            if (toggled) {
                v.SetAntialiasing(true);
                v.SetHighResolution(true);
                pictures::DrawShapes(v);
                v.SetAntialiasing(false);
                v.SetHighResolution(false);
            }
            pictures::DrawShapes(v);
            EXPECT_EQ(Digest(v.Layer()), row.digest) << row.name << (toggled ? ", settings toggled" : "");
        }

    auto graph = GraphView();
    const TSurfaceGrid grid;
    DrawGraph(graph->view, grid);
    EXPECT_EQ(Digest(graph->view.Layer()), "ef69c8bdbcb02454637305908a9006b11af25a23d4d56506abb85f747590c170");
    graph->view.Pen().SetWidth(3);
    DrawGraph(graph->view, grid);
    EXPECT_EQ(Digest(graph->view.Layer()), "31d4c8aee254d2ba26da013c37d3b8721420d67f84a3c5a357327d6f4131f911");
}

// An image target at ratio 1 draws the layer's very pixels, and the screen's layer keeps its
// own picture meanwhile, erasing included.
TEST(ImageTargetTest, DrawsTheLayersPixelsAndLeavesTheScreenAlone)
{
    auto graph = GraphView();
    const TSurfaceGrid grid;
    DrawGraph(graph->view, grid);
    const QImage screen = graph->view.Layer().copy();

    graph->view.Viewer().SetLongitude(21);
    QImage picture;
    {
        TImageTarget target(graph->view, QSize(383, 378));
        DrawGraph(graph->view, grid);
        picture = target.Picture();
    }
    EXPECT_TRUE(graph->view.Layer() == screen) << "the screen's layer changed";
    EXPECT_TRUE(picture == screen);

    // Another size: the projection follows it (the window fitted into 200 x 100).
    TImageTarget small(graph->view, QSize(200, 100));
    graph->view.Clear();
    graph->view.MoveTo3D(Point3D(0, 0, 0));
    graph->view.LineTo3D(Point3D(0, 0, 0));
    const QImage dot = small.Picture();
    ASSERT_EQ(dot.size(), QSize(200, 100));
    EXPECT_EQ(InkedPixels(dot), 1);
    const TPoint centre = graph->view.Project(Point3D(0, 0, 0));
    EXPECT_EQ(centre.X, 50);
    EXPECT_EQ(centre.Y, 50);
    EXPECT_NE(qAlpha(dot.pixel(50, 50)), 0);
}

TEST(ImageTargetTest, RefusesABadScaleAndASecondTarget)
{
    PlacedView placed;
    EXPECT_THROW(TImageTarget(placed.view, QSize(10, 10), 0), EInvalidOperation);
    TImageTarget first(placed.view, QSize(10, 10));
    QImage device(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&device);
    EXPECT_THROW(TPainterTarget(placed.view, painter, QSize(10, 10)), EInvalidOperation);
}

// Clear on a painter target paints the chosen background, or leaves the device as it was.
TEST(PainterTargetTest, ClearFillsTheBackgroundOrLeavesTheDevice)
{
    PlacedView placed(40, 30);
    for (const bool withBackground : {false, true}) {
        QImage device(40, 30, QImage::Format_ARGB32_Premultiplied);
        device.fill(Qt::green);
        {
            QPainter painter(&device);
            TPainterTarget target(placed.view, painter, QSize(40, 30),
                                  withBackground ? std::optional<QColor>(Qt::white) : std::nullopt);
            placed.view.Clear();
        }
        EXPECT_EQ(device.pixel(20, 15), withBackground ? qRgb(255, 255, 255) : qRgb(0, 255, 0)) << withBackground;
    }
}

// On a painter of an image the same scene's lines lie within one pixel of the layer's, and the
// painter comes back in the state it was given in.
TEST(PainterTargetTest, LinesLieWithinOnePixelOfTheLayers)
{
    auto graph = GraphView();
    const TSurfaceGrid grid;
    DrawGraph(graph->view, grid);
    QImage device(383, 378, QImage::Format_ARGB32_Premultiplied);
    device.fill(Qt::transparent);
    {
        QPainter painter(&device);
        painter.setPen(Qt::red);
        TPainterTarget target(graph->view, painter, QSize(383, 378));
        DrawGraph(graph->view, grid);
        graph->view.Canvas().ReleaseContext();
        EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
        EXPECT_TRUE(painter.transform().isIdentity());
    }
    EXPECT_EQ(pictures::LinesWithinOnePixel(device, graph->view.Layer()), "");
}

// A rectangle one row or one column high covers its pixels on the layer and on a painter (Qt
// stroked its outline, folded onto itself, without the first pixel on a painter, and a single
// pixel's not at all).
TEST(PainterTargetTest, ThinRectanglesCoverTheLayersPixels)
{
    const TRect rects[] = {{20, 10, 36, 11}, {20, 10, 21, 26}, {20, 10, 21, 11}, {20, 10, 22, 12}, {20, 10, 36, 13}};
    for (const TRect& r : rects) {
        SCOPED_TRACE(std::to_string(r.Width()) + " x " + std::to_string(r.Height()));
        PlacedView placed(60, 40);
        TCanvas& canvas = placed.view.Canvas();
        placed.view.Clear();
        canvas.Brush().SetStyle(bsSolid);
        canvas.Brush().SetColor(clRed);
        canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        canvas.Settle();
        const QImage layer = placed.view.Layer();
        QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            TPainterTarget target(placed.view, painter, QSize(60, 40));
            canvas.Brush().SetStyle(bsSolid);
            canvas.Brush().SetColor(clRed);
            canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
            canvas.ReleaseContext();
        }
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                ASSERT_EQ(qAlpha(layer.pixel(x, y)) != 0, inside) << "layer " << x << ", " << y;
                ASSERT_EQ(qAlpha(image.pixel(x, y)) != 0, inside) << "painter " << x << ", " << y;
            }
    }
}

}  // namespace

// Text on the layer (its shapes kept from one drawing to the next) has the very pixels a painter
// of an image of the same resolution gets from Qt's own drawText, at once and again, at ratios 1
// and 2, smooth or not, in fonts that fall back, kern, join right to left or slant.
TEST(PainterTargetTest, TextHasTheLayersPixels)
{
    const char* const texts[] = {"0", "-0.25", "1e+20", "−3", "AVATAR To Wa", "Ünïcødé ﬁ", "日本語 42", "שלום 12", "x", " ", "two\nlines", "tab\tbed", "e\u0301"};
    struct FontCase {
        int height;
        unsigned style;
        int escapement;
    };
    const FontCase fonts[] = {{0, 0, 0}, {-20, fsBold, 0}, {13, fsItalic, 0}, {-15, 0, 300}};
    constexpr int width = 260, height = 300;
    for (const double ratio : {1.0, 2.0})
        for (const bool smooth : {false, true})
            for (const FontCase& fc : fonts) {
                auto write = [&](TVarnel& v) {
                    TFont& font = v.Canvas().Font();
                    if (fc.height != 0)
                        font.SetHeight(fc.height);
                    font.SetStyle(fc.style);
                    font.SetEscapement(fc.escapement);
                    font.SetColor(0x2040C0);
                    v.Canvas().Brush().SetStyle(bsClear);
                    int y = 60;
                    for (const char* text : texts) {
                        v.Canvas().TextOut(7 + y / 3, y, text);
                        y += 14;
                    }
                };
                PlacedView placed(width, height);
                placed.view.SetPixelRatio(ratio);
                placed.view.SetAntialiasing(smooth);
                QImage device(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
                device.setDevicePixelRatio(ratio);
                device.fill(Qt::transparent);
                {
                    QPainter painter(&device);
                    painter.setRenderHint(QPainter::Antialiasing, smooth);
                    TPainterTarget target(placed.view, painter, QSize(width, height));
                    write(placed.view);
                    placed.view.Canvas().ReleaseContext();
                }
                for (int again = 0; again < 2; ++again) {
                    placed.view.Clear();
                    write(placed.view);
                    QImage layer = placed.view.Layer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                    layer.setDevicePixelRatio(ratio);
                    int differing = 0, inked = 0;
                    for (int y = 0; y < device.height(); ++y)
                        for (int x = 0; x < device.width(); ++x) {
                            differing += layer.pixel(x, y) != device.pixel(x, y);
                            inked += qAlpha(device.pixel(x, y)) != 0;
                        }
                    EXPECT_GT(inked, 500);
                    EXPECT_EQ(differing, 0) << "ratio " << ratio << (smooth ? ", smooth" : "") << ", font height "
                                            << fc.height << ", style " << fc.style << ", drawing " << again + 1;
                }
            }
}

// Text over pixels already drawn (opaque, translucent and clear ones, as lines and fills leave
// them) has the pixels Qt's drawText gives over the same pixels, in the same cases as above and
// with a background cell, also where the text runs off the layer's edges.
TEST(PainterTargetTest, TextOverDrawnPixelsHasQtsPixels)
{
    constexpr int width = 200, height = 120;
    auto pattern = [](int x, int y) -> std::uint32_t {
        switch ((x / 3 + y / 5) % 4) {
        case 0: return 0;
        case 1: return 0x80402010u + std::uint32_t(x % 16) * 0x00010001u;
        default: return 0xFF000000u | (std::uint32_t(x * 37 + y * 91) * 0x00050301u & 0xFFFFFFu);
        }
    };
    struct FontCase {
        int height;
        unsigned style;
        int escapement;
    };
    const FontCase fonts[] = {{0, 0, 0}, {-20, fsBold, 0}, {13, fsItalic, 0}, {-15, 0, 300}, {-13, 0, 900}};
    const char* const texts[] = {"-0.25", "1e+20", "AVATAR To Wa", "Ünïcødé ﬁ", "日本語 42", "שלום 12", "e\u0301"};
    const TPoint places[] = {{-6, -4}, {150, 104}, {60, 40}, {-30, 70}, {170, 10}, {3, 2}};
    for (const bool smooth : {false, true})
        for (const bool filled : {false, true})
            for (const FontCase& fc : fonts) {
                auto write = [&](TVarnel& v) {
                    TFont& font = v.Canvas().Font();
                    if (fc.height != 0)
                        font.SetHeight(fc.height);
                    font.SetStyle(fc.style);
                    font.SetEscapement(fc.escapement);
                    font.SetColor(0xC04020);
                    v.Canvas().Brush().SetStyle(filled ? bsSolid : bsClear);
                    v.Canvas().Brush().SetColor(0x30A050);
                    for (std::size_t k = 0; k < std::size(texts); ++k) {
                        const TPoint at = places[k % std::size(places)];
                        v.Canvas().TextOut(at.X + int(k), at.Y + int(k) * 3, texts[k]);
                    }
                };
                PlacedView placed(width, height);
                placed.view.SetAntialiasing(smooth);
                QImage device(width, height, QImage::Format_ARGB32_Premultiplied);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        device.setPixel(x, y, pattern(x, y));
                {
                    QPainter painter(&device);
                    painter.setRenderHint(QPainter::Antialiasing, smooth);
                    TPainterTarget target(placed.view, painter, QSize(width, height));
                    write(placed.view);
                    placed.view.Canvas().ReleaseContext();
                }
                for (int again = 0; again < 2; ++again) {
                    placed.view.Clear();
                    TCanvas& canvas = placed.view.Canvas();
                    const std::optional<TPixelTarget> lent = smooth ? canvas.SmoothTarget() : canvas.DirectTarget();
                    ASSERT_TRUE(lent.has_value());
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            lent->pixels[y * lent->perLine + x] = pattern(x, y);
                    write(placed.view);
                    const QImage layer = placed.view.Layer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                    int differing = 0, changed = 0;
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) {
                            differing += layer.pixel(x, y) != device.pixel(x, y);
                            changed += device.pixel(x, y) != pattern(x, y);
                        }
                    EXPECT_GT(changed, 500);
                    EXPECT_EQ(differing, 0) << (smooth ? "smooth, " : "") << (filled ? "filled, " : "") << "font height "
                                            << fc.height << ", style " << fc.style << ", escapement " << fc.escapement
                                            << ", drawing " << again + 1;
                }
            }
}

// In HighResolution the canvas's pixels are the device's and its font grows by the ratio: text
// has the pixels Qt's drawText gives in that font at those pixels, smooth or not, upright or
// turned.
TEST(PainterTargetTest, TextInDevicePixelsHasQtsPixels)
{
    constexpr int width = 120, height = 80, ratio = 2;
    const char* const texts[] = {"-0.25", "AVATAR To Wa", "日本語 42", "e\u0301", "1e+20"};
    for (const bool smooth : {false, true})
        for (const int escapement : {0, 300}) {
            PlacedView placed(width, height);
            TVarnel& v = placed.view;
            v.SetPixelRatio(ratio);
            v.SetHighResolution(true);
            v.SetAntialiasing(smooth);
            v.Clear();
            TFont& font = v.Canvas().Font();
            font.SetHeight(-13);
            font.SetEscapement(escapement);
            font.SetColor(0x1060A0);
            v.Canvas().Brush().SetStyle(bsClear);
            TFont device = font;
            device.SetHeight(-13 * ratio);
            device.SetEscapement(0);
            QImage expected(width * ratio, height * ratio, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing, smooth);
            painter.setFont(ToQFont(device));
            painter.setPen(QColor(0x10, 0x60, 0xA0));
            const int ascent = QFontMetrics(painter.font()).ascent();
            for (int again = 0; again < 2; ++again) {
                for (std::size_t k = 0; k < std::size(texts); ++k) {
                    const int x = 20 + 30 * int(k), y = 30 + 20 * int(k);
                    v.Canvas().TextOut(x, y, texts[k]);
                    if (again == 0) {
                        painter.setTransform(QTransform::fromTranslate(x, y).rotate(-escapement / 10.0));
                        painter.drawText(0, ascent, QString::fromUtf8(texts[k]));
                    }
                }
                const QImage layer = v.Layer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                ASSERT_EQ(layer.size(), expected.size());
                int differing = 0, inked = 0;
                for (int y = 0; y < expected.height(); ++y)
                    for (int x = 0; x < expected.width(); ++x) {
                        differing += layer.pixel(x, y) != expected.pixel(x, y);
                        inked += qAlpha(expected.pixel(x, y)) != 0;
                    }
                EXPECT_GT(inked, 500);
                EXPECT_EQ(differing, 0) << (smooth ? "smooth, " : "") << "escapement " << escapement << ", drawing "
                                        << again + 1;
                v.Clear();
            }
        }
}
