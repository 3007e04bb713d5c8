// The demo window driven as a user drives it: keys, clicks and drags on the real widgets, the
// pictures that result, the redraw rule, the error box and the close button.
#include "Support.h"
#include "ExtendedSupport.h"
#include "UDemo.h"

#include <QImage>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace varnel;

namespace {

using C = CanvasRecording;

// A full redraw issues a known number of calls of each kind, so the tests can tell one redraw from
// none or from two by counting a single kind.
int Count(const CanvasRecording& r, C::Kind kind)
{
    return int(std::count_if(r.Calls().begin(), r.Calls().end(), [kind](const C::Call& c) { return c.kind == kind; }));
}

// The cast is unchecked and holds only while a track bar's widget is a QSlider. The pointer is
// borrowed from the bar.
QSlider* SliderOf(TTrackBar* bar) { return static_cast<QSlider*>(bar->Widget()); }

// Where Qt draws the slider's handle, worked out the way QSlider itself does.
QRect HandleRect(QSlider* s)
{
    QStyleOptionSlider opt;
    // initFrom fills only the part common to all widgets, such as the rectangle, state and font.
    // The slider's own fields have to be copied by hand below, or the style would place the handle
    // from defaults.
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    // The handle is drawn at sliderPosition, which can differ from value during a drag when
    // tracking is off.
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    // Qt puts a vertical slider's minimum at the bottom unless its appearance is inverted, so the
    // flag is the opposite of invertedAppearance there. With the wrong flag the rectangle would be
    // mirrored to the other end of the groove.
    opt.upsideDown = s->orientation() == Qt::Horizontal ? s->invertedAppearance() : !s->invertedAppearance();
    if (s->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    // The rectangle is in the slider's own coordinates, so points taken from it can go straight to
    // QTest's mouse functions.
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
}

// Counts the paint events of a window and everything inside it.
class PaintCounter : public QObject {
public:
    // A filter on the application sees the events of every widget, so children need no filter of
    // their own. The window pointer is only compared, never followed.
    explicit PaintCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int Paints() const { return paints_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // window() gives the top-level widget for a child and for the window itself, so both are
        // counted. Objects that are not widgets drop out at the cast.
        if (event->type() == QEvent::Paint)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == window_)
                ++paints_;
        // Returning true would swallow the event, and the widgets under test would no longer
        // paint.
        return false;
    }

private:
    QWidget* window_;
    int paints_ = 0;
};

// The program's start-up, short of the message loop: the title, then the main form.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The title has to be saved before StartDemo replaces it, so that TearDown can hand the
        // shared Application back as it was. The fixture owns the form, while window belongs to
        // the form.
        oldTitle_ = Application()->Title();
        form = StartDemo(*Application());
        window = form->Widget();
    }

    void TearDown() override
    {
        // The form may already be null here, because the close button test deletes it itself.
        // Deleting null does nothing.
        delete form;
        Application()->SetTitle(oldTitle_);
    }

    // Shows the window and makes it the active one, as a window manager would; access keys
    // reach only the active window.
    void ShowActive()
    {
        form->Show();
        window->activateWindow();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test
        // carries on with the failure recorded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Running what is still queued here keeps the drawing caused by opening the window out of
        // recordings that a test starts afterwards.
        ProcessEvents();
    }

    void ClickTab(int index)
    {
        auto* tabs = form->PageControl1->Widget()->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        // tabRect is in the tab bar's coordinates, so the click goes to the tab bar and not to the
        // page control. Indexes start at 0, so 1 is TabSheet2.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }

    TF3D_Demo* form = nullptr;
    QWidget* window = nullptr;

private:
    std::string oldTitle_;
};

