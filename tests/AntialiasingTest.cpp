// Antialiasing: off by default (the digests in TargetTest pin those bytes); on, lines, polygon
// edges and text are smooth on the layer and on every target, and nothing writes pixels directly.
#include "Pictures.h"

#include "Canvas.h"
#include "ImageTarget.h"
#include "PainterTarget.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace varnel;

namespace {

// Pixels neither empty nor fully inked: the soft edge smoothing leaves.
int PartlyInked(const QImage& image)
{
    int partly = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            partly += alpha > 0 && alpha < 255;
        }
    return partly;
}

// A slanted line, then a filled triangle with no outline, each alone.
void DrawLine(TVarnel& v)
{
    v.Clear();
    v.MoveTo3D(Point3D(0, -80, -70));
    v.LineTo3D(Point3D(0, 70, 30));
}

void DrawFill(TVarnel& v)
{
    v.Clear();
    v.Pen().SetStyle(psClear);
    v.Brush().SetStyle(bsSolid);
    const std::array<TPoint3D, 3> triangle{Point3D(0, -60, -50), Point3D(0, 70, -20), Point3D(0, 0, 60)};
    v.Polygon3D(triangle);
    v.Pen().SetStyle(psSolid);
}

TEST(AntialiasingTest, SmoothsLinesAndPolygonEdgesOnTheLayerAndOnAnImageTarget)
{
    struct Row {
        const char* name;
        void (*draw)(TVarnel&);
    };
    for (const Row& row : {Row{"line", DrawLine}, Row{"polygon", DrawFill}})
        for (const bool smooth : {false, true}) {
            PlacedView placed;
            placed.view.Viewer().SetLongitude(0);
            placed.view.Viewer().SetLatitude(0);
            placed.view.SetAntialiasing(smooth);
            row.draw(placed.view);
            const QImage& layer = placed.view.Layer();
            ASSERT_GT(InkedPixels(layer), 50) << row.name;
            EXPECT_EQ(PartlyInked(layer) > 20, smooth) << row.name << (smooth ? " on" : " off");

            TImageTarget target(placed.view, QSize(200, 200), 2);
            row.draw(placed.view);
            EXPECT_EQ(PartlyInked(target.Picture()) > 20, smooth) << row.name << " on an image target";
        }
}

TEST(AntialiasingTest, TextIsSmoothEither)
{
    PlacedView placed(120, 40);
    placed.view.SetAntialiasing(true);
    placed.view.Canvas().Font().SetHeight(-20);
    placed.view.Canvas().TextOut(4, 4, "Smooth");
    EXPECT_GT(PartlyInked(placed.view.Layer()), 20);
}

// Direct writes would give aliased pixels, or pixels on no device at all: the canvas lends its
// layer's pixels only where they are what drawing gives.
TEST(AntialiasingTest, DirectPixelsOnlyWhereTheyAreTheRightPixels)
{
    PlacedView placed;
    EXPECT_TRUE(placed.view.Canvas().DirectTarget().has_value()) << "a plain layer";
    placed.view.SetAntialiasing(true);
    EXPECT_FALSE(placed.view.Canvas().DirectTarget().has_value()) << "antialiasing";
    placed.view.SetAntialiasing(false);
    {
        TImageTarget target(placed.view, QSize(50, 40), 1.5);
        const auto pixels = placed.view.Canvas().DirectTarget();
        ASSERT_TRUE(pixels.has_value()) << "an image target's logical layer";
        EXPECT_EQ(pixels->width, 50);
        EXPECT_EQ(pixels->height, 40);
    }
    QImage device(50, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&device);
    TPainterTarget target(placed.view, painter, QSize(50, 40));
    EXPECT_FALSE(placed.view.Canvas().DirectTarget().has_value()) << "a painter target";
}

}  // namespace
