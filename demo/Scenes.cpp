#include "Scenes.h"

using namespace varnel;

using Math::Exp;
using Math::Power;

Extended SurfaceHeight(Extended x, Extended y)
{
    return 3 * ((1 - x) * (1 - x)) * Exp(-(x * x) - (y + 1) * (y + 1))
           - 10 * (x * 0.2L - Power(x, 3) - Power(y, 5)) * Exp(-(x * x) - y * y)
           - 1 / 3.0L * Exp(-((x + 1) * (x + 1)) - y * y);
}

TSurfaceGrid::TSurfaceGrid()
{
    for (int i = Low; i <= High; ++i)
        for (int j = Low; j <= High; ++j) {
            const Extended x = 0.2L * i, y = 0.2L * j;
            points_[Index(i, j)] = Point3D(x, y, 0.4L * SurfaceHeight(x, y));
        }
}

void DrawProjectionDemo(TVarnel& Target)
{
    constexpr Extended Depth = 60;
    constexpr std::array<TPoint3D, 6> Front = {
        TPoint3D{0, 0, 0},       TPoint3D{0, 100, 0},      TPoint3D{0, 100, 30.7L},
        TPoint3D{0, 45.5L, 30.7L}, TPoint3D{0, 45.5L, 50.8L}, TPoint3D{0, 0, 50.8L}};
    std::array<TPoint3D, 6> back;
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
