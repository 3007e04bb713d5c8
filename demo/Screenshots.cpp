// Takes a picture of each page of the demo window, switched as a user does (Alt+G), and saves
// them as projection.png and graph.png in the folder given on the command line.
#include "Application.h"
#include "UDemo.h"

#include <QDir>
#include <QPixmap>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <cstdio>

using namespace varnel;

namespace {

bool Save(QWidget* window, const QString& path)
{
    QTest::qWait(300);
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    TApplication app(argc, argv);
    TF3D_Demo* form = StartDemo(app);
    QWidget* window = form->Widget();
    form->Show();
    // Access keys reach only the active window; without a window manager nobody activates it.
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitForWindowActive(window)) {
        std::fprintf(stderr, "the window did not come up\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!Save(window, folder.filePath("projection.png")))
        return 1;
    QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
    if (form->PageControl1->ActivePage() != form->TabSheet2) {
        std::fprintf(stderr, "Alt+G did not switch to the graph page\n");
        return 1;
    }
    return Save(window, folder.filePath("graph.png")) ? 0 : 1;
}
