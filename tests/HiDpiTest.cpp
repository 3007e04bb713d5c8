// Device pixel ratios: by default the picture at ratio r is the ratio-1 picture scaled by r, text
// alone drawn at the device's resolution; HighResolution projects straight to device pixels.
#include "Pictures.h"
#include "ExtendedSupport.h"

#include "Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace varnel;

namespace {

using pictures::GraphView;

// Device pixels that differ from the logical pixel under their centre.
int ScaledMismatches(const QImage& device, const QImage& logical, double ratio)
{
    std::vector<int> columns(std::size_t(device.width()));
    for (int x = 0; x < device.width(); ++x)
        columns[std::size_t(x)] = std::min(int(std::floor((x + 0.5) / ratio)), logical.width() - 1);
    int mismatches = 0;
    for (int y = 0; y < device.height(); ++y) {
        const int ly = std::min(int(std::floor((y + 0.5) / ratio)), logical.height() - 1);
        const auto* out = reinterpret_cast<const QRgb*>(device.constScanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(logical.constScanLine(ly));
        for (int x = 0; x < device.width(); ++x)
            mismatches += out[x] != in[columns[std::size_t(x)]];
    }
    return mismatches;
}

// Lines and fills: every device pixel is the ratio-1 pixel under its centre, over a table of
// ratios and pen widths.
TEST(HiDpiTest, LinesAndFillsAreTheRatioOnePictureScaled)
{
    const TSurfaceGrid grid;
    for (const double ratio : {1.25, 1.5, 2.0, 3.0})
        for (const int width : {1, 2, 3}) {
            auto reference = GraphView();
            auto scaled = GraphView();
            for (auto* placed : {reference.get(), scaled.get()}) {
                placed->view.Pen().SetWidth(width);
                placed->view.Brush().SetColor(clRed);
            }
            scaled->view.SetPixelRatio(ratio);
            DrawGraph(reference->view, grid);
            DrawGraph(scaled->view, grid);
            const QImage& logical = reference->view.Layer();
            const QImage& device = scaled->view.Layer();
            ASSERT_EQ(device.size(), QSize(qRound(383 * ratio), qRound(378 * ratio))) << ratio;
            EXPECT_EQ(device.devicePixelRatio(), ratio);
            EXPECT_EQ(ScaledMismatches(device, logical, ratio), 0) << "ratio " << ratio << ", pen width " << width;
            EXPECT_GT(InkedPixels(logical), 1000);

            // Shapes too: a fill, a dashed wide line.
            pictures::DrawShapes(reference->view);
            pictures::DrawShapes(scaled->view);
            EXPECT_EQ(ScaledMismatches(scaled->view.Layer(), reference->view.Layer(), ratio), 0)
                << "shapes at ratio " << ratio;
        }
}

// Text alone is drawn at the device's resolution: at ratio 2 its pixels are not 2 x 2 blocks,
// and it lies where the ratio-1 text lies, scaled.
TEST(HiDpiTest, TextIsDrawnAtTheDevicesResolution)
{
    PlacedView reference(120, 40), scaled(120, 40);
    scaled.view.SetPixelRatio(2);
    for (PlacedView* placed : {&reference, &scaled}) {
        placed->view.Canvas().Font().SetHeight(-20);
        placed->view.Canvas().Font().SetColor(clBlack);
        placed->view.Canvas().TextOut(4, 4, "Sharp text");
    }
    const QImage& device = scaled.view.Layer();
    ASSERT_EQ(device.size(), QSize(240, 80));
    int blocksBroken = 0, inkedLogical = 0, inkedNear = 0;
    for (int y = 0; y + 1 < 80; y += 2)
        for (int x = 0; x + 1 < 240; x += 2) {
            const QRgb p = device.pixel(x, y);
            blocksBroken += p != device.pixel(x + 1, y) || p != device.pixel(x, y + 1) || p != device.pixel(x + 1, y + 1);
        }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (qAlpha(reference.view.Layer().pixel(x, y)) > 127) {
                ++inkedLogical;
                bool near = false;
                for (int dy = -2; dy <= 3 && !near; ++dy)
                    for (int dx = -2; dx <= 3 && !near; ++dx)
                        near = qAlpha(device.pixel(std::clamp(2 * x + dx, 0, 239), std::clamp(2 * y + dy, 0, 79))) > 0;
                inkedNear += near;
            }
    EXPECT_GT(blocksBroken, 50) << "text drawn in blocks, not at device resolution";
    EXPECT_GT(inkedLogical, 50);
    EXPECT_EQ(inkedNear, inkedLogical) << "the text lies elsewhere than the ratio-1 text";
}

// HighResolution at ratio 2: the canvas is the device, the projection's scale doubles, and each
// projected point is the truncation of the exact real projection (so within half a device pixel
// of it, measured from the pixel's centre).
TEST(HiDpiTest, HighResolutionProjectsToDevicePixelsExactly)
{
    auto placed = GraphView();
    TVarnel& v = placed->view;
    v.SetPixelRatio(2);
    v.SetHighResolution(true);
    EXPECT_EQ(v.Extent().X, 766);
    EXPECT_EQ(v.Extent().Y, 756);
    const TSurfaceGrid grid;
    int checked = 0;
    for (int i = TSurfaceGrid::Low; i <= TSurfaceGrid::High; i += 3)
        for (int j = TSurfaceGrid::Low; j <= TSurfaceGrid::High; j += 3) {
            const TPoint3D& P = grid(i, j);
            const TPoint pixel = v.Project(P);
            const TViewer& w = v.Viewer();
            const Extended r = 1 / (w.Distance() - (w.Ix() * P.X + w.Iy() * P.Y + w.Iz() * P.Z));
            const Extended scale = 756.0_x / 10;  // min(766 / 10, 756 / 10) device pixels per unit
            const Extended x = (r * (w.Jx() * P.X + w.Jy() * P.Y) - -5) * scale;
            const Extended y = (5 - r * (w.Kx() * P.X + w.Ky() * P.Y + w.Kz() * P.Z)) * scale;
            EXPECT_LE(Math::Abs(pixel.X + 0.5_x - x), 0.5_x) << i << ", " << j;
            EXPECT_LE(Math::Abs(pixel.Y + 0.5_x - y), 0.5_x) << i << ", " << j;
            ++checked;
        }
    EXPECT_EQ(checked, 121);

    // Lines one device pixel wide, on a layer of device pixels.
    DrawGraph(v, grid);
    const QImage& layer = v.Layer();
    ASSERT_EQ(layer.size(), QSize(766, 756));
    const TPoint a = v.Project(grid(0, 0));
    EXPECT_NE(qAlpha(layer.pixel(a.X, a.Y)), 0);
}

}  // namespace
