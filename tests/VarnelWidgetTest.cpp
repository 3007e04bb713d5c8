// VarnelWidget in plain Qt containers: when the scene runs, what a failing scene leaves, the
// signals, and the window setter.
#include "Navigation.h"
#include "WidgetSupport.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace varnel;

namespace {

// A top-level window holding a VarnelWidget in a layout, with a margin around it.
struct InLayout {
    QWidget window;
    VarnelWidget* view;
    OutlineScene scene;
    InLayout()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        view = new VarnelWidget(&window);
        layout->addWidget(view);
        view->SetScene(SceneOf(scene));
    }
    QRgb Pixel(QPoint p) const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(p); }
};

}  // namespace

TEST(VarnelWidgetTest, InALayoutResizedTwiceItDrawsAtEachNewSize)
{
    InLayout t;
    t.window.resize(300, 200);
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    Settle();
    for (QSize windowSize : {QSize(420, 260), QSize(250, 330)}) {
        t.window.resize(windowSize);
        Settle();
        const QSize expected = windowSize - QSize(20, 20);
        ASSERT_EQ(t.view->size(), expected);
        ASSERT_FALSE(t.scene.sizes.empty());
        EXPECT_EQ(t.scene.sizes.back(), expected);
        // The outline's far corner lies on the new edges.
        EXPECT_EQ(t.Pixel({expected.width() - 1, expected.height() - 1}), qRgb(255, 0, 0));
        EXPECT_EQ(t.Pixel({expected.width() - 1, 0}), qRgb(255, 0, 0));
        EXPECT_EQ(t.Pixel({0, expected.height() - 1}), qRgb(255, 0, 0));
    }
}

TEST(VarnelWidgetTest, RequestsInOneTurnMakeOneCallInALaterTurn)
{
    InLayout t;
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    Settle();
    const std::size_t calls = t.scene.sizes.size();
    t.view->setLongitude(12);
    t.view->setLatitude(-7);
    t.view->SetWindow(-50, 50, -40, 40);
    t.view->Redraw();
    EXPECT_EQ(t.scene.sizes.size(), calls) << "nothing is drawn inside the calls";
    Settle();
    EXPECT_EQ(t.scene.sizes.size(), calls + 1);
}

TEST(VarnelWidgetTest, AThrowingSceneKeepsThePreviousPictureAndReportsTheMessage)
{
    InLayout t;
    QSignalSpy failures(t.view, &VarnelWidget::drawFailed);
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    Settle();
    const QImage good = t.view->Control().Layer().copy();
    const QImage shown = t.view->grab().toImage();
    ASSERT_FALSE(good.isNull());
    t.scene.fail = true;
    t.view->setLongitude(80);  // a change of view: the scene runs, draws its outline, throws
    Settle();
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString().toStdString(), "The scene failed on purpose");
    EXPECT_EQ(t.view->Control().Layer(), good);
    EXPECT_EQ(t.view->grab().toImage(), shown);
    // And it draws again once the scene works.
    t.scene.fail = false;
    t.view->setLongitude(81);
    Settle();
    EXPECT_EQ(failures.count(), 1);
    EXPECT_NE(t.view->Control().Layer(), good);
}

TEST(VarnelWidgetTest, ViewChangedComesOncePerStepOfADrag)
{
    InLayout t;
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    Settle();
    QSignalSpy changes(t.view, &VarnelWidget::viewChanged);
    QWidget* surface = t.view->Control().Widget();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(50, 50));
    for (int k = 1; k <= 3; ++k) {
        QTest::mouseMove(surface, QPoint(50 + 4 * k, 50 + 2 * k));  // longitude and latitude change
        Settle();
        EXPECT_EQ(changes.count(), k);
    }
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(62, 56));
    Settle();
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(t.view->longitude(), 30 - 6.0);
    EXPECT_EQ(t.view->latitude(), 30 + 3.0);
}

TEST(VarnelWidgetTest, NavigationCanBeSwitchedOffAsAProperty)
{
    InLayout t;
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    ASSERT_TRUE(t.view->setProperty("navigationEnabled", false));
    QWidget* surface = t.view->Control().Widget();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(surface, QPoint(90, 50));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(90, 50));
    EXPECT_EQ(t.view->property("longitude").toDouble(), 30.0);
}