TEST_F(DemoTest, StartsOnTheProjectionPageWithTheSlidersFromTheViewers)
{
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet1);
    EXPECT_EQ(form->View(4).Viewer().Longitude(), 30.0_x);
    EXPECT_EQ(form->View(4).Viewer().Latitude(), 30.0_x);
    EXPECT_EQ(form->TrackBar1->Position(), 30) << "the 3D view's longitude";
    EXPECT_EQ(form->TrackBar2->Position(), 30) << "the 3D view's latitude";
    // The pages pair their bars in opposite order: TrackBar1 and TrackBar2 are longitude then
    // latitude, TrackBar3 and TrackBar4 latitude then longitude.
    EXPECT_EQ(form->TrackBar3->Position(), 18) << "the graph's latitude";
    EXPECT_EQ(form->TrackBar4->Position(), 21) << "the graph's longitude";
    EXPECT_EQ(form->Varnel1->Viewer().Latitude(), 18.0_x);
    EXPECT_EQ(form->Varnel1->Viewer().Longitude(), 21.0_x);

    struct Angles {
        int k;
        Extended latitude, longitude;
    };
    for (const Angles& a : {Angles{1, 0, 0}, Angles{2, 90, 0}, Angles{3, 0, 90}, Angles{4, 30, 30}}) {
        EXPECT_EQ(form->View(a.k).Viewer().Latitude(), a.latitude) << "view " << a.k;
        EXPECT_EQ(form->View(a.k).Viewer().Longitude(), a.longitude) << "view " << a.k;
    }
    // Views are numbered from 1 to 4, and a number past the end throws.
    EXPECT_THROW(form->View(5), EInvalidOperation);
}

TEST_F(DemoTest, WindowIsAFixedDialogWithTheDesignedLayout)
{
    EXPECT_EQ(window->windowTitle().toStdString(), "TVarnel Demo");
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), QSize(493, 435));
    EXPECT_EQ(window->maximumSize(), QSize(493, 435));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    struct Placement {
        const char* name;
        const TControl* control;
        TRect bounds;  // left, top, right, bottom
    };
    // Bounds are relative to each control's parent, which is why views 1 to 3 can share the same
    // ones. Right and bottom are exclusive: Varnel1 ends at 386, where Panel2 begins, and so is
    // 383 pixels wide.
    const Placement placements[] = {
        {"PageControl1", form->PageControl1, {0, 0, 420, 435}},
        {"Panel1", form->Panel1, {420, 0, 493, 435}},
        {"Panel8", form->Panel8, {1, 395, 72, 434}},
        {"BitBtn2", form->BitBtn2, {4, 8, 65, 33}},
        {"Panel3", form->Panel3, {3, 3, 197, 24}},
        {"Panel21", form->Panel21, {3, 174, 197, 197}},
        {"Panel22", form->Panel22, {174, 24, 197, 174}},
        {"view 1", &form->View(1), {3, 24, 197, 197}},
        {"view 2", &form->View(2), {3, 24, 197, 197}},
        {"view 3", &form->View(3), {3, 24, 197, 197}},
        {"view 4", &form->View(4), {3, 24, 174, 174}},
        {"Panel6", form->Panel6, {0, 0, 412, 407}},
        {"Varnel1", form->Varnel1, {3, 3, 386, 381}},
        {"Panel2", form->Panel2, {386, 3, 409, 381}},
        {"Panel4", form->Panel4, {3, 381, 409, 404}},
    };
    for (const Placement& p : placements)
        EXPECT_EQ(p.control->BoundsRect(), p.bounds) << p.name;
}

TEST_F(DemoTest, AccessKeysSwitchPagesAndEachSwitchRedrawsTheNewPage)
{
    ShowActive();
    CanvasRecording graph(form->Varnel1->Canvas());
    // Holding the recordings by pointer keeps each at a fixed address while the vector grows.
    std::vector<std::unique_ptr<CanvasRecording>> views;
    for (int k = 1; k <= 4; ++k)
        views.push_back(std::make_unique<CanvasRecording>(form->View(k).Canvas()));

    QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet2);
    EXPECT_EQ(Count(graph, C::Move), 62);
    // The surface has 31 x 31 points, so one redraw draws 31 rows and 31 columns as 62 polylines,
    // each with one move and 30 lines: 62 * 30 = 1860. A second redraw would double both counts.
    EXPECT_EQ(Count(graph, C::Line), 1860);

    // The views have been recording since before the first switch, so they are emptied here to
    // make the counts below cover the switch back alone.
    for (auto& v : views)
        v->Forget();
    QTest::keyClick(window, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet1);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(Count(*views[size_t(k - 1)], C::Polygon), 2) << "view " << k;
        EXPECT_EQ(Count(*views[size_t(k - 1)], C::Text), 1) << "view " << k;
    }

    graph.Forget();
    ClickTab(1);
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet2);
    EXPECT_EQ(Count(graph, C::Move), 62);
}

