// Takes the README's pictures of the explorer window as a user sees it: its first view as it
// starts (explorer.png), after Ctrl+4 (filled) at 1001 points a side explorer-filled.png, and
// after Ctrl+2 (hidden-line) explorer-hidden.png, in the folder given on the command line; given a
// data file too, a fresh window opened on it as `varnel-explorer DATA` opens it, filled and turned
// up a little by a drag, explorer-data.png.
#include "ExplorerWindow.h"
#include "ExportCommand.h"
#include "VarnelWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>

#include <cstdio>

namespace {

bool Save(QWidget& window, const QString& path)
{
    QTest::qWait(400);
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Triggers the menu command of that text, as a click on it would.
bool Choose(QWidget& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text) {
            action->trigger();
            return true;
        }
    std::fprintf(stderr, "no command %s\n", qPrintable(text));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [DATA]\n", argv[0]);
        return 2;
    }
    // Settings of its own: the user's recent files stay out of the picture and untouched.
    QApplication::setOrganizationName("Varnel");
    QApplication::setApplicationName("Varnel Explorer Screenshots");
    ExplorerWindow window;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window did not come up\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!Save(window, folder.filePath("explorer.png")))
        return 1;
    QTest::keyClick(&window.MainView(), Qt::Key_4, Qt::ControlModifier);
    if (!Choose(window, "1001 × 1001 points"))
        return 1;
    if (!Save(window, folder.filePath("explorer-filled.png")))
        return 1;
    QTest::keyClick(&window.MainView(), Qt::Key_2, Qt::ControlModifier);
    if (!Save(window, folder.filePath("explorer-hidden.png")))
        return 1;
    if (argc == 2)
        return 0;
    window.close();

    // The explorer's own reading of its command line, as main hands it to a new window.
    QTextStream out(stdout), err(stderr);
    const char* const arguments[] = {argv[0], argv[2]};
    DataSource data;
    if (RunExportCommand(2, arguments, out, err, &data))
        return 1;
    ExplorerWindow shown;
    shown.show();
    shown.activateWindow();
    if (!QTest::qWaitForWindowExposed(&shown) || !shown.OpenFile(data)) {
        std::fprintf(stderr, "%s was not shown\n", argv[2]);
        return 1;
    }
    QTest::keyClick(&shown.MainView(), Qt::Key_4, Qt::ControlModifier);
    // 24 pixels down: 12 degrees more latitude, into the lake; the pointer stays over the
    // surface, so the status bar reads its point out.
    QTest::mousePress(&shown.MainView(), Qt::LeftButton, {}, QPoint(370, 300));
    QTest::mouseMove(&shown.MainView(), QPoint(370, 324));
    QTest::mouseRelease(&shown.MainView(), Qt::LeftButton, {}, QPoint(370, 324));
    return Save(shown, folder.filePath("explorer-data.png")) ? 0 : 1;
}
