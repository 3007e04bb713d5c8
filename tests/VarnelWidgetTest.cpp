// VarnelWidget in plain Qt containers: when the scene runs, what a failing scene leaves, the
// signals, the setters' refusals, and user code that deletes the widget or replaces its scene.
#include "ExtendedSupport.h"
#include "Navigation.h"
#include "ViewState.h"
#include "WidgetSupport.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace varnel;

namespace {

// A top-level window holding a VarnelWidget in a layout, with a margin around it.
struct InLayout {
    // Owns the view, which is its child and goes with it.
    QWidget window;
    VarnelWidget* view;
    // Notes the size of each run in sizes and throws when fail is set.
    OutlineScene scene;
    InLayout()
    {
        // A margin of 10 on each side makes the view 20 pixels smaller than the window in both
        // directions, which the resize test relies on.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        view = new VarnelWidget(&window);
        layout->addWidget(view);
        view->setScene(SceneOf(scene));
    }
    // Grabs what the widget really shows. RGB32 makes the pixels opaque, so they compare equal to
    // qRgb values.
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
    // The first size grows both sides; the second is narrower but taller. The view must become 400
    // x 240 and then 230 x 310.
    for (QSize windowSize : {QSize(420, 260), QSize(250, 330)}) {
        t.window.resize(windowSize);
        Settle();
        const QSize expected = windowSize - QSize(20, 20);
        // Asserted because the pixel positions below are worked out from this size.
        ASSERT_EQ(t.view->size(), expected);
        ASSERT_FALSE(t.scene.sizes.empty());
        EXPECT_EQ(t.scene.sizes.back(), expected);
        // The outline's far corner lies on the new edges.
        EXPECT_EQ(t.Pixel({expected.width() - 1, expected.height() - 1}), qRgb(255, 0, 0));
        // The other two corners show that the outline follows each side, not only the diagonal.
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
    // Showing the window has already run the scene, so only the calls beyond this count belong to
    // the requests below.
    const std::size_t calls = t.scene.sizes.size();
    t.view->setLongitude(12);
    t.view->setLatitude(-7);
    t.view->setWindow(-50, 50, -40, 40);
    t.view->redraw();
    EXPECT_EQ(t.scene.sizes.size(), calls) << "nothing is drawn inside the calls";
    Settle();
    // Four requests of different kinds are merged into a single run.
    EXPECT_EQ(t.scene.sizes.size(), calls + 1);
}

TEST(VarnelWidgetTest, AThrowingSceneKeepsThePreviousPictureAndReportsTheMessage)
{
    InLayout t;
    QSignalSpy failures(t.view, &VarnelWidget::drawFailed);
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    Settle();
    // A deep copy, so that later drawing into the layer cannot change what is compared.
    const QImage good = t.view->control().Layer().copy();
    const QImage shown = t.view->grab().toImage();
    ASSERT_FALSE(good.isNull());
    t.scene.fail = true;
    t.view->setLongitude(80);  // a change of view: the scene runs, draws its outline, throws
    Settle();
    // Asserted first, since at(0) needs a recorded signal.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString().toStdString(), "The scene failed on purpose");
    // The scene drew its outline before it threw, so equality shows that a half-finished drawing
    // never replaces the last complete one, neither in the layer nor on the screen.
    EXPECT_EQ(t.view->control().Layer(), good);
    EXPECT_EQ(t.view->grab().toImage(), shown);
    // And it draws again once the scene works.
    t.scene.fail = false;
    // The longitude is already 80 after the failed run; 81 is a real change and so asks for
    // another one.
    t.view->setLongitude(81);
    Settle();
    EXPECT_EQ(failures.count(), 1);
    // The longitude differs from that of the good picture, so the new layer must differ as well.
    EXPECT_NE(t.view->control().Layer(), good);
}

TEST(VarnelWidgetTest, ViewChangedComesOncePerStepOfADrag)
{
    InLayout t;
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    Settle();
    QSignalSpy changes(t.view, &VarnelWidget::viewChanged);
    QWidget* surface = t.view->control().Widget();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(50, 50));
    for (int k = 1; k <= 3; ++k) {
        QTest::mouseMove(surface, QPoint(50 + 4 * k, 50 + 2 * k));  // longitude and latitude change
        // Handles each move by itself; moves left waiting together could be counted as one step.
        Settle();
        // A step changes longitude and latitude together, yet gives one signal, not two.
        EXPECT_EQ(changes.count(), k);
    }
    // Released where the last move ended, at (50 + 12, 50 + 6), so the release is no further step.
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(62, 56));
    Settle();
    EXPECT_EQ(changes.count(), 3);
    // The drag went 12 pixels right and 6 down; at half a degree a pixel that is 6 degrees off the
    // longitude and 3 onto the latitude.
    EXPECT_EQ(t.view->longitude(), 30 - 6.0);
    EXPECT_EQ(t.view->latitude(), 30 + 3.0);
}