TEST_F(DemoTest, KeysOnASliderTurnItsViewAndRedrawOnlyThatView)
{
    // The cases run in order on one form, and each position builds on the one before. TrackBar3
    // goes 18, 19, 18, 17, then by pages of 2 to 19 and 17, then to its end at 180. Reordering or
    // removing a case changes the expected values after it.
    struct Case {
        const char* name;
        TTrackBar* bar;
        Qt::Key key;
        int position;
        Extended (TViewer::*angle)() const;
        TVarnel* view;
        TVarnel* other;
    };
    TVarnel* graph = form->Varnel1;
    TVarnel* oblique = &form->View(4);
    const Case cases[] = {
        // Minimum at the top: Down moves towards 180, Up towards -180.
        {"TrackBar3 Down", form->TrackBar3, Qt::Key_Down, 19, &TViewer::Latitude, graph, oblique},
        {"TrackBar3 Up", form->TrackBar3, Qt::Key_Up, 18, &TViewer::Latitude, graph, oblique},
        {"TrackBar3 Up", form->TrackBar3, Qt::Key_Up, 17, &TViewer::Latitude, graph, oblique},
        {"TrackBar3 PageDown", form->TrackBar3, Qt::Key_PageDown, 19, &TViewer::Latitude, graph, oblique},
        {"TrackBar3 PageUp", form->TrackBar3, Qt::Key_PageUp, 17, &TViewer::Latitude, graph, oblique},
        {"TrackBar3 End", form->TrackBar3, Qt::Key_End, 180, &TViewer::Latitude, graph, oblique},
        {"TrackBar4 Right", form->TrackBar4, Qt::Key_Right, 22, &TViewer::Longitude, graph, oblique},
        {"TrackBar4 Home", form->TrackBar4, Qt::Key_Home, -180, &TViewer::Longitude, graph, oblique},
        {"TrackBar1 Left", form->TrackBar1, Qt::Key_Left, 29, &TViewer::Longitude, oblique, graph},
        {"TrackBar2 Down", form->TrackBar2, Qt::Key_Down, 31, &TViewer::Latitude, oblique, graph},
    };
    ShowActive();
    for (const Case& c : cases) {
        // New recordings for each case make sure that only this key's drawing is seen.
        CanvasRecording drawn(c.view->Canvas());
        CanvasRecording untouched(c.other->Canvas());
        // The key goes directly to the bar's widget, so no page switch is needed for the bars of
        // either page.
        QTest::keyClick(c.bar->Widget(), c.key);
        EXPECT_EQ(c.bar->Position(), c.position) << c.name;
        EXPECT_EQ((c.view->Viewer().*c.angle)(), Extended(c.position)) << c.name;
        EXPECT_FALSE(drawn.Calls().empty()) << c.name << " redraws its view";
        // EXPECT does not stop the test, and front() on an empty list is undefined, hence the
        // guard.
        if (!drawn.Calls().empty()) {
            EXPECT_EQ(drawn.Calls().front().kind, C::Move) << c.name;
        }
        EXPECT_TRUE(untouched.Calls().empty()) << c.name << " leaves the other page's view alone";
    }
}

TEST_F(DemoTest, SettingAPositionInCodeFiresNothing)
{
    ShowActive();
    ProcessEvents();
    CanvasRecording graph(form->Varnel1->Canvas());
    CanvasRecording oblique(form->View(4).Canvas());
    // Each value differs from the bar's present one (18 to 40, 21 to 500, 30 to -10), so a change
    // handler would have had something to report. The viewers must still hold their starting
    // angles afterwards.
    form->TrackBar3->SetPosition(40);
    form->TrackBar4->SetPosition(500);
    form->TrackBar1->SetPosition(-10);
    EXPECT_EQ(form->TrackBar3->Position(), 40);
    EXPECT_EQ(form->TrackBar4->Position(), 180) << "kept within the range";
    EXPECT_EQ(form->Varnel1->Viewer().Latitude(), 18.0_x);
    EXPECT_EQ(form->Varnel1->Viewer().Longitude(), 21.0_x);
    EXPECT_EQ(form->View(4).Viewer().Longitude(), 30.0_x);
    EXPECT_TRUE(graph.Calls().empty());
    EXPECT_TRUE(oblique.Calls().empty());
}

