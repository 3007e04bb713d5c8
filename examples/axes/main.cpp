// A surface in its axes: a filled 41 x 41 mesh inside a box with ticks, numbers, titles and grid
// lines on the back panes, and a colour bar of its heights at the right. Drag to turn it. With
// --grab FILE it writes the view's picture to FILE (PNG) and exits.
#include <varnel/Axes.h>
#include <varnel/ColourBar.h>
#include <varnel/UVarnel.h>
#include <varnel/VarnelWidget.h>

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <vector>

using namespace varnel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<TPoint3D> points;  // 41 x 41 points, row by row
    for (int i = 0; i < 41; ++i)
        for (int j = 0; j < 41; ++j) {
            const double x = -2 + i / 10.0, y = -2 + j / 10.0;
            points.push_back(Point3D(x, y, std::exp(-x * x - y * y) * std::cos(2 * x)));
        }
    const TMeshView mesh = TMeshView::Packed(points.data(), 41, 41);

    TAxes axes;
    axes.SetBounds(mesh);  // the box spans the mesh's points
    axes.SetTitle(2, "height");
    axes.SetGrid(true);

    VarnelWidget view;
    view.resize(640, 480);
    view.setWindow(-4, 4, -3, 3);
    view.setScene([&](TVarnel& v) {
        v.Clear();
        axes.Draw(v);  // first: the surface then covers the box's edges behind it
        v.Mesh3D(mesh, TMeshStyle::Filled);
        const TPoint size = v.Extent();
        DrawColourBar(v, v.ColourMap(), double(axes.Bounds().minZ), double(axes.Bounds().maxZ),
                      {size.X - 60, size.Y / 4, size.X - 48, size.Y * 3 / 4}, "height");
    });
    view.show();
    if (argc == 3 && QString(argv[1]) == "--grab")
        QTimer::singleShot(0, &view, [&] { app.exit(view.grab().save(argv[2]) ? 0 : 1); });
    return app.exec();
}
