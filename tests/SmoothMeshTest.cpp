// Hiding meshes on a smoothed layer against the same meshes on a plain one: the faces are the
// plain picture's pixels (no seam between cells, nothing shown that the plain picture hides), the
// lines are antialiased only where the plain picture shows them, and every pixel of a plain
// line has ink of its line.
#include "Pictures.h"
#include "SurfaceViews.h"

#include <gtest/gtest.h>

#include <string>

using namespace varnel;

namespace {

using namespace surfaces;

QRgb At(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

// Whether a pixel of the plain lines (the white pen) lies within a pixel of (x, y).
bool LineNear(const QImage& plain, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, w = y + dy;
            if (u >= 0 && w >= 0 && u < plain.width() && w < plain.height() && At(plain, u, w) == 0xFFFFFFFFu)
                return true;
        }
    return false;
}

TEST(SmoothMeshTest, FacesAreThePlainPicturesAndLinesShowOnlyWhereItShowsThem)
{
    struct Style {
        const char* name;
        TMeshStyle style;
    };
    const Style styles[] = {{"hidden-line", TMeshStyle::HiddenLine},
                            {"hidden-dashed", TMeshStyle::HiddenDashed},
                            {"filled with wireframe", TMeshStyle::FilledWireframe}};
    for (const int n : {31, 301})
        for (const SceneView& view : Views)
            for (const Style& style : styles)
                for (const int pen : {1, 3}) {
                    const std::string what = std::to_string(n) + " x " + std::to_string(n) + ", " + view.name + ", "
                                             + style.name + ", pen " + std::to_string(pen);
                    SurfaceView s(n, view);
                    s.v.Pen().SetWidth(pen);
                    const QImage plain = s.OnLayer(style.style);
                    const bool filled = style.style == TMeshStyle::FilledWireframe;
                    // The faces alone, under the lines (nothing under lines that hide alone).
                    const QImage faces = filled ? s.OnLayer(TMeshStyle::Filled) : QImage();
                    s.v.SetAntialiasing(true);
                    const QImage smooth = s.OnLayer(style.style);
                    int lines = 0, inked = 0, away = 0, changed = 0, partly = 0;
                    for (int y = 0; y < plain.height(); ++y)
                        for (int x = 0; x < plain.width(); ++x) {
                            const QRgb p = At(plain, x, y), q = At(smooth, x, y);
                            partly += qAlpha(q) > 0 && qAlpha(q) < 255;
                            if (p == 0xFFFFFFFFu) {
                                ++lines;
                                // The pen's white over what lies below: whiter than the faces.
                                const QRgb f = filled ? At(faces, x, y) : 0;
                                inked += qAlpha(q) > qAlpha(f) || qGreen(q) > qGreen(f) || qRed(q) > qRed(f);
                            }
                            if (pen == 1 && !LineNear(plain, x, y)) {
                                ++away;
                                changed += q != p;
                            }
                        }
                    ASSERT_GT(lines, 500) << what;
                    EXPECT_GE(inked, 0.995 * lines) << what << ": " << inked << " of " << lines << " line pixels inked";
                    EXPECT_EQ(changed, 0) << what << ": " << changed << " of " << away << " pixels away from the lines";
                    if (!filled && n == 31) {  // a dense mesh's lines cover its whole surface
                        EXPECT_GT(partly, lines / 4) << what << ": the lines are not smoothed";
                    }
                }
}

}  // namespace
