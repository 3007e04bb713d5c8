// Navigation driven as a user drives it: QTest drags, wheel turns, keys and double clicks on a
// placed, shown control, and the exact viewer and window values each gesture leaves.
#include "Navigation.h"
#include "ExtendedSupport.h"
#include "Support.h"

#include <QNativeGestureEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace varnel;

namespace {

// A 200 x 200 control with the default view (longitude 30, latitude 30, Size 1, window
// -100..100, so one pixel is one projected unit), shown, with navigation attached; each step of
// navigation redraws a small scene, as a program does.
struct Navigated {
    // The order of the members matters: the navigation is built on the finished control and, as
    // members are destroyed in reverse, goes before it.
    PlacedView placed{200, 200};
    TVarnel& view = placed.view;
    TNavigation navigation{view};
    int steps = 0;
    Navigated()
    {
        placed.parent.Widget()->show();
        placed.parent.Widget()->activateWindow();
        (void)QTest::qWaitForWindowActive(placed.parent.Widget());
        // The handler captures this, so a Navigated must stay where it was built and not be copied
        // or moved.
        navigation.SetOnChange([this](TObject*) {
            ++steps;
            // Starting from an empty layer makes the picture depend on the view alone; otherwise
            // the scenes of earlier steps would pile up and equal views could not be compared.
            view.Clear();
            view.Pen().SetColor(clWhite);
            view.MoveTo3D(Point3D(0, 0, 0));
            view.LineTo3D(Point3D(60, 0, 0));
            view.LineTo3D(Point3D(60, 60, 40));
        });
    }
    QWidget* Widget() const { return view.Widget(); }
};

// The tables below fill this by position, so the order of the fields must stay in step with Read
// and Home.
struct Values {
    Extended longitude, latitude, size, minX, maxX, minY, maxY;
};

Values Read(TVarnel& v)
{
    return {v.Viewer().Longitude(), v.Viewer().Latitude(), v.Viewer().Size(), v.MinX(), v.MaxX(), v.MinY(), v.MaxY()};
}

// The moves carry no modifiers: with Shift, the choice between orbit and pan has to come from the
// press. The release repeats the last position, so it adds no movement of its own; with no steps
// it happens at the start.
void Drag(QWidget* w, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint from, std::vector<QPoint> steps)
{
    QTest::mousePress(w, button, modifiers, from);
    for (QPoint p : steps)
        QTest::mouseMove(w, p);
    QTest::mouseRelease(w, button, modifiers, steps.empty() ? from : steps.back());
}

// The delta is vertical, in Qt's unit of 120 for one notch. sendEvent delivers at once, so the
// effect is there when the function returns.
void Wheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers = {})
{
    const QPointF at(100, 100);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// A native pinch of the given factor, as a touchpad sends it.
void Pinch(QWidget* w, double scale)
{
    const QPointF at(100, 100);
    // Qt reports a pinch as the change in scale, so a factor of 2 is sent as 1.
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at, w->mapToGlobal(at),
                              scale - 1, QPointF());
    QApplication::sendEvent(w, &event);
}

struct Gesture {
    // Also a key: the test of gestures turned off picks its gestures by this name. A name changed
    // in just one of the two places is skipped there without a failure.
    std::string name;
    std::function<void(QWidget*)> perform;
    Values expected;
};

const Extended Home[] = {30, 30, 1, -100, 100, -100, 100};