TEST_F(DemoTest, DraggingASliderRedrawsAtEachStepAndAtTheEnd)
{
    ShowActive();
    ClickTab(1);
    QSlider* slider = SliderOf(form->TrackBar3);
    // Recording starts after the tab click, whose own redraw would otherwise add another 62 moves.
    CanvasRecording graph(form->Varnel1->Canvas());

    // The press has to land on the handle, since a press elsewhere in the groove moves by a page
    // instead of starting a drag.
    const QPoint start = HandleRect(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    QTest::mouseMove(slider, start + QPoint(0, 30));
    // How many positions 30 pixels cover depends on the style's groove length, so the result is
    // read back and compared with the viewer instead of being fixed.
    const int dragged = form->TrackBar3->Position();
    EXPECT_GT(dragged, 18) << "dragging down moves away from the minimum at the top";
    EXPECT_EQ(form->Varnel1->Viewer().Latitude(), Extended(dragged)) << "during the drag";
    EXPECT_EQ(Count(graph, C::Move), 62) << "redrawn during the drag";

    graph.Forget();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, start + QPoint(0, 30));
    // The release changes no position, so the redraw counted next comes from the end of the drag
    // itself.
    EXPECT_EQ(form->TrackBar3->Position(), dragged);
    EXPECT_EQ(Count(graph, C::Move), 62) << "redrawn at the end of the drag";
}

TEST_F(DemoTest, ClickInTheChannelMovesByAPage)
{
    ShowActive();
    ClickTab(1);
    QSlider* slider = SliderOf(form->TrackBar4);
    CanvasRecording graph(form->Varnel1->Canvas());
    const QRect handle = HandleRect(slider);
    // Position 21 in -180 to 180 puts the handle just right of the middle, so a point 4 pixels
    // from the right end lies in the groove beyond it. One page is 2, giving 23.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 4, handle.center().y()));
    EXPECT_EQ(form->TrackBar4->Position(), 23);
    EXPECT_EQ(form->Varnel1->Viewer().Longitude(), 23.0_x);
    EXPECT_EQ(Count(graph, C::Move), 62);
}

TEST_F(DemoTest, GraphPageShowsTheWhiteMeshOnTheBluePanel)
{
    ShowActive();
    QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
    ASSERT_EQ(form->PageControl1->ActivePage(), form->TabSheet2);
    QTest::qWait(50);

    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = form->Varnel1->Widget()->mapTo(window, QPoint(0, 0));
    const QRect area(origin, form->Varnel1->Widget()->size());
    int blue = 0, white = 0, other = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, so the loops
    // include them.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // The mask drops the alpha byte, leaving plain red, green and blue to compare.
            const QRgb p = shot.pixel(x, y) & 0xFFFFFF;
            blue += p == 0x0000FF;
            white += p == 0xFFFFFF;
            other += p != 0x0000FF && p != 0xFFFFFF;
        }
    // A single blended pixel would count as other, so this also shows that the mesh is drawn
    // without antialiasing.
    EXPECT_EQ(other, 0) << "only the panel's blue and the pen's white";
    EXPECT_GT(white, 3000) << "the mesh";
    EXPECT_GT(blue, area.width() * area.height() / 2) << "the panel shows through";
    EXPECT_EQ(shot.pixel(origin + QPoint(2, 2)) & 0xFFFFFF, 0x0000FFu) << "a corner far from the mesh";

    // The mesh passes through the grid points' pixels, to within one: Qt's thin lines keep the end
    // with the lower coordinate, so a vertex lying below all its neighbours (the pit) stays blank.
    auto whiteNear = [&](TPoint p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((shot.pixel(origin + QPoint(p.X + dx, p.Y + dy)) & 0xFFFFFF) == 0xFFFFFF)
                    return true;
        return false;
    };
    const TSurfaceGrid grid;
    // Both indexes run from -15 to 15, so these are two inner points and three of the grid's
    // corners. Project gives pixels within the view, which whiteNear shifts by the view's origin
    // in the window.
    for (const auto& [i, j] : {std::pair{0, 8}, std::pair{1, -8}, std::pair{-15, -15}, std::pair{15, 15}, std::pair{-15, 15}}) {
        EXPECT_TRUE(whiteNear(form->Varnel1->Project(grid(i, j)))) << "grid point " << i << ", " << j;
    }
}

TEST_F(DemoTest, IdleWindowPaintsABoundedNumberOfTimes)
{
    ShowActive();
    // The wait lets the paints caused by showing the window finish before counting starts.
    QTest::qWait(200);
    {
        // The inner block ends this counter, and with it its event filter, before the second page
        // is measured.
        PaintCounter counter(window);
        QTest::qWait(1000);
        // The limit leaves room for a few stray paints in the second. A redraw that triggered
        // another paint would keep going and run far past it.
        EXPECT_LT(counter.Paints(), 30) << "the projection page repaints by itself";
    }
    QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
    QTest::qWait(200);
    PaintCounter counter(window);
    QTest::qWait(1000);
    EXPECT_LT(counter.Paints(), 30) << "the graph page repaints by itself";
}