TEST(VarnelWidgetTest, SetWindowRefusesAnImproperWindowAndKeepsTheOld)
{
    struct Case {
        Extended minX, maxX, minY, maxY;
        std::string message;
    };
    const Case cases[] = {
        {5, 5, -1, 1, "MinX should be smaller than MaxX"},
        {6, 5, -1, 1, "MinX should be smaller than MaxX"},
        {-1, 1, 2, -2, "MinY should be smaller than MaxY"},
        {-1, std::numeric_limits<Extended>::infinity(), -1, 1, "The window's bounds must be finite numbers"},
    };
    for (const Case& c : cases) {
        VarnelWidget view;
        view.SetWindow(-3, 3, -2, 2);
        try {
            view.SetWindow(c.minX, c.maxX, c.minY, c.maxY);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(view.Control().MinX(), -3);
        EXPECT_EQ(view.Control().MaxX(), 3);
        EXPECT_EQ(view.Control().MinY(), -2);
        EXPECT_EQ(view.Control().MaxY(), 2);
    }
    // A window wholly beyond the old one, either way, needs the right order of setters.
    VarnelWidget view;
    view.SetWindow(500, 600, -900, -800);
    EXPECT_EQ(view.Control().MinX(), 500);
    EXPECT_EQ(view.Control().MaxY(), -800);
    view.SetWindow(-600, -500, 800, 900);
    EXPECT_EQ(view.Control().MaxX(), -500);
    EXPECT_EQ(view.Control().MinY(), 800);
}

TEST(VarnelWidgetTest, DrawsInEveryKindOfContainer)
{
    struct Container {
        std::string name;
        std::function<void(QMainWindow&, VarnelWidget*)> place;
    };
    const Container containers[] = {
        {"splitter", [](QMainWindow& w, VarnelWidget* v) {
             auto* s = new QSplitter(&w);
             s->addWidget(new QWidget);
             s->addWidget(v);
             w.setCentralWidget(s);
         }},
        {"tab widget", [](QMainWindow& w, VarnelWidget* v) {
             auto* tabs = new QTabWidget(&w);
             tabs->addTab(v, "view");
             w.setCentralWidget(tabs);
         }},
        {"scroll area", [](QMainWindow& w, VarnelWidget* v) {
             auto* area = new QScrollArea(&w);
             area->setWidget(v);
             w.setCentralWidget(area);
         }},
        {"dock", [](QMainWindow& w, VarnelWidget* v) {
             auto* dock = new QDockWidget("view", &w);
             dock->setWidget(v);
             w.addDockWidget(Qt::LeftDockWidgetArea, dock);
             w.setCentralWidget(new QWidget);
         }},
    };
    for (const Container& c : containers) {
        QMainWindow window;
        OutlineScene scene;
        auto* view = new VarnelWidget;
        view->SetScene(SceneOf(scene));
        c.place(window, view);
        window.resize(700, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.name;
        Settle();
        ASSERT_FALSE(scene.sizes.empty()) << c.name;
        EXPECT_EQ(scene.sizes.back(), view->size()) << c.name;
        EXPECT_GE(view->width(), 64) << c.name;
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.pixel(view->width() - 1, view->height() - 1), qRgb(255, 0, 0)) << c.name;
    }
}

TEST(VarnelWidgetTest, AFreshWidgetOffersASensibleSize)
{
    VarnelWidget view;
    EXPECT_GE(view.sizeHint().width(), 200);
    EXPECT_GE(view.sizeHint().height(), 200);
    EXPECT_LE(view.minimumSizeHint().width(), view.sizeHint().width());
    EXPECT_EQ(view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(VarnelWidgetTest, ClickingGivesTheKeyboardToTheView)
{
    InLayout t;
    t.window.show();
    t.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.window));
    QTest::mouseClick(t.view->Control().Widget(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(t.view->Control().Focused());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(t.view->longitude(), 40.0);
}