// Expected values start from Home. A drag turns half a degree per pixel: 10 px right gives 30 - 5
// = 25. With 10^6 px right the longitude is 30 - 500000 = -499970, which wraps to 70, while the
// latitude stops at 90. A pan shifts the window against the mouse: 10 right and 20 up turn
// -100..100 into -110..90 and -120..80. A notch multiplies the Size by 1.1, down to 1e-4 or up to
// 1e4.
std::vector<Gesture> Gestures()
{
    const QPoint c(100, 100);
    return {
        {"left-drag 10 px right", [c](QWidget* w) { Drag(w, Qt::LeftButton, {}, c, {c + QPoint(4, 0), c + QPoint(10, 0)}); },
         {25, 30, 1, -100, 100, -100, 100}},
        {"left-drag 8 px down, 6 px left", [c](QWidget* w) { Drag(w, Qt::LeftButton, {}, c, {c + QPoint(-6, 8)}); },
         {33, 34, 1, -100, 100, -100, 100}},
        {"left-drag of 10^6 px right and down: wrapped, clamped",
         [c](QWidget* w) { Drag(w, Qt::LeftButton, {}, c, {c + QPoint(1000000, 1000000)}); },
         {70, 90, 1, -100, 100, -100, 100}},
        {"left-drag of 10^6 px up and left", [c](QWidget* w) { Drag(w, Qt::LeftButton, {}, c, {c - QPoint(1000000, 1000000)}); },
         {-10, -90, 1, -100, 100, -100, 100}},
        {"right-drag pans", [c](QWidget* w) { Drag(w, Qt::RightButton, {}, c, {c + QPoint(10, -20)}); },
         {30, 30, 1, -110, 90, -120, 80}},
        {"shift+left-drag pans", [c](QWidget* w) { Drag(w, Qt::LeftButton, Qt::ShiftModifier, c, {c + QPoint(-5, 7)}); },
         {30, 30, 1, -95, 105, -93, 107}},
        {"one wheel notch away", [](QWidget* w) { Wheel(w, 120); }, {30, 30, 1.1_x, -100, 100, -100, 100}},
        {"two wheel notches away", [](QWidget* w) { Wheel(w, 240); }, {30, 30, 1.1_x * 1.1_x, -100, 100, -100, 100}},
        {"10^4 notches away: the zoom range's end", [](QWidget* w) { Wheel(w, 1200000); }, {30, 30, 1e4_x, -100, 100, -100, 100}},
        {"10^4 notches towards: the other end", [](QWidget* w) { Wheel(w, -1200000); }, {30, 30, 1e-4_x, -100, 100, -100, 100}},
        {"Right", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); }, {31, 30, 1, -100, 100, -100, 100}},
        {"Shift+Left", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier); }, {20, 30, 1, -100, 100, -100, 100}},
        {"Up", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Up); }, {30, 31, 1, -100, 100, -100, 100}},
        {"Shift+Down", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Down, Qt::ShiftModifier); }, {30, 20, 1, -100, 100, -100, 100}},
        {"+", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Plus); }, {30, 30, 1.1_x, -100, 100, -100, 100}},
        {"=", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Equal); }, {30, 30, 1.1_x, -100, 100, -100, 100}},
        {"-", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Minus); }, {30, 30, 1 / 1.1_x, -100, 100, -100, 100}},
        {"40 x Shift+Up stops at the pole", [](QWidget* w) {
             // With Shift an arrow key turns 10 degrees, so 40 of them would reach 430 without the
             // limit of 90.
             for (int k = 0; k < 40; ++k)
                 QTest::keyClick(w, Qt::Key_Up, Qt::ShiftModifier);
         }, {30, 90, 1, -100, 100, -100, 100}},
        {"20 x Shift+Right wraps at 180", [](QWidget* w) {
             // 20 steps of 10 degrees lead from 30 to 230, which is -130 after the wrap.
             for (int k = 0; k < 20; ++k)
                 QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
         }, {-130, 30, 1, -100, 100, -100, 100}},
        {"drag, wheel and pan, then Home", [c](QWidget* w) {
             // The drag, three wheel notches and the pan change the angles, the Size and the
             // window, so Home has to restore every one of the values compared.
             Drag(w, Qt::LeftButton, {}, c, {c + QPoint(30, 12)});
             Wheel(w, 360);
             Drag(w, Qt::RightButton, {}, c, {c + QPoint(9, 9)});
             QTest::keyClick(w, Qt::Key_Home);
         }, {30, 30, 1, -100, 100, -100, 100}},
        {"drag and pan, then a double click", [c](QWidget* w) {
             Drag(w, Qt::LeftButton, {}, c, {c + QPoint(-30, 12)});
             Drag(w, Qt::RightButton, {}, c, {c + QPoint(9, 9)});
             QTest::mouseDClick(w, Qt::LeftButton, {}, c);
         }, {30, 30, 1, -100, 100, -100, 100}},
    };
}

void ExpectValues(const Values& actual, const Values& expected, const std::string& name)
{
    // The comparisons are exact, without a tolerance. Expected values must therefore be computed
    // in Extended and in the same order of operations as the library's; a plain double 1.1 would
    // differ from 1.1_x.
    EXPECT_EQ(actual.longitude, expected.longitude) << name;
    EXPECT_EQ(actual.latitude, expected.latitude) << name;
    EXPECT_EQ(actual.size, expected.size) << name;
    EXPECT_EQ(actual.minX, expected.minX) << name;
    EXPECT_EQ(actual.maxX, expected.maxX) << name;
    EXPECT_EQ(actual.minY, expected.minY) << name;
    EXPECT_EQ(actual.maxY, expected.maxY) << name;
}

}  // namespace

TEST(NavigationTest, EachGestureLeavesTheExactViewerAndWindow)
{
    for (const Gesture& g : Gestures()) {
        Navigated n;
        // The middle button takes the focus without starting an orbit or a pan, so the view is
        // still untouched when the gesture begins.
        QTest::mouseClick(n.Widget(), Qt::MiddleButton, {}, QPoint(1, 1));  // gives the focus
        ASSERT_TRUE(n.view.Focused()) << g.name;
        g.perform(n.Widget());
        ExpectValues(Read(n.view), g.expected, g.name);
    }
}

TEST(NavigationTest, EveryValueStaysFiniteUnderAbsurdInput)
{
    RecordedBoxes boxes;  // the little scene fails off the 32-bit plane, which is fine here
    Navigated n;
    const QPoint c(100, 100);
    for (int k = 0; k < 20; ++k) {
        // Half the int range keeps the distance from (100, 100) within an int: the vertical one is
        // -1,073,741,823 - 100.
        Drag(n.Widget(), Qt::LeftButton, {}, c, {QPoint(std::numeric_limits<int>::max() / 2, -std::numeric_limits<int>::max() / 2)});
        Drag(n.Widget(), Qt::RightButton, {}, c, {QPoint(-1000000000, 1000000000)});
        // Alternates between the two directions, so the zoom is thrown from one end of its range
        // to the other in each round.
        Wheel(n.Widget(), k % 2 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min() + 1);
    }
    const Values v = Read(n.view);
    for (Extended x : {v.longitude, v.latitude, v.size, v.minX, v.maxX, v.minY, v.maxY})
        EXPECT_TRUE(Math::IsFinite(x));
    // The window must keep its width: after pans of about 10^9 in each round, rounding must not
    // let its two sides meet.
    EXPECT_LT(v.minX, v.maxX);
    EXPECT_LT(v.minY, v.maxY);
    // Longitudes are kept in a half-open range: -180 can occur, 180 cannot.
    EXPECT_GE(v.longitude, -180);
    EXPECT_LT(v.longitude, 180);
}

