// VarnelWidget as Qt programmers use it: events sent to the widget itself, the meta-object
// system (properties, slots, invokeMethod, connections), and refusals that raise or are reported
// but never open a box.
#include "Navigation.h"
#include "Varnel.h"
#include "VarnelWidget.h"
#include "WidgetSupport.h"

#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace varnel;

namespace {

// A shown 200 by 200 widget drawing its own scene. The widget's closure refers to the scene
// member, which counts the drawings. The constructor settles at the end, so a test's spies and
// counts start after the first drawing.
struct View {
    VarnelWidget widget;
    OutlineScene scene;
    View()
    {
        widget.resize(200, 200);
        widget.setScene(SceneOf(scene));
        widget.show();
        Settle();
    }
    const TViewer& Viewer() { return widget.control().Viewer(); }
};

// What the standard error stream received while run ran.
std::string StderrOf(const std::function<void()>& run)
{
    // Text still buffered from before belongs to the old stream, so it is written out before
    // descriptor 2 is redirected.
    std::fflush(stderr);
    // mkstemp writes the chosen name over the X's, so this must be a writable array; unlink needs
    // that name at the end.
    char path[] = "/tmp/varnel-stderr-XXXXXX";
    const int file = mkstemp(path);
    const int saved = dup(2);
    dup2(file, 2);
    // The lines that put the stream back are skipped if an exception leaves run, so the refusal
    // test catches the expected one inside run.
    run();
    // Without this flush, buffered text would reach the restored stream and be missing from the
    // result.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    // After dup2, file and descriptor 2 share one offset, which the writes left at the end;
    // reading without the rewind would find nothing.
    lseek(file, 0, SEEK_SET);
    char buffer[512];
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(file);
    unlink(path);
    return text;
}

}  // namespace

// Each gesture sent to the VarnelWidget does what it does sent to the control's own widget.
TEST(WidgetQtTest, GesturesSentToTheWidgetItselfReachTheNavigation)
{
    struct Gesture {
        const char* name;
        std::function<void(QWidget*)> perform;
    };
    const Gesture gestures[] = {
        {"left-drag",
         [](QWidget* w) {
             QTest::mousePress(w, Qt::LeftButton, {}, QPoint(50, 50));
             QTest::mouseMove(w, QPoint(90, 70));
             QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(90, 70));
         }},
        {"wheel",
         [](QWidget* w) {
             // The pixel delta is zero and the angle delta of 240 is two ordinary wheel steps of
             // 120. sendEvent delivers the event before it returns, so the event can live on the
             // stack.
             QWheelEvent wheel(QPointF(60, 60), w->mapToGlobal(QPointF(60, 60)), {}, QPoint(0, 240), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(w, &wheel);
         }},
        {"arrow keys", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); QTest::keyClick(w, Qt::Key_Up, Qt::ShiftModifier); }},
        {"plus key", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Plus); }},
    };
    for (const Gesture& gesture : gestures) {
        // Two new views for each gesture start from the same state, so nothing carries over from
        // the gesture before.
        View toWidget, toControl;
        const double before[] = {toWidget.widget.longitude(), toWidget.widget.latitude(), toWidget.widget.viewSize()};
        gesture.perform(&toWidget.widget);
        gesture.perform(toControl.widget.control().Widget());
        Settle();
        const double sent[] = {toWidget.widget.longitude(), toWidget.widget.latitude(), toWidget.widget.viewSize()};
        const double direct[] = {toControl.widget.longitude(), toControl.widget.latitude(), toControl.widget.viewSize()};
        // At least one parameter has to move; otherwise a gesture ignored by both widgets would
        // pass the comparison below.
        EXPECT_TRUE(sent[0] != before[0] || sent[1] != before[1] || sent[2] != before[2]) << gesture.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(sent[k], direct[k]) << gesture.name << ", parameter " << k;
    }
}

TEST(WidgetQtTest, ADoubleClickOnTheWidgetGoesBackHome)
{
    View v;
    // Home is stored while the longitude is still the starting one, expected to be 30; the double
    // click must undo the 75 set afterwards.
    v.widget.navigation().SetHome();
    v.widget.setLongitude(75);
    QTest::mouseDClick(&v.widget, Qt::LeftButton, {}, QPoint(40, 40));
    Settle();
    EXPECT_EQ(v.Viewer().Longitude(), 30);
}

