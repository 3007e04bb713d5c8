// Smooth shading of filled meshes: each pixel of a drawn triangle shows its corners' heights and
// lights blended by where its centre lies, each corner lit by the normals of the cells around it;
// a horizontal plane shows one colour both ways; a vector target gives each cell the mean of its
// corners' lights.
#include "ExtendedSupport.h"
#include "PainterTarget.h"
#include "Support.h"
#include "UVarnel.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace varnel;

namespace {

// A mesh of rows x columns points, the same points as Extended and as double.
struct Mesh {
    int rows, columns;
    std::vector<TPoint3D> points;
    bool Valid(int r, int c) const
    {
        return r >= 0 && c >= 0 && r < rows && c < columns && std::isfinite(double(points[Index(r, c)].Z));
    }
    std::size_t Index(int r, int c) const { return std::size_t(r) * std::size_t(columns) + std::size_t(c); }
    void At(int r, int c, double* xyz) const
    {
        const TPoint3D& P = points[Index(r, c)];
        xyz[0] = double(P.X), xyz[1] = double(P.Y), xyz[2] = double(P.Z);
    }
    bool CellValid(int r, int c) const { return Valid(r, c) && Valid(r, c + 1) && Valid(r + 1, c) && Valid(r + 1, c + 1); }
};

// A light as a layer's channel takes it (256 facing the eye, 0.35 of that edge-on) of normal n
// seen along eye.
double LightOf(const double* n, const double* eye)
{
    const double dot = n[0] * eye[0] + n[1] * eye[1] + n[2] * eye[2];
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) *
                          std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    return 89.6 + 166.4 * std::min(std::fabs(dot) / length, 1.0);
}

// The normal of cell (r, c): across its diagonals, as long as twice its area.
void CellNormal(const Mesh& m, int r, int c, double* n)
{
    double a[3], b[3], d[3], e[3];
    m.At(r, c, a), m.At(r, c + 1, b), m.At(r + 1, c, d), m.At(r + 1, c + 1, e);
    const double u[3] = {e[0] - a[0], e[1] - a[1], e[2] - a[2]}, v[3] = {d[0] - b[0], d[1] - b[1], d[2] - b[2]};
    n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
}

// A point's light: by the sum of the normals of the valid cells it is a corner of.
double PointLight(const Mesh& m, int r, int c, const double* eye)
{
    double sum[3] = {0, 0, 0};
    for (int cr = r - 1; cr <= r; ++cr)
        for (int cc = c - 1; cc <= c; ++cc)
            if (m.CellValid(cr, cc)) {
                double n[3];
                CellNormal(m, cr, cc, n);
                sum[0] += n[0], sum[1] += n[1], sum[2] += n[2];
            }
    return std::floor(LightOf(sum, eye) + 0.5);
}

void Eye(TVarnel& v, double* eye)
{
    eye[0] = double(v.Viewer().Ix()), eye[1] = double(v.Viewer().Iy()), eye[2] = double(v.Viewer().Iz());
}

// The grey map's colour at height h of low..high, lit by light (of 256).
int Grey(double h, double low, double high, double light)
{
    const int level = int(std::floor(std::clamp((h - low) / (high - low) * 255, 0.0, 255.0) + 0.5));
    return int(std::floor(level * light / 256 + 0.5));
}

// The largest difference of the three channels from grey level g.
int Off(QRgb pixel, int g) { return std::max({std::abs(qRed(pixel) - g), std::abs(qGreen(pixel) - g), std::abs(qBlue(pixel) - g)}); }

// A bumpy surface over -2..2 both ways, n x n points; point `hole` (row * n + column) not a
// number where given.
Mesh Bumps(int n, int hole = -1)
{
    Mesh m{n, n, {}};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const double x = -2 + 4.0 * r / (n - 1), y = -2 + 4.0 * c / (n - 1);
            m.points.push_back(Point3D(x, y, 0.8 * std::sin(1.3 * x) * std::cos(0.9 * y) + 0.25 * y));
        }
    if (hole >= 0)
        m.points[std::size_t(hole)].Z = std::numeric_limits<Extended>::quiet_NaN();
    return m;
}

struct View {
    const char* name;
    Extended longitude, latitude, distance, zoom;
};

