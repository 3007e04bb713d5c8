// The widget's picking as a user meets it: the point under the pointer in the status bar and in
// pointHovered, the wheel zooming about it, a double-click making it the centre of rotation.
#include "ExtendedSupport.h"
#include "Navigation.h"
#include "WidgetSupport.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct Window {
    QMainWindow main;
    // The main window takes ownership in setCentralWidget, so nothing here deletes the widget.
    VarnelWidget* view = new VarnelWidget;
    std::vector<TPoint3D> points;
    Window()
    {
        constexpr int n = 21;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                // Twenty steps of 0.2 lead from -2 to 2 in both directions. The middle point, at
                // index 10, is the top of the hill with height 0.5, which is the upper z of the
                // scene bounds.
                const double x = -2 + 0.2 * c, y = -2 + 0.2 * r;
                points.push_back(Point3D(Extended(x), Extended(y), Extended(0.5 * std::exp(-x * x - y * y))));
            }
        // The scene reads points through this whenever it is drawn, so the Window must stay at its
        // address and points must keep its contents.
        view->setScene([this](TVarnel& v) {
            v.Clear();
            v.Mesh3D(TMeshView::Packed(points.data(), n, n), TMeshStyle::Filled);
        });
        view->setSceneBounds(Point3D(-2, -2, 0), Point3D(2, 2, 0.5_x));
        main.setCentralWidget(view);
        main.statusBar();  // made on first asking: there before the pointer moves
        main.resize(420, 300);
        main.show();
        (void)QTest::qWaitForWindowExposed(&main);
        Settle();
    }
    QWidget* Control() { return view->control().Widget(); }
    // Where a world point lies now, in the control's pixels.
    TPoint PixelOf(const PickedPoint& p) { return view->control().Project(Point3D(Extended(p.x), Extended(p.y), Extended(p.z))); }
};

TEST(WidgetPickingTest, ThePointUnderThePointerReachesTheSignalAndTheStatusBar)
{
    Window w;
    std::vector<PickedPoint> hovered;
    QObject::connect(w.view, &VarnelWidget::pointHovered, [&](const PickedPoint& p) { hovered.push_back(p); });
    const QPoint middle(w.Control()->width() / 2, w.Control()->height() / 2);
    QTest::mouseMove(w.Control(), middle);
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(hovered.empty());
    const PickedPoint p = hovered.back();
    ASSERT_TRUE(p.valid && p.onMesh);
    // Picking and projecting are inverse to each other: the picked world point has to land on the
    // very pixel it was picked from.
    EXPECT_EQ(w.PixelOf(p).X, middle.x());
    EXPECT_EQ(w.PixelOf(p).Y, middle.y());
    EXPECT_TRUE(w.main.statusBar()->currentMessage().startsWith("x = ")) << w.main.statusBar()->currentMessage().toStdString();
    // Off the mesh, in a corner: the plane z = 0's point, said so.
    QTest::mouseMove(w.Control(), QPoint(2, 2));
    ASSERT_TRUE(hovered.back().valid);
    EXPECT_FALSE(hovered.back().onMesh);
    EXPECT_NEAR(hovered.back().z, 0, 1e-9);
    EXPECT_TRUE(w.main.statusBar()->currentMessage().endsWith("(on z = 0)"));
}

TEST(WidgetPickingTest, TheWheelZoomsAboutThePointUnderThePointer)
{
    Window w;
    // Away from the middle on purpose: zooming about the centre of the view would move this point
    // off the pointer, and the test would notice.
    const QPoint at(w.Control()->width() / 2 + 40, w.Control()->height() / 2 - 25);
    const PickedPoint before = w.view->pointAt(at.x(), at.y());
    ASSERT_TRUE(before.valid && before.onMesh);
    const Extended size = w.view->control().Viewer().Size();
    for (int notch = 0; notch < 3; ++notch) {
        const QPointF where(at);
        // Qt counts the wheel in eighths of a degree, so 120 is one usual notch of 15 degrees.
        // sendEvent returns after the event has been handled.
        QWheelEvent wheel(where, where, QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.Control(), &wheel);
    }
    // Shows that the wheel did zoom; otherwise a point that stayed in place would prove nothing.
    EXPECT_GT(w.view->control().Viewer().Size(), size);
    const TPoint now = w.PixelOf(before);
    // One pixel of leeway, because projected positions are whole pixels.
    EXPECT_LE(std::abs(now.X - at.x()), 1);
    EXPECT_LE(std::abs(now.Y - at.y()), 1);
}

TEST(WidgetPickingTest, ADoubleClickOnTheMeshMakesItsPointTheCentreOfRotation)
{
    Window w;
    const QPoint at(w.Control()->width() / 2 - 30, w.Control()->height() / 2 + 10);
    const PickedPoint picked = w.view->pointAt(at.x(), at.y());
    ASSERT_TRUE(picked.valid && picked.onMesh);
    QTest::mouseDClick(w.Control(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(w.view->navigation().Pivot());
    const Extended longitude = w.view->control().Viewer().Longitude();
    for (int k = 0; k < 5; ++k)
        QTest::keyClick(w.Control(), Qt::Key_Right, Qt::ShiftModifier);
    // The view has to have turned, since without a rotation any point would stay where it is. The
    // centre of rotation is the one that keeps its pixel, which the next lines check.
    EXPECT_NE(w.view->control().Viewer().Longitude(), longitude);
    const TPoint now = w.PixelOf(picked);
    EXPECT_LE(std::abs(now.X - at.x()), 1);
    EXPECT_LE(std::abs(now.Y - at.y()), 1);
    // Home again, about the origin.
    QTest::keyClick(w.Control(), Qt::Key_Home);
    EXPECT_FALSE(w.view->navigation().Pivot());
}

}  // namespace