// Qt never paints the form itself here: its page control and panel cover it opaquely. So the
// handler is called as a paint pass would call it.
TEST_F(DemoTest, PaintHandlerDefersOneRedrawOfThePage)
{
    ShowActive();
    QTest::qWait(50);
    CanvasRecording view(form->View(1).Canvas());
    form->FormPaint(form);
    // The second call comes before any event is processed, so it must join the redraw already
    // pending. Two separate redraws would give 4 polygons below.
    form->FormPaint(form);
    EXPECT_TRUE(view.Calls().empty()) << "nothing is drawn inside the paint pass";
    ProcessEvents();
    EXPECT_EQ(Count(view, C::Polygon), 2) << "one redraw for both paints";
    view.Forget();
    // Another round of events shows that the deferred redraw does not schedule a further one.
    ProcessEvents();
    EXPECT_TRUE(view.Calls().empty()) << "and no more";
}

TEST_F(DemoTest, ErrorInAHandlerShowsTheErrorBoxAndTheProgramGoesOn)
{
    ShowActive();
    ClickTab(1);
    RecordedBoxes boxes;
    // A world window so small that the mesh's pixels lie outside 32 bits.
    TVarnel& graph = *form->Varnel1;
    // A window 2e-12 wide over 383 pixels makes one unit about 1.9e14 pixels, far above the 32-bit
    // limit of about 2.1e9. Setting each minimum before its maximum keeps the pair in order
    // throughout.
    graph.SetMinX(-1e-12_x);
    graph.SetMaxX(1e-12_x);
    graph.SetMinY(-1e-12_x);
    graph.SetMaxY(1e-12_x);
    QTest::keyClick(form->TrackBar3->Widget(), Qt::Key_Down);
    // This has to be an ASSERT, because the lines below read the first box.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].kind, "error");
    EXPECT_EQ(boxes.Boxes()[0].title, "Varnel Demo");
    EXPECT_EQ(boxes.Boxes()[0].text, "Invalid floating point operation.");
    EXPECT_TRUE(window->isVisible());

    graph.SetMinX(-5);
    graph.SetMaxX(5);
    graph.SetMinY(-5);
    graph.SetMaxY(5);
    CanvasRecording drawn(graph.Canvas());
    QTest::keyClick(form->TrackBar3->Widget(), Qt::Key_Down);
    // The failed key press had already moved the bar and the viewer from 18 to 19 before drawing
    // went wrong, so this one reaches 20.
    EXPECT_EQ(form->Varnel1->Viewer().Latitude(), 20.0_x);
    EXPECT_EQ(Count(drawn, C::Line), 1860) << "the next move draws the whole mesh";
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(DemoTest, CloseButtonEndsTheMessageLoop)
{
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. The form is
        // passed in because each case runs on a different one.
        void (*press)(TF3D_Demo&);
    };
    const Case cases[] = {
        {"a click", [](TF3D_Demo& f) { QTest::mouseClick(f.BitBtn2->Widget(), Qt::LeftButton); }},
        {"Alt+C", [](TF3D_Demo& f) { QTest::keyClick(f.Widget(), Qt::Key_C, Qt::AltModifier); }},
    };
    for (const Case& c : cases) {
        // The first case uses the form from SetUp. That form is deleted at the end of the pass, so
        // the next case creates its own.
        if (!form) {
            form = Application()->CreateForm<TF3D_Demo>();
            window = form->Widget();
        }
        ShowActive();
        QTimer press;
        press.setSingleShot(true);
        QObject::connect(&press, &QTimer::timeout, [&] { c.press(*form); });
        // Run blocks until the loop ends, so the press is queued beforehand and fires once the
        // loop is turning.
        press.start(0);
        QTimer giveUp;
        giveUp.setSingleShot(true);
        // If the button fails to end the loop, this ends it after five seconds with code 99, so
        // the test fails instead of hanging. The timer dies with the pass and cannot cut the next
        // one short.
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        giveUp.start(5000);
        EXPECT_EQ(Application()->Run(), 0) << c.name;
        EXPECT_FALSE(window->isVisible()) << c.name;
        delete form;
        // Null tells the next pass to create a form and keeps TearDown from deleting this one
        // twice. Until then window points to a deleted widget and must not be used.
        form = nullptr;
    }
}

}  // namespace