TEST(NavigationTest, ADragChangesThePictureOncePerStep)
{
    Navigated n;
    ProcessEvents();
    // Calls the handler directly to draw the starting picture. That counts as a step too, hence
    // the reset of steps below.
    n.navigation.OnChange()(nullptr);  // the program's first drawing
    const QImage before = n.view.Layer().copy();
    n.steps = 0;
    // The third move repeats the second position, and so does the release. Two moves with a real
    // distance remain, which makes two steps.
    Drag(n.Widget(), Qt::LeftButton, {}, QPoint(100, 100), {QPoint(104, 100), QPoint(110, 103), QPoint(110, 103)});
    EXPECT_EQ(n.steps, 2) << "a move to where the mouse already is changes nothing";
    EXPECT_NE(n.view.Layer(), before);
}

TEST(NavigationTest, AGestureTurnedOffChangesNothing)
{
    struct Off {
        std::string name;
        std::function<void(TNavigation&)> turnOff;
        std::vector<std::string> gestures;  // names from Gestures()
    };
    // A key gesture depends on two switches: the arrows stop with orbit or with keys, + with zoom
    // or with keys. The switch for everything covers a sample of each kind.
    const std::vector<Off> cases = {
        {"orbit", [](TNavigation& n) { n.SetOrbitEnabled(false); }, {"left-drag 10 px right", "Right", "Shift+Down"}},
        {"zoom", [](TNavigation& n) { n.SetZoomEnabled(false); }, {"one wheel notch away", "+", "-"}},
        {"pan", [](TNavigation& n) { n.SetPanEnabled(false); }, {"right-drag pans", "shift+left-drag pans"}},
        {"keys", [](TNavigation& n) { n.SetKeysEnabled(false); }, {"Right", "Up", "+"}},
        {"everything", [](TNavigation& n) { n.SetEnabled(false); },
         {"left-drag 10 px right", "right-drag pans", "one wheel notch away", "Up", "-"}},
    };
    for (const Off& off : cases)
        for (const Gesture& g : Gestures()) {
            if (std::find(off.gestures.begin(), off.gestures.end(), g.name) == off.gestures.end())
                continue;
            Navigated n;
            off.turnOff(n.navigation);
            QTest::mouseClick(n.Widget(), Qt::MiddleButton, {}, QPoint(1, 1));
            // Read after the focus click and before the gesture, so that the comparison below
            // covers the gesture alone.
            const std::uint64_t generation = n.view.Viewer().Generation();
            g.perform(n.Widget());
            ExpectValues(Read(n.view), {Home[0], Home[1], Home[2], Home[3], Home[4], Home[5], Home[6]}, off.name + ": " + g.name);
            EXPECT_EQ(n.view.Viewer().Generation(), generation) << off.name << ": " << g.name;
            EXPECT_EQ(n.steps, 0) << off.name << ": " << g.name;
        }
}