void Look(TVarnel& v, const View& view)
{
    v.Viewer().SetLongitude(view.longitude);
    v.Viewer().SetLatitude(view.latitude);
    if (view.distance > 0) {
        v.Viewer().SetDistance(view.distance);
        v.Viewer().SetZoom(view.zoom);
    }
    v.SetWindow(-3, 3, -3, 3);
}

// Every pixel whose centre lies inside a drawn triangle (none hides another in these views) shows
// the blend of the triangle's corners by the centre's place in it: of their heights (in the grey
// map, from the mesh's lowest to its highest point) and of their lights, each corner lit by the
// normals of the valid cells around it. Within one level of rounding; flat shading is off by many
// levels across these cells of some 40 pixels.
TEST(SmoothShadingTest, EachPixelBlendsItsTrianglesCorners)
{
    struct Case {
        const char* name;
        View view;
        int hole;
    };
    const Case cases[] = {
        {"parallel", {"", 30, 55, 0, 0}, -1},
        {"parallel, from the other side", {"", 200, 40, 0, 0}, -1},
        {"in perspective", {"", -35, 60, 12, 0.12_x}, -1},
        {"a point left out", {"", 30, 55, 0, 0}, 2 * 5 + 3},
    };
    for (const Case& k : cases) {
        const Mesh m = Bumps(5, k.hole);
        PlacedView placed(240, 240);
        TVarnel& v = placed.view;
        Look(v, k.view);
        v.SetColourMap(TColourMap::Grey);
        v.SetShading(TMeshShading::Smooth);
        v.Clear();
        v.Mesh3D(TMeshView::Packed(m.points.data(), m.rows, m.columns), TMeshStyle::Filled);
        const QImage& layer = v.Layer();
        double eye[3];
        Eye(v, eye);
        double low = INFINITY, high = -INFINITY;
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < m.columns; ++c)
                if (m.Valid(r, c)) {
                    double p[3];
                    m.At(r, c, p);
                    low = std::min(low, p[2]), high = std::max(high, p[2]);
                }
        int checked = 0;
        for (int r = 0; r + 1 < m.rows; ++r)
            for (int c = 0; c + 1 < m.columns; ++c) {
                if (!m.CellValid(r, c))
                    continue;
                // Its triangles a b e and a e d, by their corners (row, column).
                const int triangles[2][3][2] = {{{r, c}, {r, c + 1}, {r + 1, c + 1}}, {{r, c}, {r + 1, c + 1}, {r + 1, c}}};
                for (const auto& t : triangles) {
                    TPoint pixel[3];
                    double height[3], light[3];
                    for (int j = 0; j < 3; ++j) {
                        pixel[j] = v.Project(m.points[m.Index(t[j][0], t[j][1])]);
                        double p[3];
                        m.At(t[j][0], t[j][1], p);
                        height[j] = p[2];
                        light[j] = PointLight(m, t[j][0], t[j][1], eye);
                    }
                    const double area = double(pixel[1].X - pixel[0].X) * (pixel[2].Y - pixel[0].Y) -
                                        double(pixel[1].Y - pixel[0].Y) * (pixel[2].X - pixel[0].X);
                    ASSERT_GT(std::fabs(area), 100) << k.name << ": cells of some 40 pixels";
                    for (int y = 0; y < layer.height(); ++y)
                        for (int x = 0; x < layer.width(); ++x) {
                            // The centre's weights of the corners.
                            auto cross = [&](TPoint p, TPoint q) {
                                return double(q.X - p.X) * (y - p.Y) - double(q.Y - p.Y) * (x - p.X);
                            };
                            const double w0 = cross(pixel[1], pixel[2]) / area, w1 = cross(pixel[2], pixel[0]) / area,
                                         w2 = cross(pixel[0], pixel[1]) / area;
                            if (!(w0 > 1e-9 && w1 > 1e-9 && w2 > 1e-9))
                                continue;
                            const double h = w0 * height[0] + w1 * height[1] + w2 * height[2];
                            const double l = std::floor(w0 * light[0] + w1 * light[1] + w2 * light[2] + 0.5);
                            const QRgb shown = layer.pixel(x, y);
                            ASSERT_EQ(qAlpha(shown), 255) << k.name << " at " << x << ", " << y;
                            ASSERT_LE(Off(shown, Grey(h, low, high, l)), 1)
                                << k.name << " at " << x << ", " << y << " in cell " << r << ", " << c << ": shows "
                                << qRed(shown) << ", wanted " << Grey(h, low, high, l);
                            ++checked;
                        }
                }
            }
        EXPECT_GT(checked, 5000) << k.name;
    }
}

