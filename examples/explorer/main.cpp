// varnel-explorer: a window to turn, zoom and pan the demo's surface, and to save the view.
#include "ExplorerWindow.h"
#include "ExportCommand.h"

#include <QApplication>

#include <cstdio>

using namespace varnel;

int main(int argc, char** argv)
{
    // The command line draws into files only: no display needed.
    if (IsExportCommand(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Varnel Explorer");
    QTextStream out(stdout), err(stderr);
    // argv as QApplication left it (its own options taken out), with names as the bytes typed.
    if (const std::optional<int> status = RunExportCommand(argc, argv, out, err))
        return *status;
    ExplorerWindow window;
    window.show();
    return QApplication::exec();
}