TEST(VarnelWidgetTest, NavigationCanBeSwitchedOffAsAProperty)
{
    InLayout t;
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    // setProperty returns false for a name that is no declared property, so the assertion also
    // proves that the property exists.
    ASSERT_TRUE(t.view->setProperty("navigationEnabled", false));
    QWidget* surface = t.view->control().Widget();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(50, 50));
    // At half a degree a pixel, these 40 pixels would turn the longitude from 30 to 10 if
    // navigation were on.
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
    // Equal bounds are as improper as inverted ones. The third case has a good X range and a bad Y
    // range, so it would catch a window that was taken over by half. The infinite bound is in the
    // right order and needs a check of its own.
    const Case cases[] = {
        {5, 5, -1, 1, "MinX should be smaller than MaxX"},
        {6, 5, -1, 1, "MinX should be smaller than MaxX"},
        {-1, 1, 2, -2, "MinY should be smaller than MaxY"},
        {-1, std::numeric_limits<Extended>::infinity(), -1, 1, "The window's bounds must be finite numbers"},
    };
    for (const Case& c : cases) {
        VarnelWidget view;
        view.setWindow(-3, 3, -2, 2);
        try {
            view.setWindow(c.minX, c.maxX, c.minY, c.maxY);
            // Reached only when the call did not throw.
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(view.control().MinX(), -3);
        EXPECT_EQ(view.control().MaxX(), 3);
        EXPECT_EQ(view.control().MinY(), -2);
        EXPECT_EQ(view.control().MaxY(), 2);
    }
    // A window wholly beyond the old one, either way, needs the right order of setters.
    VarnelWidget view;
    // From -3..3 to 500..600 the maximum must move first, from -2..2 to -900..-800 the minimum; a
    // fixed order would be refused on one of the axes.
    view.setWindow(500, 600, -900, -800);
    EXPECT_EQ(view.control().MinX(), 500);
    EXPECT_EQ(view.control().MaxY(), -800);
    // Now the other way round: X needs its minimum first and Y its maximum.
    view.setWindow(-600, -500, 800, 900);
    EXPECT_EQ(view.control().MaxX(), -500);
    EXPECT_EQ(view.control().MinY(), 800);
}

TEST(VarnelWidgetTest, DrawsInEveryKindOfContainer)
{
    struct Container {
        std::string name;
        // Puts the view into the window through the container, whose parents then own it.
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
             // A scroll area does not resize its widget by default, so here the view keeps a size
             // of its own instead of filling the area.
             area->setWidget(v);
             w.setCentralWidget(area);
         }},
        {"dock", [](QMainWindow& w, VarnelWidget* v) {
             auto* dock = new QDockWidget("view", &w);
             dock->setWidget(v);
             w.addDockWidget(Qt::LeftDockWidgetArea, dock);
             // An empty centre, so that the dock is laid out beside something.
             w.setCentralWidget(new QWidget);
         }},
    };
    for (const Container& c : containers) {
        QMainWindow window;
        OutlineScene scene;
        // Created without a parent; place gives it one, and the window deletes it at the end of
        // the round.
        auto* view = new VarnelWidget;
        view->setScene(SceneOf(scene));
        c.place(window, view);
        window.resize(700, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.name;
        Settle();
        ASSERT_FALSE(scene.sizes.empty()) << c.name;
        // Compared with the view's own size, as each container shares out its space differently.
        EXPECT_EQ(scene.sizes.back(), view->size()) << c.name;
        // Guards against a container that squeezes the view to a sliver, in which the checks
        // around this one would still pass.
        EXPECT_GE(view->width(), 64) << c.name;
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.pixel(view->width() - 1, view->height() - 1), qRgb(255, 0, 0)) << c.name;
    }
}

