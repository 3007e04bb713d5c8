// The demo's views have a context menu that copies or saves their picture: it opens on a right
// click, not on a right drag (which pans), and its picture is what the screen shows.
#include "UDemo.h"

#include "Application.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QFileInfo>

using namespace varnel;

namespace {

class PictureMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldTitle_ = Application()->Title();
        form = StartDemo(*Application());
        window = form->Widget();
        form->Show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
        QTest::qWait(20);
        graph = form->Varnel1->Widget();
    }
    void TearDown() override
    {
        delete form;
        Application()->SetTitle(oldTitle_);
    }

    // What the screen shows over the graph's control.
    QImage ScreenUnderGraph() const
    {
        const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shot.copy(QRect(graph->mapTo(window, QPoint(0, 0)), graph->size()));
    }

    // The popup menu open after the events so far, if any (closed again, so that no test waits
    // in its loop).
    static QMenu* OpenMenu()
    {
        for (int k = 0; k < 20; ++k) {
            ProcessEvents();
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menu->close();
                return menu;
            }
            QTest::qWait(5);
        }
        return nullptr;
    }

    TF3D_Demo* form = nullptr;
    QWidget* window = nullptr;
    QWidget* graph = nullptr;

private:
    std::string oldTitle_;
};

TEST_F(PictureMenuTest, ARightClickCopiesThePictureTheScreenShows)
{
    QApplication::clipboard()->clear();
    const QPoint centre = graph->rect().center();
    // The menu runs its own loop: choose from it once it is up (and give up after a second).
    QMenu* seen = nullptr;
    QStringList entries;
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (++polls > 100)
                poll.stop();
            return;
        }
        poll.stop();
        seen = menu;
        for (QAction* action : menu->actions())
            entries << action->text();
        menu->actions().first()->trigger();
        menu->close();
    });
    poll.start(10);
    QTest::mouseClick(graph, Qt::RightButton, {}, centre);
    QTest::qWait(100);
    ASSERT_NE(seen, nullptr) << "no menu opened";
    EXPECT_EQ(entries, QStringList({"&Copy Picture", "&Save Picture As..."}));
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.size(), graph->size());
    const QImage screen = ScreenUnderGraph();
    int differ = 0;
    QRect where;
    // The click gave the view the focus, whose dotted frame on its edge is the screen's alone.
    for (int y = 1; y + 1 < copied.height(); ++y)
        for (int x = 1; x + 1 < copied.width(); ++x)
            if (copied.pixel(x, y) != screen.pixel(x, y)) {
                ++differ;
                where |= QRect(x, y, 1, 1);
            }
    EXPECT_EQ(differ, 0) << "the copied picture differs from the screen at " << where.x() << "," << where.y() << " "
                         << where.width() << "x" << where.height();
}

TEST_F(PictureMenuTest, ARightDragOpensNoMenu)
{
    const QPoint from = graph->rect().center();
    QTest::mousePress(graph, Qt::RightButton, {}, from);
    QTest::mouseMove(graph, from + QPoint(40, 10));
    QTest::mouseRelease(graph, Qt::RightButton, {}, from + QPoint(40, 10));
    EXPECT_EQ(OpenMenu(), nullptr);
}

// "Save Picture As..." writes by the suffix; the PNG holds the screen's pixels.
TEST_F(PictureMenuTest, SavesThePictureInEachFormat)
{
    QTemporaryDir dir;
    TPictureMenu menu(*form->Varnel1, [this] { DrawGraph(*form->Varnel1, TSurfaceGrid()); });
    for (const char* name : {"graph.png", "graph.svg", "graph.pdf"})
        menu.SaveTo(dir.filePath(name).toStdString());
    EXPECT_TRUE(QImage(dir.filePath("graph.png")).convertToFormat(QImage::Format_RGB32) == ScreenUnderGraph());
    EXPECT_TRUE(QFileInfo(dir.filePath("graph.svg")).size() > 1000);
    EXPECT_TRUE(QFileInfo(dir.filePath("graph.pdf")).size() > 1000);
}

}  // namespace
