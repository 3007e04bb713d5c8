// A Qt program that uses Varnel as any program would, and has names of its own that Varnel
// also has. Qt's headers first, then X11's (which Qt requires after its own), then Varnel's:
// X11's macros (None, Bool, Status, True, ...) must not break Varnel's headers.
// It draws a line with a VarnelWidget and checks its pixels; exit status 0 when they are right.
#include "Collisions.h"

#include <QtWidgets>

#include <X11/Xlib.h>

#include <varnel/PictureFile.h>
#include <varnel/UVarnel.h>
#include <varnel/VarnelWidget.h>
#include <varnel/Version.h>
#include <varnel/ViewLink.h>
#include <varnel/ViewState.h>

#include <cstdio>

static_assert(VARNEL_VERSION >= 0x000100, "the version header");

int main(int argc, char** argv)
{
    // The program's own names still mean what it says.
    const Point3D own{1, 2, 3};
    const TPoint pixel{own.x > 0 ? 1 : 0, 2};
    static_assert(Math::Pi < 3.2 && clRed == 1, "the program's own constants");

    QApplication app(argc, argv);
    varnel::VarnelWidget view;
    view.resize(200, 200);
    view.setScene([](varnel::TVarnel& v) {
        v.Clear();
        v.Pen().SetColor(varnel::clRed);
        v.MoveTo3D(varnel::Point3D(-50, 0, 0));
        v.LineTo3D(varnel::Point3D(50, 0, 0));
    });
    const QImage picture = view.renderPicture(varnel::TPictureOptions{});
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            red += picture.pixelColor(x, y) == QColor(Qt::red);
    std::printf("%s: %d red pixels (own names %d %d), Varnel %s\n", argv[0], red, pixel.x, pixel.y,
                varnel::VersionString);
    return red >= 50 ? 0 : 1;
}
