// The smallest program with a Varnel view: a cube with labelled axes, turned by the slider below
// it or by dragging it. With --grab FILE it writes the view's picture to FILE (PNG) and exits.
#include <varnel/UVarnel.h>
#include <varnel/VarnelWidget.h>

#include <QApplication>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

using namespace varnel;

// The twelve edges of the cube from -1 to 1 in blue, the axes with their names in red.
void DrawCube(TVarnel& v)
{
    auto corner = [](int i) { return Point3D(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1); };
    v.Clear();
    v.Pen().SetColor(clBlue);
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) {
                v.MoveTo3D(corner(i));
                v.LineTo3D(corner(i | bit));
            }
    v.Pen().SetColor(clRed);
    v.Font().SetColor(clRed);
    v.Font().SetSize(12);
    const std::pair<TPoint3D, const char*> axes[] = {
        {Point3D(1.5, 0, 0), "x"}, {Point3D(0, 1.5, 0), "y"}, {Point3D(0, 0, 1.5), "z"}};
    for (const auto& [tip, name] : axes) {
        v.MoveTo3D(Point3D(0, 0, 0));
        v.LineTo3D(tip);
        v.TextOut3D(tip, Point3D(2 * tip.X, 2 * tip.Y, 2 * tip.Z), name);  // runs outwards
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* view = new VarnelWidget;
    auto* slider = new QSlider(Qt::Horizontal);
    layout->addWidget(view, 1);
    layout->addWidget(slider);
    window.setCentralWidget(central);
    window.resize(400, 440);

    view->setWindow(-2, 2, -2, 2);  // world units of the projected plane, fitted into the view
    view->setScene(DrawCube);
    slider->setRange(-180, 180);  // the longitude in degrees, following a drag on the view too
    slider->setValue(int(view->longitude()));
    QObject::connect(slider, &QSlider::valueChanged, view, &VarnelWidget::setLongitude);
    QObject::connect(view, &VarnelWidget::viewChanged, slider, [=] {
        const QSignalBlocker quiet(slider);
        slider->setValue(int(view->longitude()));
    });

    window.show();
    if (argc == 3 && QString(argv[1]) == "--grab")
        QTimer::singleShot(0, view, [&] { app.exit(view->grab().save(argv[2]) ? 0 : 1); });
    return app.exec();
}
