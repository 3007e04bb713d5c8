// Takes the README's pictures of the explorer window as a user sees it: its first view as it
// starts (explorer.png), after Ctrl+4 (filled) at 1001 points a side explorer-filled.png, and
// after Ctrl+2 (hidden-line) explorer-hidden.png, in the folder given on the command line.
#include "ExplorerWindow.h"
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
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
    return Save(window, folder.filePath("explorer-hidden.png")) ? 0 : 1;
}
