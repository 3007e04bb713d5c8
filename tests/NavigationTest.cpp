// Navigation driven as a user drives it: QTest drags, wheel turns, keys and double clicks on a
// placed, shown control, and the exact viewer and window values each gesture leaves.
#include "Navigation.h"
#include "Support.h"

#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace varnel;

namespace {

// A 200 x 200 control with the default view (longitude 30, latitude 30, Size 1, window
// -100..100, so one pixel is one projected unit), shown, with navigation attached; each step of
// navigation redraws a small scene, as a program does.
struct Navigated {
    PlacedView placed{200, 200};
    TVarnel& view = placed.view;
    TNavigation navigation{view};
    int steps = 0;
    Navigated()
    {
        placed.parent.Widget()->show();
        placed.parent.Widget()->activateWindow();
        (void)QTest::qWaitForWindowActive(placed.parent.Widget());
        navigation.SetOnChange([this](TObject*) {
            ++steps;
            view.Clear();
            view.Pen().SetColor(clWhite);
            view.MoveTo3D(Point3D(0, 0, 0));
            view.LineTo3D(Point3D(60, 0, 0));
            view.LineTo3D(Point3D(60, 60, 40));
        });
    }
    QWidget* Widget() const { return view.Widget(); }
};

struct Values {
    Extended longitude, latitude, size, minX, maxX, minY, maxY;
};

Values Read(TVarnel& v)
{
    return {v.Viewer().Longitude(), v.Viewer().Latitude(), v.Viewer().Size(), v.MinX(), v.MaxX(), v.MinY(), v.MaxY()};
}

void Drag(QWidget* w, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint from, std::vector<QPoint> steps)
{
    QTest::mousePress(w, button, modifiers, from);
    for (QPoint p : steps)
        QTest::mouseMove(w, p);
    QTest::mouseRelease(w, button, modifiers, steps.empty() ? from : steps.back());
}

void Wheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers = {})
{
    const QPointF at(100, 100);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

struct Gesture {
    std::string name;
    std::function<void(QWidget*)> perform;
    Values expected;
};

const Extended Home[] = {30, 30, 1, -100, 100, -100, 100};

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
        {"one wheel notch away", [](QWidget* w) { Wheel(w, 120); }, {30, 30, 1.1L, -100, 100, -100, 100}},
        {"two wheel notches away", [](QWidget* w) { Wheel(w, 240); }, {30, 30, 1.1L * 1.1L, -100, 100, -100, 100}},
        {"10^4 notches away: the zoom range's end", [](QWidget* w) { Wheel(w, 1200000); }, {30, 30, 1e4L, -100, 100, -100, 100}},
        {"10^4 notches towards: the other end", [](QWidget* w) { Wheel(w, -1200000); }, {30, 30, 1e-4L, -100, 100, -100, 100}},
        {"Right", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); }, {31, 30, 1, -100, 100, -100, 100}},
        {"Shift+Left", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier); }, {20, 30, 1, -100, 100, -100, 100}},
        {"Up", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Up); }, {30, 31, 1, -100, 100, -100, 100}},
        {"Shift+Down", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Down, Qt::ShiftModifier); }, {30, 20, 1, -100, 100, -100, 100}},
        {"+", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Plus); }, {30, 30, 1.1L, -100, 100, -100, 100}},
        {"=", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Equal); }, {30, 30, 1.1L, -100, 100, -100, 100}},
        {"-", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Minus); }, {30, 30, 1 / 1.1L, -100, 100, -100, 100}},
        {"40 x Shift+Up stops at the pole", [](QWidget* w) {
             for (int k = 0; k < 40; ++k)
                 QTest::keyClick(w, Qt::Key_Up, Qt::ShiftModifier);
         }, {30, 90, 1, -100, 100, -100, 100}},
        {"20 x Shift+Right wraps at 180", [](QWidget* w) {
             for (int k = 0; k < 20; ++k)
                 QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
         }, {-130, 30, 1, -100, 100, -100, 100}},
        {"drag, wheel and pan, then Home", [c](QWidget* w) {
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
        Drag(n.Widget(), Qt::LeftButton, {}, c, {QPoint(std::numeric_limits<int>::max() / 2, -std::numeric_limits<int>::max() / 2)});
        Drag(n.Widget(), Qt::RightButton, {}, c, {QPoint(-1000000000, 1000000000)});
        Wheel(n.Widget(), k % 2 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min() + 1);
    }
    const Values v = Read(n.view);
    for (Extended x : {v.longitude, v.latitude, v.size, v.minX, v.maxX, v.minY, v.maxY})
        EXPECT_TRUE(std::isfinite(x));
    EXPECT_LT(v.minX, v.maxX);
    EXPECT_LT(v.minY, v.maxY);
    EXPECT_GE(v.longitude, -180);
    EXPECT_LT(v.longitude, 180);
}

TEST(NavigationTest, ADragChangesThePictureOncePerStep)
{
    Navigated n;
    ProcessEvents();
    n.navigation.OnChange()(nullptr);  // the program's first drawing
    const QImage before = n.view.Layer().copy();
    n.steps = 0;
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
    QTest::mouseDClick(n.Widget(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(n.view.Viewer().Longitude(), 31);
}

TEST(NavigationTest, HomeIsTheViewTheProgramSetUpBeforeTheFirstGesture)
{
    Navigated n;
    // Set up after the navigation was attached, as a program may.
    n.view.Viewer().SetLongitude(-45);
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
    const Extended ratio = 1.1L;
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
    const QImage unfocused = n.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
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
    QTest::keyClick(n.Widget(), Qt::Key_Left);
    EXPECT_EQ(n.view.Layer(), layer) << "the same view draws the same layer: it never holds the frame";
}

TEST(NavigationTest, DetachingGivesBackTheControlsOwnHandlers)
{
    PlacedView placed;
    int downs = 0;
    placed.view.SetOnMouseDown([&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; });
    {
        TNavigation navigation(placed.view);
        EXPECT_TRUE(placed.view.FocusOnClick());
    }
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
    EXPECT_THROW(n.SetZoomFactor(1), EInvalidOperation);
    EXPECT_THROW(n.SetZoomRange(inf), EInvalidOperation);
    EXPECT_THROW(n.SetLatitudeLimit(-1), EInvalidOperation);
    EXPECT_EQ(n.DegreesPerPixel(), 0.5L);
}