// Every view property written through Qt's property system, and every setter slot called by
// name, lands in the control's viewer; each change notifies.
TEST(WidgetQtTest, PropertiesAndSlotsReachTheViewer)
{
    struct Case {
        const char* property;
        const char* slot;
        double value;
        // A pointer to the viewer's getter lets one loop check all five properties against the
        // viewer itself, not against the widget's own getter.
        Extended (TViewer::*read)() const;
    };
    const Case cases[] = {
        {"longitude", "setLongitude", -47.5, &TViewer::Longitude},
        {"latitude", "setLatitude", 12.25, &TViewer::Latitude},
        {"viewSize", "setViewSize", 2.5, &TViewer::Size},
        {"zoom", "setZoom", 0.5, &TViewer::Zoom},
        {"distance", "setDistance", 40, &TViewer::Distance},
    };
    for (const Case& c : cases) {
        {
            View v;
            // The spy is made after the view has settled, so only the property write below can add
            // to its count.
            QSignalSpy changed(&v.widget, &VarnelWidget::viewChanged);
            ASSERT_TRUE(v.widget.setProperty(c.property, c.value)) << c.property;
            EXPECT_EQ((v.Viewer().*c.read)(), Extended(c.value)) << c.property;
            // The value is checked before this, as the write must take effect at once; the signals
            // are counted after it, so a second notice from a queued drawing would show up as
            // well.
            Settle();
            EXPECT_EQ(changed.count(), 1) << c.property;
        }
        {
            View v;
            // The slot is found by its name and argument type, and the call gives false when none
            // matches. Sender and receiver share a thread, so the slot has run when the call
            // returns.
            ASSERT_TRUE(QMetaObject::invokeMethod(&v.widget, c.slot, Q_ARG(double, c.value))) << c.slot;
            EXPECT_EQ((v.Viewer().*c.read)(), Extended(c.value)) << c.slot;
        }
    }
    View v;
    QSignalSpy toggled(&v.widget, &VarnelWidget::navigationEnabledChanged);
    ASSERT_TRUE(v.widget.setProperty("navigationEnabled", false));
    EXPECT_FALSE(v.widget.navigation().Enabled());
    EXPECT_EQ(toggled.count(), 1);
    v.widget.navigation().SetHome();
    v.widget.setLongitude(100);
    ASSERT_TRUE(QMetaObject::invokeMethod(&v.widget, "resetView"));
    EXPECT_EQ(v.Viewer().Longitude(), 30);
    // Events have not run since setLongitude and resetView, so the one extra drawing expected must
    // cover whatever those two left queued as well as redraw itself.
    const std::size_t drawn = v.scene.sizes.size();
    ASSERT_TRUE(QMetaObject::invokeMethod(&v.widget, "redraw"));
    Settle();
    EXPECT_EQ(v.scene.sizes.size(), drawn + 1);
}

// The shading property, written through Qt's property system by its key, redraws a filled scene
// shaded so (the control's own picture of it) and notifies once; Flat again gives the first bytes.
TEST(WidgetQtTest, TheShadingPropertyRedrawsTheFilledScene)
{
    // A 21 by 21 grid stored row by row, r outermost, as the mesh view below is told; with steps
    // of 0.2, index 0 gives -2 and index 20 gives 2. The scene closure refers to these points, so
    // they are declared before the widget and outlive it.
    std::vector<TPoint3D> points;
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 21; ++c) {
            const double x = -2 + 0.2 * r, y = -2 + 0.2 * c;
            points.push_back(Point3D(x, y, std::sin(1.5 * x) * std::cos(y)));
        }
    auto scene = [&](TVarnel& v) {
        v.SetWindow(-3, 3, -3, 3);
        v.Clear();
        v.Mesh3D(TMeshView::Packed(points.data(), 21, 21), TMeshStyle::Filled);
    };
    VarnelWidget widget;
    widget.setFittedFrame(false);
    widget.resize(200, 200);
    widget.setScene(scene);
    widget.show();
    Settle();
    // A deep copy keeps the flat picture while the layer is drawn over; it is the reference for
    // both later comparisons.
    const QImage flat = widget.control().Layer().copy();
    QSignalSpy changed(&widget, &VarnelWidget::shadingChanged);
    ASSERT_TRUE(widget.setProperty("shading", "Smooth"));
    Settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(widget.shading(), VarnelWidget::Shading::Smooth);
    // The same scene drawn again on the control, now shaded smooth.
    const QImage smooth = widget.control().Layer().copy();
    // This draws straight into the control's layer without going through the widget, so the
    // comparison needs no Settle.
    scene(widget.control());
    EXPECT_TRUE(widget.control().Layer() == smooth);
    // Without this, a property that changed nothing in the picture would still pass the comparison
    // above.
    EXPECT_FALSE(smooth == flat);
    ASSERT_TRUE(widget.setProperty("shading", "Flat"));
    Settle();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(widget.control().Layer() == flat);
}

