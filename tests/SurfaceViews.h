#pragma once
// The demo's surface as the vector-picture tests draw it: a mesh of n x n points on a 320 x 300
// control, seen from each of a few views (parallel from three sides, and in perspective), on the
// layer, on a painter or saved as a picture file.

#include "ExtendedSupport.h"
#include "Pictures.h"

#include "PainterTarget.h"
#include "PictureFile.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSize>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace surfaces {

using namespace varnel;

// The demo's surface on an n x n grid over -3..3 both ways, as the explorer builds it.
inline std::vector<TPoint3D> SurfacePoints(int n)
{
    std::vector<TPoint3D> points;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const Extended x = -3 + 6 * Extended(r) / (n - 1), y = -3 + 6 * Extended(c) / (n - 1);
            points.push_back(Point3D(x, y, 0.4_x * SurfaceHeight(x, y)));
        }
    return points;
}

inline const SceneView Views[] = {
    {"longitude 21, latitude 18", 21, 18, 1e20_x, 1e-20_x, 4},
    {"longitude 120, latitude 35", 120, 35, 1e20_x, 1e-20_x, 4},
    {"longitude -60, latitude -25 (from below)", -60, -25, 1e20_x, 1e-20_x, 4},
    {"perspective: eye at 12, zoom 0.45", 30, 25, 12, 0.45_x, 0.6_x},
};

// A mesh of rows x columns points on a control (320 x 300 unless said) in a view, in a white pen;
// the parent's background black, so that a picture "on the parent's background" lies on black.
struct SurfaceView {
    std::vector<TPoint3D> points;
    TMeshView mesh;
    PlacedView placed;
    TVarnel& v = placed.view;

    SurfaceView(int n, const SceneView& view, QSize size = {320, 300}) : SurfaceView(SurfacePoints(n), n, n, view, size) {}
    SurfaceView(std::vector<TPoint3D> p, int rows, int columns, const SceneView& view, QSize size = {320, 300})
        : points(std::move(p)), mesh(TMeshView::Packed(points.data(), rows, columns)), placed(size.width(), size.height())
    {
        ApplyView(v, view);
        QPalette palette = placed.parent.Widget()->palette();
        palette.setColor(placed.parent.Widget()->backgroundRole(), Qt::black);
        placed.parent.Widget()->setPalette(palette);
    }
    std::function<void()> Scene(TMeshStyle style)
    {
        return [this, style] {
            v.Clear();
            v.Mesh3D(mesh, style);
        };
    }
    QImage OnLayer(TMeshStyle style)
    {
        Scene(style)();
        v.Canvas().Settle();
        return v.Layer().copy();
    }
    // On a painter over a transparent image of the control's size.
    QImage OnPainter(TMeshStyle style)
    {
        QImage device(v.Width(), v.Height(), QImage::Format_ARGB32_Premultiplied);
        device.fill(Qt::transparent);
        QPainter painter(&device);
        TPainterTarget target(v, painter, device.size());
        Scene(style)();
        v.Canvas().ReleaseContext();
        return device;
    }
    void Save(TMeshStyle style, const QString& path, TPictureBackground background = TPictureBackground::Transparent)
    {
        TPictureOptions options;
        options.background = background;
        SavePicture(v, Scene(style), path.toStdString(), options);
    }
};

}  // namespace surfaces
