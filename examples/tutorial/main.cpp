// The tutorial's program (docs/tutorial.md, whose code blocks are this file's lines): a turning
// surface in a window, or, given file names, the surface written to each file.
#include <varnel/Export.h>
#include <varnel/UVarnel.h>
#include <varnel/VarnelWidget.h>

#include <QApplication>
#include <QDebug>

#include <cmath>
#include <exception>
#include <vector>

using namespace varnel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    VarnelWidget view;
    view.resize(640, 480);

    // z = sin(x) cos(y) over -3..3, 61 points a side, as a mesh of the caller's points.
    std::vector<TPoint3D> points;
    for (int row = 0; row < 61; ++row)
        for (int column = 0; column < 61; ++column) {
            const double x = -3 + column * 0.1, y = -3 + row * 0.1;
            points.push_back(Point3D(x, y, std::sin(x) * std::cos(y)));
        }
    const TMeshView mesh = TMeshView::Packed(points.data(), 61, 61);

    view.setWindow(-5, 5, -4, 4);  // the world window in the projected plane, fitted into the view
    view.setScene([mesh](TVarnel& v) {
        v.Clear();
        v.Pen().SetColor(clBlack);
        v.Mesh3D(mesh, TMeshStyle::Filled);
    });

    view.setLongitude(30);  // degrees, from +X towards +Y
    view.setLatitude(25);   // degrees above the XY plane
    QObject::connect(&view, &VarnelWidget::viewChanged, [&] {
        qDebug() << "looking from" << view.longitude() << view.latitude();
    });

    if (argc > 1) {
        TPictureOptions options;
        options.size = QSize(1200, 900);  // logical pixels
        options.scale = 2;                // device pixels per logical pixel, for PNG
        try {
            for (int i = 1; i < argc; ++i)
                view.exportPicture(argv[i], options);  // surface.png, surface.svg, surface.pdf
        } catch (const std::exception& error) {
            qCritical() << error.what();
            return 1;
        }
        return 0;
    }

    view.show();
    return app.exec();
}