// A refused value raises std::invalid_argument with the control's message where the program calls
// directly, is reported by drawFailed where Qt calls, keeps the old value, and opens no box:
// nothing reaches the standard error stream, where a box goes on a platform without a screen.
TEST(WidgetQtTest, RefusalsRaiseOrAreReportedAndOpenNoBox)
{
    struct Case {
        const char* name;
        std::function<void(View&)> refuse;
        const char* message;  // the start of the refusal's message
        bool raises;
    };
    const Case cases[] = {
        {"the control's own window setter", [](View& v) { v.widget.control().SetMinX(1000); },
         "MinX should be smaller than MaxX", true},
        {"the control's whole window", [](View& v) { v.widget.control().SetWindow(1, 0, 0, 1); },
         "MinX should be smaller than MaxX", true},
        {"the widget's window", [](View& v) { v.widget.setWindow(0, 1, 5, -5); }, "MinY should be smaller than MaxY", true},
        {"a direct setter", [](View& v) { v.widget.setZoom(0); }, "The view cannot take a zoom of 0", true},
        {"a direct setter, NaN", [](View& v) { v.widget.setLatitude(std::nan("")); }, "The latitude must be a finite number",
         true},
        {"setProperty", [](View& v) { v.widget.setProperty("longitude", std::nan("")); },
         "The longitude must be a finite number", false},
        {"a queued invokeMethod",
         [](View& v) {
             // The slot runs only when events are processed, so Settle belongs inside the refusal:
             // the slot then runs while the error stream is captured and the exception handler is
             // in place.
             QMetaObject::invokeMethod(&v.widget, "setZoom", Qt::QueuedConnection, Q_ARG(double, 0));
             Settle();
         },
         "The view cannot take a zoom of 0", false},
        {"a signal's connection",
         [](View& v) {
             QDoubleSpinBox box;
             box.setRange(-10, 10);
             // The box starts at 0 and signals only changes, so it is moved to 0.5 before
             // connecting; the later setValue(0) is then a real change and reaches setZoom while
             // box still exists.
             box.setValue(0.5);
             QObject::connect(&box, &QDoubleSpinBox::valueChanged, &v.widget, &VarnelWidget::setZoom);
             box.setValue(0);
         },
         "The view cannot take a zoom of 0", false},
    };
    for (const Case& c : cases) {
        View v;
        const double before[] = {v.widget.longitude(), v.widget.latitude(), v.widget.zoom(), v.widget.distance()};
        // The window is read from the control, since the refused values would show there:
        // SetMinX(1000) must not leave MinX at 1000.
        const Extended window[] = {v.widget.control().MinX(), v.widget.control().MinY()};
        QSignalSpy failed(&v.widget, &VarnelWidget::drawFailed);
        std::string raised;
        const std::string err = StderrOf([&] {
            try {
                c.refuse(v);
            } catch (const std::invalid_argument& error) {
                raised = error.what();
            }
        });
        EXPECT_EQ(err, "") << c.name;
        if (c.raises) {
            // rfind with position 0 can match only at the very start, so 0 means the text begins
            // with the message; whatever follows it is free.
            EXPECT_EQ(raised.rfind(c.message, 0), 0u) << c.name << ": " << raised;
        } else {
            EXPECT_EQ(raised, "") << c.name;
            // An assertion, because reading the first report below needs one to exist.
            ASSERT_EQ(failed.count(), 1) << c.name;
            EXPECT_EQ(failed.at(0).at(0).toString().toStdString().rfind(c.message, 0), 0u) << c.name;
        }
        // Exact comparison also catches a NaN that got in, as NaN equals nothing, not even itself.
        const double after[] = {v.widget.longitude(), v.widget.latitude(), v.widget.zoom(), v.widget.distance()};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(after[k], before[k]) << c.name << ", parameter " << k;
        EXPECT_EQ(v.widget.control().MinX(), window[0]) << c.name;
        EXPECT_EQ(v.widget.control().MinY(), window[1]) << c.name;
    }
}