// The lower limits keep a new widget from opening tiny, and the expanding policy lets it take a
// layout's spare width.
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
    // A widget gets the keyboard focus only in the active window, so being exposed is not enough
    // here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.window));
    QTest::mouseClick(t.view->control().Widget(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(t.view->control().Focused());
    // Sent to whichever widget has the focus, not to the view directly, so the key arrives only if
    // the click moved the focus. With Shift the arrow turns by 10 degrees, from 30 to 40.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(t.view->longitude(), 40.0);
}

namespace {

// A widget that the program's code may delete, with what came out of it: drawFailed's messages,
// qWarning's lines, and what the scenes wrote down.
struct Hostile {
    // Becomes null when the widget is deleted, by whomever; the test reads from it whether that
    // happened.
    QPointer<VarnelWidget> view = new VarnelWidget;
    std::vector<std::string> failures, warnings;
    std::string log;
    // A message handler is a plain function and cannot capture, so it finds its Hostile here. Only
    // one may exist at a time.
    static inline Hostile* current = nullptr;
    QtMessageHandler previous;

    // The handler goes in last, so warnings from showing the window are not recorded, and current
    // is set before it because the handler follows that pointer.
    Hostile()
    {
        view->resize(120, 100);
        view->show();  // the control takes the widget's size at the first resize event
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        QObject::connect(view, &VarnelWidget::drawFailed,
                         [this](const QString& m) { failures.push_back(m.toStdString()); });
        current = this;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type == QtWarningMsg)
                current->warnings.push_back(m.toStdString());
        });
    }
    // The handler is taken out before current is cleared, or a warning in between would follow a
    // null pointer. The widget is deleted here, while failures and log still exist, because its
    // slot and scene refer to them. If it is gone already, the pointer is null and delete does
    // nothing.
    ~Hostile()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
        delete view.data();
    }
    // Only for use while the widget lives, since it goes through view.
    TVarnel& Control() { return view->control(); }
    // A scene that writes its mark and then does what act says.
    void Scene(std::string mark, std::function<void(TVarnel&)> act = {})
    {
        // The mark is written first, so the log has it even if act throws or deletes the widget.
        // Nothing is touched after act returns, as the widget may be gone by then.
        view->setScene([this, mark, act](TVarnel& v) {
            log += mark;
            v.Clear();
            if (act)
                act(v);
        });
    }
};

// On a 120 x 100 widget, 120 / 1.5e-4930 fits the range and 240 / 1.5e-4930 does not.
const Extended NarrowForDevicePixels = 1.5e-4930_x;

}  // namespace

