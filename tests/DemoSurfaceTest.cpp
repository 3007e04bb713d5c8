// The explorer's surface, its heights in double, draws the very pixels of the surface worked out
// in extended at every density the explorer's menu offers, in every style, seen from the main
// view's direction and from each small view's.
#include "DemoSurface.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace {

// The first pixel where two layers differ, or nothing.
std::string FirstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "pixel " + std::to_string(x) + ", " + std::to_string(y);
    return {};
}

TEST(DemoSurfaceTest, DoubleHeightsDrawTheExtendedSurfacesPixels)
{
    struct View {
        const char* name;
        Extended longitude, latitude;
    };
    const View views[] = {{"main", 21, 18}, {"along X", 0, 0}, {"along Y", 90, 0}, {"from above", 0, 90}};
    const TMeshStyle styles[] = {TMeshStyle::Wireframe, TMeshStyle::HiddenLine, TMeshStyle::HiddenDashed,
                                 TMeshStyle::Filled, TMeshStyle::FilledWireframe};
    PlacedView placed(800, 600);  // the command line's picture
    TVarnel& v = placed.view;
    v.SetWindow(-5, 5, -5, 5);
    v.Pen().SetColor(clWhite);
    for (const int density : {31, 101, 301, 1001}) {
        const std::vector<TPoint3D> fast = DemoSurface(density), exact = DemoSurfaceExtended(density);
        ASSERT_EQ(fast.size(), exact.size());
        int heightsApart = 0;
        for (std::size_t k = 0; k < fast.size(); ++k) {
            ASSERT_TRUE(fast[k].X == exact[k].X && fast[k].Y == exact[k].Y) << density << ": point " << k;
            EXPECT_LT(std::fabs(double(fast[k].Z - exact[k].Z)), 1e-14) << density << ": point " << k;
            heightsApart += fast[k].Z != exact[k].Z;
        }
        auto draw = [&](const std::vector<TPoint3D>& points, TMeshStyle style) {
            v.Clear();
            v.Mesh3D(TMeshView::Packed(points.data(), density, density), style);
            v.Canvas().Settle();
            return v.Layer().copy();
        };
        for (const View& view : views) {
            v.Viewer().SetLongitude(view.longitude);
            v.Viewer().SetLatitude(view.latitude);
            for (const TMeshStyle style : styles)
                EXPECT_EQ(FirstDifference(draw(fast, style), draw(exact, style)), "")
                    << density << " x " << density << ", " << view.name << ", style " << int(style) << " ("
                    << heightsApart << " heights not the extended ones)";
        }
    }
}

}  // namespace
