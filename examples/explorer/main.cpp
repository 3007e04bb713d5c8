// varnel-explorer: a window to turn, zoom and pan the demo's surface or a data file, and to save
// the view.
#include "ExplorerWindow.h"
#include "ExportCommand.h"
#include "HeadlessFonts.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

using namespace varnel;

int main(int argc, char** argv)
{
    // The command line draws into files only: no display needed.
    if (IsExportCommand(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        UseHeadlessFonts();
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Varnel");
    QApplication::setApplicationName("Varnel Explorer");
    QTextStream out(stdout), err(stderr);
    // argv as QApplication left it (its own options taken out), with names as the bytes typed.
    DataSource data;
    if (const std::optional<int> status = RunExportCommand(argc, argv, out, err, &data)) {
        // The file is written and closed: tearing Qt down (fonts, plugins, the platform) would
        // only add to the command's time.
        out.flush();
        err.flush();
        std::fflush(nullptr);
        std::_Exit(*status);
    }
    ExplorerWindow window;
    window.show();
    if (!data.file.isEmpty())
        window.OpenFile(data);
    return QApplication::exec();
}