TEST(NavigationTest, ResetTurnedOffKeepsTheView)
{
    Navigated n;
    n.navigation.SetResetEnabled(false);
    QTest::mouseClick(n.Widget(), Qt::MiddleButton, {}, QPoint(1, 1));
    QTest::keyClick(n.Widget(), Qt::Key_Right);
    QTest::keyClick(n.Widget(), Qt::Key_Home);
    // Together with Home this tries both ways to reset. The click does not move the mouse between
    // press and release, so it cannot turn the view either, and the 31 from the Right key must
    // remain.
    QTest::mouseDClick(n.Widget(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(n.view.Viewer().Longitude(), 31);
}

TEST(NavigationTest, HomeIsTheViewTheProgramSetUpBeforeTheFirstGesture)
{
    Navigated n;
    // Set up after the navigation was attached, as a program may.
    n.view.Viewer().SetLongitude(-45);
    // Home has to be taken when the first input arrives, not when the navigation is attached:
    // otherwise Home would go back to longitude 30 and a right edge of 100.
    n.view.SetMaxX(300);
    QTest::mouseClick(n.Widget(), Qt::MiddleButton, {}, QPoint(1, 1));
    QTest::keyClick(n.Widget(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(n.view.Viewer().Longitude(), -55);
    QTest::keyClick(n.Widget(), Qt::Key_Home);
    ExpectValues(Read(n.view), {-45, 30, 1, -100, 300, -100, 100}, "home");
}

TEST(NavigationTest, ZoomKeepsThePointUnderTheWindowsCentre)
{
    Navigated n;
    n.view.SetMaxX(300);  // centre x 100
    n.view.SetMinX(-100);
    Wheel(n.Widget(), 120);
    const Extended ratio = 1.1_x;
    // The window runs from -100 to 300, so its centre is at 100. At 1.1 times the Size the point
    // there moves to 110, and the window follows by 10, to about -90..310. The formula keeps the
    // library's order of operations, as the comparison is exact. The vertical centre is 0, so MinY
    // stays.
    EXPECT_EQ(n.view.MinX(), -100 + (100 * ratio - 100));
    EXPECT_EQ(n.view.MaxX(), 300 + (100 * ratio - 100));
    EXPECT_EQ(n.view.MinY(), -100);
}

TEST(NavigationTest, KeysNeedTheFocusAClickGivesAndTheFocusShowsOverThePicture)
{
    Navigated n;
    n.navigation.OnChange()(nullptr);
    const QImage layer = n.view.Layer().copy();
    EXPECT_FALSE(n.view.Focused());
    // Both grabs are brought to one pixel format, so that their pixels can be compared as plain
    // RGB values.
    const QImage unfocused = n.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Press and release happen at the same place, so this left click gives the focus without
    // turning the view.
    QTest::mouseClick(n.Widget(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_TRUE(n.view.Focused());
    const QImage focused = n.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The frame's corners: black dots on white, where the parent's background showed before.
    for (QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 199), QPoint(199, 199)}) {
        const QRgb p = focused.pixel(corner);
        EXPECT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << corner.x() << "," << corner.y();
        EXPECT_NE(p, unfocused.pixel(corner));
    }
    QTest::keyClick(n.Widget(), Qt::Key_Right);
    EXPECT_EQ(n.view.Viewer().Longitude(), 31);
    // Goes back to longitude 30 and redraws while the control still has the focus. The layer must
    // equal the one drawn without it, so the frame has to be painted onto the widget and not into
    // the layer.
    QTest::keyClick(n.Widget(), Qt::Key_Left);
    EXPECT_EQ(n.view.Layer(), layer) << "the same view draws the same layer: it never holds the frame";
}

TEST(NavigationTest, DetachingGivesBackTheControlsOwnHandlers)
{
    PlacedView placed;
    int downs = 0;
    // Set before the navigation is attached, so there is a handler of the control's own to be put
    // aside and given back.
    placed.view.SetOnMouseDown([&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; });
    {
        TNavigation navigation(placed.view);
        EXPECT_TRUE(placed.view.FocusOnClick());
    }
    // The navigation's destructor must restore the earlier setting of FocusOnClick as well as the
    // handlers. The click that follows has to reach the program's handler, and just once.
    EXPECT_FALSE(placed.view.FocusOnClick());
    QTest::mouseClick(placed.view.Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(downs, 1);
}

TEST(NavigationTest, SettingsRefuseValuesThatWouldMakeStepsInfinite)
{
    PlacedView placed;
    TNavigation n(placed.view);
    const Extended inf = std::numeric_limits<Extended>::infinity(), nan = std::numeric_limits<Extended>::quiet_NaN();
    EXPECT_THROW(n.SetDegreesPerPixel(inf), EInvalidOperation);
    EXPECT_THROW(n.SetDegreesPerPixel(nan), EInvalidOperation);
    EXPECT_THROW(n.SetDegreesPerPixel(0), EInvalidOperation);
    // A factor of 1 would leave the Size unchanged at each step, so it is refused along with the
    // infinite values.
    EXPECT_THROW(n.SetZoomFactor(1), EInvalidOperation);
    EXPECT_THROW(n.SetZoomRange(inf), EInvalidOperation);
    EXPECT_THROW(n.SetLatitudeLimit(-1), EInvalidOperation);
    // A refused value leaves the previous setting in force, here the default of half a degree per
    // pixel.
    EXPECT_EQ(n.DegreesPerPixel(), 0.5_x);
}

namespace {

// Deleted controls hand their widgets to the event loop; this lets it delete them.
void DeleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A control and its navigation on the heap, in a shown window that stays, as a VarnelWidget holds
// them; Destroy takes the navigation and then, unless told otherwise, the control, as the widget's
// destructor does. The window is off centre (x -100..300), so that a zoom moves it too.
struct Doomed {
    // Declared first and therefore destroyed last: the destructor's body deletes the navigation
    // and the control while their parent still exists.
    TWinControl parent;
    TVarnel* view = new TVarnel;
    TNavigation* navigation = nullptr;
    Doomed()
    {
        parent.SetBounds(0, 0, 220, 220);
        view->SetParent(&parent);
        view->SetBounds(0, 0, 200, 200);
        view->SetMaxX(300);
        navigation = new TNavigation(*view);
        parent.Widget()->show();
        parent.Widget()->activateWindow();
        (void)QTest::qWaitForWindowActive(parent.Widget());
        QTest::mouseClick(view->Widget(), Qt::MiddleButton, {}, QPoint(1, 1));  // gives the focus
    }
    ~Doomed()
    {
        // The navigation refers to the control, so it must go first. Pointers that Destroy has
        // already set to null make these deletes do nothing.
        delete navigation;
        delete view;
    }
    // Called from handlers that belong to the objects it deletes. The pointers are set to null so
    // that the tests can see what is gone and the destructor does not delete it again.
    void Destroy(bool controlToo)
    {
        delete navigation;
        navigation = nullptr;
        if (controlToo) {
            delete view;
            view = nullptr;
        }
    }
};

}  // namespace

// Fault: the viewer's OnChange deleting the widget during a drag step left Orbit setting the
// latitude on the freed viewer and Step reading the freed navigation. Each row destroys the
// navigation (and the control) from inside a step; ASan reports any touch afterwards.
TEST(NavigationTest, AHandlerThatDestroysTheNavigationEndsTheStepThere)
{
    enum Trigger { ViewerChange, NavigationChange };
    struct Row {
        std::string name;
        Trigger trigger;
        int onCall;       // the trigger's call that destroys
        bool controlToo;  // else the navigation alone goes, and the control keeps...
        std::optional<Values> left;  // ...these values
        std::function<void(QWidget*)> perform;
    };
    const QPoint c(100, 100);
    // Two moves of (10, 6) each. A move sets the longitude and then the latitude, so the viewer
    // reports four changes, and the rows count on that order.
    const auto diagonal = [c](QWidget* w) { Drag(w, Qt::LeftButton, {}, c, {c + QPoint(10, 6), c + QPoint(20, 12)}); };
    // No move comes between press and release, so the whole 10 pixels arrive with the release.
    const auto release = [c](QWidget* w) {  // a drag whose only stretch the release reports
        QTest::mousePress(w, Qt::LeftButton, {}, c);
        QTest::mouseRelease(w, Qt::LeftButton, {}, c + QPoint(10, 0));
    };
    const std::vector<Row> rows = {
        {"the viewer's OnChange takes both at a drag's longitude", ViewerChange, 1, true, {}, diagonal},
        {"the viewer's OnChange takes both at a drag's latitude", ViewerChange, 2, true, {}, diagonal},
        {"the viewer's OnChange takes both at an arrow key", ViewerChange, 1, true, {},
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); }},
        {"the viewer's OnChange takes both at a wheel notch, before the window follows", ViewerChange, 1, true, {},
         [](QWidget* w) { Wheel(w, 120); }},
        {"the viewer's OnChange takes both at a pinch", ViewerChange, 1, true, {}, [](QWidget* w) { Pinch(w, 2); }},
        // The drag makes four changes (two moves, each a longitude and a latitude).
        {"the viewer's OnChange takes both at Home's longitude", ViewerChange, 5, true, {},
         [diagonal](QWidget* w) {
             diagonal(w);
             QTest::keyClick(w, Qt::Key_Home);
         }},
        {"the viewer's OnChange takes both at a double click's longitude", ViewerChange, 5, true, {},
         [diagonal, c](QWidget* w) {
             diagonal(w);
             QTest::mouseDClick(w, Qt::LeftButton, {}, c);
         }},
        {"the viewer's OnChange drops the navigation at a drag's longitude", ViewerChange, 1, false,
         Values{25, 30, 1, -100, 300, -100, 100}, diagonal},
        {"the viewer's OnChange drops the navigation at Home's latitude: the window is back, the Size stays",
         ViewerChange, 7, false, Values{30, 30, 1.1_x, -100, 300, -100, 100},
         [diagonal](QWidget* w) {
             // The drag makes changes 1 to 4 and the wheel notch the fifth. Home then sets the
             // longitude (6) and the latitude (7), where the navigation is dropped. The Size would
             // have come next, so it stays at 1.1, while the window is already back at -100..300.
             diagonal(w);
             Wheel(w, 120);
             QTest::keyClick(w, Qt::Key_Home);
         }},
        {"the navigation's OnChange takes both after a drag step", NavigationChange, 1, true, {}, diagonal},
        {"the navigation's OnChange takes both at the release's stretch", NavigationChange, 1, true, {}, release},
        {"the navigation's OnChange drops itself at the release's stretch", NavigationChange, 1, false,
         Values{25, 30, 1, -100, 300, -100, 100}, release},
        {"the navigation's OnChange takes both at a key", NavigationChange, 1, true, {},
         [](QWidget* w) {
             // The first key destroys the control, but its widget lives on until the deferred
             // deletion. The second key reaches that widget and must find no handler to call.
             QTest::keyClick(w, Qt::Key_Right);
             QTest::keyClick(w, Qt::Key_Right);
         }},
    };
    for (const Row& row : rows) {
        RecordedBoxes boxes;
        Doomed d;
        int calls = 0;
        // This closure is held by an object it may destroy, so nothing follows the call to
        // Destroy. The later call of the same trigger, should there be one, would still be
        // counted.
        const auto destroy = [&](TObject*) {
            if (++calls == row.onCall)
                d.Destroy(row.controlToo);
        };
        if (row.trigger == ViewerChange)
            d.view->Viewer().SetOnChange(destroy);
        else
            d.navigation->SetOnChange(destroy);
        const QPointer<QWidget> widget = d.view->Widget();
        row.perform(widget);
        // Equality checks two things: the trigger was called often enough to destroy, and it was
        // not called again within the same gesture.
        EXPECT_EQ(calls, row.onCall) << row.name << ": the handler ran again after its destruction";
        // The streamed text is evaluated just when the expectation fails, so front() is not asked
        // of an empty list.
        EXPECT_TRUE(boxes.Texts().empty()) << row.name << ": " << boxes.Texts().front();
        EXPECT_EQ(d.navigation, nullptr) << row.name;
        if (row.left) {
            ASSERT_NE(d.view, nullptr) << row.name;
            ExpectValues(Read(*d.view), *row.left, row.name);
            // The control and its widget are still there, so the same input is sent once more.
            // Were the navigation's handlers still attached, it would move the view or touch the
            // deleted object.
            row.perform(widget);  // the control's events went back to it: nothing moves
            ExpectValues(Read(*d.view), *row.left, row.name + ", again");
        } else {
            EXPECT_EQ(d.view, nullptr) << row.name;
            EXPECT_TRUE(d.parent.Controls().empty()) << row.name;
            DeleteDeferred();
            EXPECT_TRUE(widget.isNull()) << row.name << ": the widget outlived the event loop";
        }
    }
}

namespace {

// x modulo 360, in 0..359, for a whole x: from its significand and binary exponent in integers,
// apart from the library's remainder.
long long WholeModulo360(Extended x)
{
    // An Extended holds a 64-bit significand with its leading bit stored, and a 15-bit exponent
    // biased by 16383. Its value is significand * 2^exponent with the exponent computed here; the
    // - 63 makes the significand a whole number, and the mask removes the sign.
    const ExtendedBits bits = Math::Bits(x);
    const std::uint64_t significand = bits.significand;
    const int exponent = (bits.signExponent & 0x7FFF) - 16383 - 63;
    long long r = 0;
    if (exponent < 0) {
        // For 370 the significand is 370 * 2^55 and the exponent -55: the shift gives 370, the
        // remainder 10. x must be whole and not 0, since below 1 the shift would be 64 or more,
        // which C++ leaves undefined.
        r = static_cast<long long>((significand >> -exponent) % 360);
    } else {
        r = static_cast<long long>(significand % 360);
        // Doubles the remainder once per power of two. It stays below 360 after each round, so r *
        // 2 is below 720 and cannot overflow, even over the roughly 13,000 rounds that 1e4000
        // takes.
        for (int k = 0; k < exponent; ++k)
            r = r * 2 % 360;
    }
    // Turns the remainder for a negative x: 10 becomes 350. The outer % keeps 0 at 0 instead of
    // 360.
    return x < 0 ? (360 - r) % 360 : r;
}

// A whole number of degrees into -180..180.
Extended Wrapped(long long degrees)
{
    // % keeps the sign of the dividend in C++, so 360 is added and the remainder taken again: -290
    // gives 70. The next line moves the upper half down, 350 to -10, and 180 itself becomes -180.
    const long long r = ((degrees % 360) + 360) % 360;
    return Extended(r >= 180 ? r - 360 : r);
}

constexpr Extended Largest = std::numeric_limits<Extended>::max();
constexpr Extended Least = std::numeric_limits<Extended>::denorm_min();

}  // namespace

// Faults: a program longitude of 1e4000 gave -6.6e3980 after one arrow key; a home Size of the
// least denormal zoomed to 0 and stuck; a home Size of 1e4929 overflowed on a pinch (an error
// box); wheel deltas of INT_MIN and INT_MAX did nothing. Each row: a start the program sets, a
// gesture, the values it leaves, with no error box.
TEST(NavigationTest, ExtremeStartsAndInputLeaveFiniteValuesInRange)
{
    struct Row {
        std::string name;
        // May be empty, which leaves the default view as the start.
        std::function<void(TVarnel&, TNavigation&)> setUp;
        std::function<void(QWidget*)> perform;
        Values expected;
        bool sizeAtAxesLimit = false;  // instead of expected.size: the axes at the type's edge
    };
    const QPoint c(100, 100);
    const auto longitude = [](Extended value) { return [value](TVarnel& v, TNavigation&) { v.Viewer().SetLongitude(value); }; };
    const auto size = [](Extended zoom, Extended value) {
        return [zoom, value](TVarnel& v, TNavigation&) {
            v.Viewer().SetZoom(zoom);
            v.Viewer().SetSize(value);
        };
    };
    const Extended quarter = Math::Pi / 4;  // a focal factor of about 1
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) { return [k, m](QWidget* w) { QTest::keyClick(w, k, m); }; };
    // Sends the deltas one after the other, so a row can run into one end of the range and then
    // turn back.
    const auto wheel = [](std::vector<int> deltas) {
        return [deltas](QWidget* w) {
            for (int d : deltas)
                Wheel(w, d);
        };
    };
    // Longitudes are checked by integer arithmetic: the remainder of the start plus or minus the
    // step, wrapped. At the least Size a factor of 1.1 rounds back to the same value, so a notch
    // away has to go to the next representable one, 2 * Least. The zoom range is measured from the
    // start: its far edge there is 10000 * Least. A pinch of 2000 at 1e4929 would give 2e4932,
    // beyond the type, and must stop at Largest.
    const std::vector<Row> rows = {
        {"longitude 1e4000, Right", longitude(1e4000_x), key(Qt::Key_Right),
         {Wrapped(WholeModulo360(1e4000_x) + 1), 30, 1, -100, 100, -100, 100}},
        {"longitude -1e4000, Shift+Left", longitude(-1e4000_x), key(Qt::Key_Left, Qt::ShiftModifier),
         {Wrapped(WholeModulo360(-1e4000_x) - 10), 30, 1, -100, 100, -100, 100}},
        {"the largest longitude, a 10^6-px drag left", longitude(Largest),
         [c](QWidget* w) { Drag(w, Qt::LeftButton, {}, c, {c - QPoint(1000000, 0)}); },
         {Wrapped(WholeModulo360(Largest) + 500000), 30, 1, -100, 100, -100, 100}},
        {"longitude 1e4000, Up: a step writes only what it moves", longitude(1e4000_x), key(Qt::Key_Up),
         {1e4000_x, 31, 1, -100, 100, -100, 100}},
        {"latitude 1e4000, Down: the pole", [](TVarnel& v, TNavigation&) { v.Viewer().SetLatitude(1e4000_x); },
         key(Qt::Key_Down), {30, 90, 1, -100, 100, -100, 100}},
        {"the largest DegreesPerPixel, a 2-px diagonal drag", [](TVarnel&, TNavigation& n) { n.SetDegreesPerPixel(Largest); },
         [c](QWidget* w) { Drag(w, Qt::LeftButton, {}, c, {c + QPoint(2, 2)}); },
         {Wrapped(30 - 2 * WholeModulo360(Largest)), 90, 1, -100, 100, -100, 100}},
        {"the least Size, 10^4 notches towards: it stays", size(1e-20_x, Least), wheel({-1200000}),
         {30, 30, Least, -100, 100, -100, 100}},
        {"the least Size, wheel INT_MIN: it stays", size(1e-20_x, Least), wheel({INT_MIN}),
         {30, 30, Least, -100, 100, -100, 100}},
        {"the least Size, one notch away: the next one up", size(1e-20_x, Least), wheel({120}),
         {30, 30, 2 * Least, -100, 100, -100, 100}},
        {"the least Size, 10^4 notches towards and then away: the far edge", size(1e-20_x, Least),
         wheel({-1200000, 1200000}), {30, 30, 10000 * Least, -100, 100, -100, 100}},
        {"Size 1e4929, a pinch of 2000: the type's largest", size(quarter, 1e4929_x), [](QWidget* w) { Pinch(w, 2000); },
         {30, 30, Largest, -100, 100, -100, 100}},
        {"Size 1e4929, wheel INT_MAX: the type's largest", size(quarter, 1e4929_x), wheel({INT_MAX}),
         {30, 30, Largest, -100, 100, -100, 100}},
        {"Size 1e4911 at a focal factor of 1e20, a pinch of 1000: the axes' largest", size(1e-20_x, 1e4911_x),
         [](QWidget* w) {
             // At 1e4911 with a focal factor of 1e20 the axes are near 1e4931, so the first factor
             // of 1000 already meets the limit. The second checks that the Size then stays there.
             Pinch(w, 1000);
             Pinch(w, 1000);
         },
         {30, 30, 0, -100, 100, -100, 100}, true},
        {"wheel INT_MAX: the far edge", {}, wheel({INT_MAX}), {30, 30, 1e4_x, -100, 100, -100, 100}},
        {"wheel INT_MIN: the near edge", {}, wheel({INT_MIN}), {30, 30, 1e-4_x, -100, 100, -100, 100}},
        {"wheel INT_MIN, then INT_MAX: the far edge", {}, wheel({INT_MIN, INT_MAX}), {30, 30, 1e4_x, -100, 100, -100, 100}},
        {"the largest ZoomFactor, + and -: the near edge", [](TVarnel&, TNavigation& n) { n.SetZoomFactor(Largest); },
         [](QWidget* w) {
             // With such a factor a single key crosses the whole range: + stops at 1e4 and - then
             // at 1e-4.
             QTest::keyClick(w, Qt::Key_Plus);
             QTest::keyClick(w, Qt::Key_Minus);
         },
         {30, 30, 1e-4_x, -100, 100, -100, 100}},
    };
    for (const Row& row : rows) {
        RecordedBoxes boxes;
        Navigated n;
        n.navigation.SetOnChange({});  // the little scene would fail this far out, which is not the point
        // Has to run before the click below, because the first input fixes the home view, from
        // which the zoom range is measured.
        if (row.setUp)
            row.setUp(n.view, n.navigation);
        QTest::mouseClick(n.Widget(), Qt::MiddleButton, {}, QPoint(1, 1));  // the focus; the home view
        row.perform(n.Widget());
        EXPECT_TRUE(boxes.Texts().empty()) << row.name << ": " << boxes.Texts().front();
        const TViewer& viewer = n.view.Viewer();
        Values expected = row.expected;
        if (row.sizeAtAxesLimit) {
            // Takes the largest magnitude among the projected axes. The limit is reached when that
            // one is at the edge of the type, whichever axis it is.
            const Extended largest = Math::Max(Math::Max(Math::Max(Math::Abs(viewer.Jx()), Math::Abs(viewer.Jy())),
                                                       Math::Max(Math::Abs(viewer.Kx()), Math::Abs(viewer.Ky()))),
                                             Math::Abs(viewer.Kz()));
            EXPECT_GE(largest, Largest * (1 - 0x1p-50_x)) << row.name;
            // The exact Size at this limit is not given in the table. It is taken from the viewer,
            // so that ExpectValues compares the other values and the axes decide about the Size.
            expected.size = viewer.Size();
        }
        ExpectValues(Read(n.view), expected, row.name);
        EXPECT_TRUE(Math::IsFinite(viewer.Jx()) && Math::IsFinite(viewer.Kz()) && viewer.Size() != 0) << row.name;
    }
}

// The control's own input dispatch, without a navigation: a handler may destroy the control or
// replace itself; the dispatch goes on touching neither.
TEST(NavigationTest, AControlsInputHandlerMayDestroyOrReplaceItself)
{
    struct Row {
        std::string name;
        // Sets the handler under test on the control; `done` deletes the control.
        std::function<void(TVarnel& view, std::function<void()> done, int& after)> install;
        // Takes the widget and its top-level window. Events sent to the window pass through Qt's
        // own dispatch to the widget, which then also has to cope with the control vanishing in
        // between.
        std::function<void(QWidget* w, QWindow* window)> perform;
        bool destroys = true;
    };
    const QPoint c(100, 100);
    const std::vector<Row> rows = {
        {"OnMouseDown destroys at a double click's press, before OnDblClick",
         [](TVarnel& v, std::function<void()> done, int& after) {
             v.SetOnMouseDown([done](TObject*, TMouseButton, TShiftState s, int, int) {
                 // The first press of a double click passes, as ssDouble marks just the second.
                 // OnDblClick would follow that press, and after must stay 0 because the control
                 // is gone by then.
                 if (s.Contains(ssDouble))
                     done();
             });
             v.SetOnDblClick([&after](TObject*) { ++after; });
         },
         [c](QWidget*, QWindow* window) { QTest::mouseDClick(window, Qt::LeftButton, {}, c); }},
        {"OnKeyDown destroys (a key through the window)",
         [](TVarnel& v, std::function<void()> done, int&) { v.SetOnKeyDown([done](TObject*, TKey&, TShiftState) { done(); }); },
         [](QWidget*, QWindow* window) { QTest::keyClick(window, Qt::Key_A); }},
        {"OnMouseMove destroys (a drag through the window)",
         [](TVarnel& v, std::function<void()> done, int&) { v.SetOnMouseMove([done](TObject*, TShiftState, int, int) { done(); }); },
         [c](QWidget*, QWindow* window) {
             // The control lies at (0, 0) in its parent, so window and control coordinates agree.
             // The release comes after the control was destroyed by the move.
             QTest::mousePress(window, Qt::LeftButton, {}, c);
             QTest::mouseMove(window, c + QPoint(5, 5));
             QTest::mouseRelease(window, Qt::LeftButton, {}, c + QPoint(5, 5));
         }},
        {"OnMouseMove replaces itself, then reads what it holds",
         [](TVarnel& v, std::function<void()>, int& after) {
             TVarnel* view = &v;
             const std::string label(100, 'x');  // held on the heap with the closure
             v.SetOnMouseMove([view, label, &after](TObject*, TShiftState, int, int) {
                 // This replaces the handler that is running. The next line still reads label,
                 // which works just if the dispatch keeps the closure alive until the call
                 // returns; after then becomes 100.
                 view->SetOnMouseMove({});
                 after = int(label.size());
             });
         },
         [c](QWidget* w, QWindow*) { Drag(w, Qt::LeftButton, {}, c, {c + QPoint(5, 5)}); }, false},
    };
    for (const Row& row : rows) {
        RecordedBoxes boxes;
        TWinControl parent;
        parent.SetBounds(0, 0, 220, 220);
        auto* view = new TVarnel;
        view->SetParent(&parent);
        view->SetBounds(0, 0, 200, 200);
        view->SetFocusOnClick(true);
        parent.Widget()->show();
        parent.Widget()->activateWindow();
        (void)QTest::qWaitForWindowActive(parent.Widget());
        // The key row sends no click first, so the focus is given directly.
        view->SetFocus();
        int deleted = 0, after = 0;
        row.install(*view, [&] {  // touches nothing after the delete, which destroys this closure too
            ++deleted;
            // exchange clears the local pointer before the delete begins, so nothing can reach the
            // control through it while it is being destroyed.
            delete std::exchange(view, nullptr);
        }, after);
        // Taken before the gesture, since view may be null afterwards.
        const QPointer<QWidget> widget = view->Widget();
        row.perform(widget, parent.Widget()->windowHandle());
        EXPECT_TRUE(boxes.Texts().empty()) << row.name;
        if (row.destroys) {
            EXPECT_EQ(deleted, 1) << row.name;
            EXPECT_EQ(after, 0) << row.name;
            DeleteDeferred();
            EXPECT_TRUE(widget.isNull()) << row.name;
        } else {
            EXPECT_EQ(after, 100) << row.name;
            // In this row the handler leaves the control alone, so the test deletes it itself,
            // before the parent goes.
            delete view;
        }
    }
}