// A horizontal plane, its cells of two sizes and a point left out: the same colour at every pixel
// shaded either way, flat and smooth alike, parallel and in perspective.
TEST(SmoothShadingTest, AHorizontalPlaneShowsOneColourBothWays)
{
    Mesh m{7, 7, {}};
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.columns; ++c)
            m.points.push_back(Point3D(-2 + (r < 3 ? 0.5 * r : 1.0 * r - 1.5), -2 + 0.6 * c, 0.7_x));
    m.points[m.Index(3, 4)].Z = std::numeric_limits<Extended>::quiet_NaN();
    const View views[] = {{"parallel", 30, 55, 0, 0}, {"in perspective", -35, 60, 12, 0.12_x}};
    for (const View& view : views) {
        QRgb colour = 0;
        for (const TMeshShading shading : {TMeshShading::Flat, TMeshShading::Smooth}) {
            PlacedView placed(240, 240);
            TVarnel& v = placed.view;
            Look(v, view);
            v.SetShading(shading);
            v.Clear();
            v.Mesh3D(TMeshView::Packed(m.points.data(), m.rows, m.columns), TMeshStyle::Filled);
            const QImage& layer = v.Layer();
            int inked = 0;
            for (int y = 0; y < layer.height(); ++y)
                for (int x = 0; x < layer.width(); ++x) {
                    const QRgb pixel = layer.pixel(x, y);
                    if (qAlpha(pixel) == 0)
                        continue;
                    if (colour == 0)
                        colour = pixel;
                    ASSERT_EQ(pixel, colour) << view.name << (shading == TMeshShading::Smooth ? ", smooth" : ", flat")
                                             << " at " << x << ", " << y;
                    ++inked;
                }
            EXPECT_GT(inked, 5000) << view.name;
        }
    }
}

// Where the canvas lends no pixels the cells are polygons of one colour each: the map at the mean
// height of the corners, lit by the mean of the corners' lights. Read at each cell's middle, on a
// painter's image.
TEST(SmoothShadingTest, OnAPainterEachCellTakesItsCornersMeanLight)
{
    const Mesh m = Bumps(5, 1 * 5 + 1);
    PlacedView placed(240, 240);
    TVarnel& v = placed.view;
    Look(v, {"", 30, 55, 0, 0});
    v.SetColourMap(TColourMap::Grey);
    v.SetShading(TMeshShading::Smooth);
    QImage device(240, 240, QImage::Format_ARGB32_Premultiplied);
    device.fill(Qt::transparent);
    {
        QPainter painter(&device);
        TPainterTarget target(v, painter, device.size());
        v.Clear();
        v.Mesh3D(TMeshView::Packed(m.points.data(), m.rows, m.columns), TMeshStyle::Filled);
        v.Canvas().ReleaseContext();
    }
    double eye[3];
    Eye(v, eye);
    double low = INFINITY, high = -INFINITY;
    for (const TPoint3D& P : m.points)
        if (std::isfinite(double(P.Z)))
            low = std::min(low, double(P.Z)), high = std::max(high, double(P.Z));
    for (int r = 0; r + 1 < m.rows; ++r)
        for (int c = 0; c + 1 < m.columns; ++c) {
            if (!m.CellValid(r, c))
                continue;
            const int corners[4][2] = {{r, c}, {r, c + 1}, {r + 1, c}, {r + 1, c + 1}};
            double x = 0, y = 0, h = 0, light = 0;
            for (const auto& k : corners) {
                const TPoint p = v.Project(m.points[m.Index(k[0], k[1])]);
                x += p.X + 0.5, y += p.Y + 0.5;
                h += double(m.points[m.Index(k[0], k[1])].Z) / 4;
                light += PointLight(m, k[0], k[1], eye) / 4;
            }
            const QRgb shown = device.pixel(int(x / 4), int(y / 4));
            const int wanted = Grey(h, low, high, std::floor(light + 0.5));
            EXPECT_EQ(qAlpha(shown), 255) << "cell " << r << ", " << c;
            EXPECT_LE(Off(shown, wanted), 1) << "cell " << r << ", " << c << " shows " << qRed(shown) << ", wanted " << wanted;
        }
}

}  // namespace
