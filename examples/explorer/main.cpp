// varnel-explorer: a window to turn, zoom and pan the demo's surface, and to save the view.
#include "ExplorerWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Varnel Explorer");
    ExplorerWindow window;
    window.show();
    return QApplication::exec();
}
