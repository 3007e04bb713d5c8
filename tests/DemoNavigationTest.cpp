// The demo's 3D view and graph under the mouse and keys: the view turns, its sliders follow
// without firing, and each step draws the view once.
#include "Support.h"
#include "ExtendedSupport.h"
#include "UDemo.h"

#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace varnel;

namespace {

// Counts the calls of one kind held by the recording. The tests use it to tell how many times a
// view was drawn, as each drawing makes a fixed number of such calls.
int Count(const CanvasRecording& r, CanvasRecording::Kind kind)
{
    return int(std::count_if(r.Calls().begin(), r.Calls().end(), [kind](const CanvasRecording::Call& c) { return c.kind == kind; }));
}

// Every test gets its own form, so the starting angles the expected numbers build on are not
// changed by another test.
class DemoNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = StartDemo(*Application());
        form->Show();
        // A fatal failure here skips the test body, but TearDown still runs and deletes the form.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        ProcessEvents();
    }
    void TearDown() override { delete form; }
    TF3D_Demo* form = nullptr;
};

}  // namespace

TEST_F(DemoNavigationTest, DraggingThe3DViewTurnsItAndItsSlidersFollow)
{
    TVarnel& view = form->View(4);
    QWidget* w = view.Widget();
    // Recording starts once the form is up, so its first drawing is not counted.
    CanvasRecording drawn(view.Canvas());
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(80, 80));
    // Half a degree per pixel, and moving right lowers the longitude: 30 - 10 / 2 = 25. The next
    // move takes off another 0.5, and going up 5 pixels takes latitude from 30 to 27.5.
    QTest::mouseMove(w, QPoint(90, 80));   // 5 degrees: longitude 25
    EXPECT_EQ(view.Viewer().Longitude(), 25);
    EXPECT_EQ(form->TrackBar1->Position(), 25);
    QTest::mouseMove(w, QPoint(91, 75));  // longitude 24.5, latitude 27.5
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(91, 75));
    EXPECT_EQ(view.Viewer().Longitude(), 24.5_x);
    EXPECT_EQ(view.Viewer().Latitude(), 27.5_x);
    // Sliders hold whole degrees and the fraction is dropped: 24.5 shows as 24 and 27.5 as 27,
    // while the view keeps the exact angle.
    EXPECT_EQ(form->TrackBar1->Position(), 24);
    EXPECT_EQ(form->TrackBar2->Position(), 27);
    EXPECT_EQ(Count(drawn, CanvasRecording::Text), 2) << "one drawing per step, none from the sliders";
    EXPECT_EQ(form->Varnel1->Viewer().Longitude(), 21) << "the graph keeps its view";
}

TEST_F(DemoNavigationTest, DraggingTheGraphFarWrapsLongitudeWithinTheSlidersRange)
{
    QTest::keyClick(form->Widget(), Qt::Key_G, Qt::AltModifier);
    ProcessEvents();
    TVarnel& graph = *form->Varnel1;
    CanvasRecording drawn(graph.Canvas());
    QWidget* w = graph.Widget();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(100, 100));
    // Ends far outside the widget, which still gets the moves because the button was pressed in
    // it.
    QTest::mouseMove(w, QPoint(100 - 700, 100 + 150));  // +350 degrees, +75 degrees
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(100 - 700, 100 + 150));
    EXPECT_EQ(graph.Viewer().Longitude(), 11);  // 21 + 350 = 371, wrapped
    EXPECT_EQ(graph.Viewer().Latitude(), 90);   // 18 + 75, clamped at the pole
    EXPECT_EQ(form->TrackBar4->Position(), 11);
    EXPECT_EQ(form->TrackBar3->Position(), 90);
    // Both sliders change in this step; a redraw set off by either would push the count past 62.
    EXPECT_EQ(Count(drawn, CanvasRecording::Move), 62) << "one drawing of the mesh";
    // The slider turns the view from there on as before.
    QTest::keyClick(form->TrackBar4->Widget(), Qt::Key_Right);
    EXPECT_EQ(graph.Viewer().Longitude(), 12);
}

TEST_F(DemoNavigationTest, TheWheelZoomsTheGraph)
{
    QTest::keyClick(form->Widget(), Qt::Key_G, Qt::AltModifier);
    ProcessEvents();
    TVarnel& graph = *form->Varnel1;
    // A deep copy, so drawing after the wheel event cannot alter the picture compared against.
    const QImage before = graph.Layer().copy();
    const QPointF at(100, 100);
    // An angle delta of 120 is one notch of an ordinary wheel.
    QWheelEvent event(at, graph.Widget()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the results can be read without processing events, and the
    // event may live on the stack.
    QApplication::sendEvent(graph.Widget(), &event);
    EXPECT_EQ(graph.Viewer().Size(), 1.1_x);
    EXPECT_NE(graph.Layer(), before);
    // Zooming leaves the latitude slider at its starting 18.
    EXPECT_EQ(form->TrackBar3->Position(), 18);
}