TEST(VarnelWidgetTest, UserCodeMayDeleteTheWidgetOrReplaceItsSceneAndRefusalsChangeNothing)
{
    // The last fields state what must be left behind: one log character or more for each run of a
    // scene, then the failures and warnings in order.
    struct Case {
        std::string name;
        std::function<void(Hostile&)> act;
        std::string error;  // what act raised, "" for nothing
        bool refused;       // as std::invalid_argument
        bool deleted;
        bool unchanged;     // the view and the window as before act (else not checked)
        std::string log;
        std::vector<std::string> failures, warnings;
    };
    const std::string longCapture(200, 'c');  // on the heap in every closure that copies it
    const std::vector<Case> cases = {
        {"a scene that deletes the widget and then throws",
         [](Hostile& h) {
             // The widget is gone when the exception arrives, so there is no object left to emit
             // drawFailed; the message comes out as a warning instead.
             h.Scene("s", [&h](TVarnel&) {
                 delete h.view.data();
                 throw std::runtime_error("after the delete");
             });
             Settle();
         },
         "", false, true, false, "s", {},
         {"VarnelWidget: a scene deleted its widget and then failed: after the delete"}},
        {"a scene that deletes the widget", [](Hostile& h) {
             // Deleting without an exception leaves neither a failure nor a warning.
             h.Scene("s", [&h](TVarnel&) { delete h.view.data(); });
             Settle();
         },
         "", false, true, false, "s", {}, {}},
        {"a slot on viewChanged that deletes the widget",
         [](Hostile& h) {
             // The first run writes the only "s": the change of longitude asks for another run,
             // but the slot deletes the widget before it happens.
             h.Scene("s");
             Settle();
             QObject::connect(h.view, &VarnelWidget::viewChanged, [&h] { delete h.view.data(); });
             h.view->setLongitude(5);
             Settle();
         },
         "", false, true, false, "s", {}, {}},
        {"a slot on drawFailed that deletes the widget",
         [](Hostile& h) {
             // The recorder connected in the constructor comes first, since slots run in the order
             // of connection; so the message is noted before this slot deletes the widget.
             QObject::connect(h.view, &VarnelWidget::drawFailed, [&h] { delete h.view.data(); });
             h.Scene("s", [](TVarnel&) { throw std::runtime_error("failed"); });
             Settle();
         },
         "", false, true, false, "s", {"failed"}, {}},
        {"a scene that replaces itself and then reads its own captures",
         [&](Hostile& h) {
             // The running closure must outlive its own replacement. The log grows by "ccc" and
             // "200" from the captured string, then "2" from the new scene's first run and "2"
             // from the redraw: "ccc20022".
             h.view->setScene([&h, longCapture](TVarnel&) {
                 h.Scene("2");
                 h.log += longCapture.substr(0, 3) + std::to_string(longCapture.size());
             });
             Settle();
             h.view->redraw();
             Settle();
         },
         "", false, false, true, "ccc20022", {}, {}},
        {"a scene that removes itself", [](Hostile& h) {
             // With the scene removed, the later redraw runs nothing and the log stays at one "s".
             h.Scene("s", [&h](TVarnel&) { h.view->setScene({}); });
             Settle();
             h.view->redraw();
             Settle();
         },
         "", false, false, true, "s", {}, {}},
        {"a slot on viewChanged that replaces the scene draws the new one in the same turn",
         [](Hostile& h) {
             // The slot swaps the scene before the changed view is drawn, so scene 1 does not run
             // a second time: the log is "12", not "112".
             h.Scene("1");
             Settle();
             QObject::connect(h.view, &VarnelWidget::viewChanged, [&h] { h.Scene("2"); });
             h.view->setLatitude(5);
             QCoreApplication::processEvents();
         },
         "", false, false, false, "12", {}, {}},
        {"SetWindow too narrow for the pixels", [](Hostile& h) { h.view->setWindow(0, 1e-4935_x, 0, 1); },
         "The window is too small for the view's 120 x 100 pixels", true, false, true, "", {}, {}},
        {"SetWindow too narrow for the device pixels in HighResolution at ratio 2",
         [](Hostile& h) {
             // The limit counts device pixels: 120 x 100 at ratio 2 is 240 x 200. 120 / 1.5e-4930
             // = 8e4931 fits, while 240 / 1.5e-4930 = 1.6e4932 exceeds the largest value, about
             // 1.19e4932.
             h.Control().SetHighResolution(true);
             h.Control().SetPixelRatio(2);
             h.view->setWindow(0, NarrowForDevicePixels, 0, 1);
         },
         "The window is too small for the view's 240 x 200 pixels", true, false, true, "", {}, {}},
        {"SetWindow too wide to measure",
         [](Hostile& h) {
             // Both bounds are finite and in order, but their difference, twice the largest value,
             // overflows.
             h.view->setWindow(-std::numeric_limits<Extended>::max(), std::numeric_limits<Extended>::max(), 0, 1);
         },
         "The window is too wide to measure", true, false, true, "", {}, {}},
        {"SetWindow with a window follower that throws",
         [](Hostile& h) {
             // follow is kept in a variable so that it lives through the setWindow call. The
             // follower's own exception reaches the caller, not an invalid_argument, and the old
             // window is back afterwards.
             auto follow = h.Control().FollowWindow([] { throw std::runtime_error("follower failed"); });
             h.view->setWindow(1, 2, 3, 4);
         },
         "follower failed", false, false, true, "", {}, {}},
        {"setLongitude(NaN)", [](Hostile& h) { h.view->setLongitude(std::nan("")); },
         "The longitude must be a finite number", true, false, true, "", {}, {}},
        {"setProperty(\"longitude\", NaN) does not throw through Qt",
         [](Hostile& h) { EXPECT_TRUE(h.view->setProperty("longitude", std::nan(""))); }, "", false, false, true, "",
         {"The longitude must be a finite number"}, {}},
        {"setProperty(\"latitude\", infinity)",
         [](Hostile& h) { h.view->setProperty("latitude", std::numeric_limits<double>::infinity()); }, "", false, false,
         true, "", {"The latitude must be a finite number"}, {}},
        {"setLatitude with an OnChange that throws", [](Hostile& h) {
             // The handler runs when the latitude has changed; its exception passes through
             // setLatitude and the old latitude returns.
             h.Control().Viewer().SetOnChange([](TObject*) { throw std::runtime_error("handler failed"); });
             h.view->setLatitude(12);
         },
         "handler failed", false, false, true, "", {}, {}},
        {"setProperty(\"latitude\") with an OnChange that throws", [](Hostile& h) {
             // Through setProperty the same exception must not cross Qt's property code, so it is
             // reported by drawFailed.
             h.Control().Viewer().SetOnChange([](TObject*) { throw std::runtime_error("handler failed"); });
             h.view->setProperty("latitude", 12.0);
         },
         "", false, false, true, "", {"handler failed"}, {}},
        {"setProperty(\"longitude\") with an OnChange that deletes the widget and throws", [](Hostile& h) {
             // The handler leaves no widget to restore or to emit drawFailed, so the exception
             // ends without any report.
             h.Control().Viewer().SetOnChange([&h](TObject*) {
                 delete h.view.data();
                 throw std::runtime_error("handler failed");
             });
             h.view->setProperty("longitude", 12.0);
         },
         "", false, true, false, "", {}, {}},
        {"setLongitude that the axes cannot take", [](Hostile& h) {
             // Size times the focal factor 1.2 times the range: the axes fit at longitude 45, not at 0.
             ViewState s = ViewState::Of(h.Control());
             // A zoom of 2 / max has a cotangent of max / 2, and 2.4 times that is 1.2 times the
             // range. At longitude 45 the factor 0.71 brings it down to 0.85 of the range; at 0
             // the cosine is 1 and it overflows.
             s.longitude = 45;
             s.latitude = 60;
             s.size = 2.4_x;
             s.zoom = 2 / std::numeric_limits<Extended>::max();
             // This moves the view away from the state noted before act, so the case cannot ask
             // for an unchanged view.
             s.ApplyTo(h.Control());
             h.view->setLongitude(0);
         },
         "The view cannot take a longitude of 0: Floating point overflow", true, false, false, "", {}, {}},
    };
    for (const Case& c : cases) {
        // A new widget for each case, since many of them delete it or leave handlers behind.
        Hostile h;
        // Noted before act, while the widget surely exists.
        const ViewState before = ViewState::Of(h.Control());
        std::string error;
        bool refused = false;
        try {
            c.act(h);
        } catch (const std::invalid_argument& e) {
            error = e.what();
            refused = true;
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Lets late runs and deletions happen, so the checks see the final state and also catch a
        // run that should not come.
        Settle();
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(refused, c.refused) << c.name;
        EXPECT_EQ(h.view.isNull(), c.deleted) << c.name;
        // The state is read through the widget, so a deleted one is skipped here; the check of
        // isNull has already judged it.
        if (c.unchanged && h.view) {
            const ViewState after = ViewState::Of(h.Control());
            EXPECT_TRUE(after == before) << c.name << ": holds\n" << after.ToText();
        }
        EXPECT_EQ(h.log, c.log) << c.name;
        EXPECT_EQ(h.failures, c.failures) << c.name;
        EXPECT_EQ(h.warnings, c.warnings) << c.name;
    }
}
