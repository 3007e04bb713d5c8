/*
 * Works out the surface's heights and draws both scenes through a TVarnel's 3D calls.
 * TSurfaceGrid's constructor calls SurfaceHeight once for each point, so DrawGraph only walks
 * stored points, however often it runs. Neither drawing sets the viewer's angles: callers choose
 * them first.
 */
#include "Scenes.h"

using namespace varnel;

using Math::Exp;
using Math::Power;

// The decimal constants as their literals (0.2L and so on) round them: one rounded division each.
Extended SurfaceHeight(Extended x, Extended y)
{
    const Extended fifth = Extended(2) / 10, third = 1 / Extended(3);
    return 3 * ((1 - x) * (1 - x)) * Exp(-(x * x) - (y + 1) * (y + 1))
           - 10 * (x * fifth - Power(x, 3) - Power(y, 5)) * Exp(-(x * x) - y * y)
           - third * Exp(-((x + 1) * (x + 1)) - y * y);
}

TSurfaceGrid::TSurfaceGrid()
{
    for (int i = Low; i <= High; ++i)
        for (int j = Low; j <= High; ++j) {
            // Extended(2) keeps the division out of int, where 2 / 10 would be 0. Up to rounding,
            // i = -15 gives x = -3 and i = 5 gives x = 1.
            const Extended x = Extended(2) / 10 * i, y = Extended(2) / 10 * j;
            points_[Index(i, j)] = Point3D(x, y, Extended(4) / 10 * SurfaceHeight(x, y));
        }
}

void DrawProjectionDemo(TVarnel& Target)
{
    constexpr Extended Depth = 60;
    const Extended low = Extended(307) / 10, high = Extended(508) / 10;  // 30.7L and 50.8L
    const std::array<TPoint3D, 6> Front = {TPoint3D{0, 0, 0},        TPoint3D{0, 100, 0},     TPoint3D{0, 100, low},
                                           TPoint3D{0, 45.5, low}, TPoint3D{0, 45.5, high}, TPoint3D{0, 0, high}};
    std::array<TPoint3D, 6> back;
    // The back face is the front one moved 60 along X: (0, 45.5, 30.7) becomes (60, 45.5, 30.7).
    for (std::size_t k = 0; k < Front.size(); ++k)
        back[k] = Point3D(Front[k].X + Depth, Front[k].Y, Front[k].Z);

    Target.Clear();
    Target.Brush().SetStyle(bsClear);
    for (std::size_t k = 0; k < Front.size(); ++k) {
        Target.MoveTo3D(Front[k]);
        Target.LineTo3D(back[k]);
    }
    Target.Polygon3D(Front);
    Target.Polygon3D(back);
    Target.TextOut3D(Point3D(70, 10, -10), Point3D(70, 100, -10), "Varnel Demo");
}

void DrawGraph(TVarnel& Target, const TSurfaceGrid& Grid)
{
    Target.Clear();
    DrawMeshLines(Target, Grid, TSurfaceGrid::Low, TSurfaceGrid::High);
}
