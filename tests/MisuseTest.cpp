// The library misused as a host program might: a drawing layer refused in the middle of a
// drawing, resizes between calls, parent cycles, controls deleted from their own events, nested
// repaints, and integers at the far ends of their range. Each must keep the heap intact (the
// sanitized suite watches) and end in the documented result.
#include "Support.h"

#include "BitBtn.h"
#include "Exceptions.h"
#include "PageControl.h"
#include "Panel.h"
#include "QtBridge.h"
#include "TabSheet.h"
#include "TrackBar.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>

using namespace varnel;

namespace {

using Draw = std::function<void(TVarnel&)>;

// The tests move here before they draw in 3D, so that a line has the same start on the control
// under test and on the fresh one it is compared with.
const TPoint3D Origin = Point3D(0, 0, 0);

struct Primitive {
    const char* name;
    Draw draw;
};

// A row is compared with its own drawing on a fresh control, so it must set whatever it needs
// beyond the defaults: Polygon3D sets its brush, the wide line its pen width. Those settings stay
// on the control afterwards. Row 0 also serves alone as the check after the resize storm, where
// the brush may still be red, so the row put there must not depend on the brush.
const Primitive Primitives[] = {
    {"LineTo3D", [](TVarnel& v) { v.LineTo3D(Point3D(-50, 50, 0)); }},
    {"Polygon3D",
     [](TVarnel& v) {
         const TPoint3D points[] = {Point3D(-80, -80, 0), Point3D(80, -60, 0), Point3D(0, 90, 0)};
         v.Brush().SetStyle(bsSolid);
         v.Brush().SetColor(clRed);
         v.Polygon3D(points);
     }},
    {"TextOut3D", [](TVarnel& v) { v.TextOut3D(Point3D(-90, 0, 0), Point3D(90, 0, 0), "Varnel"); }},
    {"Canvas.LineTo", [](TVarnel& v) { v.Canvas().LineTo(90, 10); }},
    {"Canvas.Rectangle", [](TVarnel& v) { v.Canvas().Rectangle(10, 10, 60, 70); }},
    {"Canvas.TextOut", [](TVarnel& v) { v.Canvas().TextOut(5, 40, "text"); }},
    {"wide pen LineTo3D",
     [](TVarnel& v) {
         v.Pen().SetWidth(7);
         v.LineTo3D(Point3D(90, -90, 0));
     }},
};

// What the drawing gives on a fresh 100 x 100 control after a move to the origin.
QImage Reference(const Draw& draw)
{
    PlacedView fresh(100, 100);
    fresh.view.MoveTo3D(Origin);
    draw(fresh.view);
    // copy() gives the image pixels of its own, since the control and its layer are gone once the
    // function returns.
    return fresh.view.Layer().copy();
}

TEST(MisuseTest, APrimitiveAfterARefusedLayerDrawsOnTheNewOne)
{
    for (const Primitive& row : Primitives) {
        PlacedView placed(100, 100);
        TVarnel& view = placed.view;
        view.MoveTo3D(Origin);  // the context opens at 100 x 100
        // This stands outside the try block: the resize itself must not raise, and the refusal is
        // expected from the first drawing after it. 20000 x 20000 is 400,000,000 pixels, over the
        // 2^28 (268,435,456) that the storm test below takes as too large.
        view.SetBounds(0, 0, 20000, 20000);
        try {
            row.draw(view);
            ADD_FAILURE() << row.name << ": a 20000 x 20000 layer was not refused";
        } catch (const EOutOfResources& error) {
            EXPECT_STREQ(error.what(), "Not enough memory for a drawing layer of 20000 x 20000 pixels") << row.name;
        }
        view.SetBounds(0, 0, 100, 100);
        // There is no second MoveTo3D, so the refused call must have left the current position at
        // Origin. Had it moved, the line rows would start elsewhere and differ from the reference.
        row.draw(view);
        ASSERT_EQ(view.Layer().size(), QSize(100, 100)) << row.name;
        EXPECT_TRUE(view.Layer() == Reference(row.draw)) << row.name << ": the picture differs from a fresh control's";
        // Whatever the resizes and drawings queued runs here, while the control still exists.
        ProcessEvents();
    }
}

TEST(MisuseTest, ARandomResizeStormInsideOneEvent)
{
    // Fixed seeds repeat the same steps from run to run, though another standard library may turn
    // them into other numbers, as the distributions are not specified bit for bit.
    for (const unsigned seed : {1u, 2u, 3u}) {
        PlacedView placed(100, 100);
        TVarnel& view = placed.view;
        std::mt19937 random(seed);
        // Both bounds of the distribution are inclusive, hence the - 1 for the last index of
        // Primitives. The zeros are wanted too: they give controls without any area.
        std::uniform_int_distribution<int> width(0, 20000), thin(0, 24), primitive(0, std::size(Primitives) - 1);
        int refused = 0;
        view.MoveTo3D(Origin);
        // No events are processed between the steps, so a drawing has to notice by itself that the
        // size has changed since the last one.
        for (int step = 0; step < 200; ++step) {
            // Mostly thin layers; every fifth one too large for memory (past 2^28 pixels).
            const bool huge = step % 5 == 0;
            // A huge step is 13500..20000 wide and 20000 high. Even the smallest, 13500 x 20000 =
            // 270,000,000 pixels, is over 2^28 = 268,435,456, while the largest thin one has 20000
            // x 24 = 480,000.
            const int w = huge ? 13500 + width(random) % 6501 : width(random), h = huge ? 20000 : thin(random);
            view.SetBounds(0, 0, w, h);
            try {
                Primitives[primitive(random)].draw(view);
                // A control without width or height has no layer, and drawing on it must pass
                // quietly instead of raising.
                const bool empty = w == 0 || h == 0;
                EXPECT_TRUE(empty ? view.Layer().isNull() : view.Layer().size() == QSize(w, h))
                    << "seed " << seed << " step " << step;
            } catch (const EOutOfResources&) {
                ++refused;
                // After a refusal no layer may remain, neither the previous one nor one of the
                // wrong size.
                EXPECT_TRUE(view.Layer().isNull());
            }
        }
        // Steps 0, 5, 10 and so on are huge, 40 in all. With no refusal among them the storm would
        // have missed the case it is meant for.
        EXPECT_GT(refused, 0);
        // Afterwards the control draws as a fresh one.
        view.SetBounds(0, 0, 100, 100);
        view.Clear();
        // The wide pen row may have left a width of 7, which would thicken the line compared
        // below. The default pen and the move to Origin bring back the state in which Reference
        // draws.
        view.Pen() = TPen();
        view.MoveTo3D(Origin);
        Primitives[0].draw(view);
        EXPECT_TRUE(view.Layer() == Reference(Primitives[0].draw)) << "seed " << seed;
        ProcessEvents();
    }
}

TEST(MisuseTest, AParentCycleIsRefusedAndChangesNothing)
{
    struct Row {
        int length;  // controls in the would-be cycle
        const char* name;  // of the control given the parent that closes it
        const char* message;
    };
    const Row rows[] = {
        {1, "", "A control cannot be its own parent"},
        {1, "Panel1", "Control 'Panel1' cannot be its own parent"},
        {2, "Panel1", "Control 'Panel1' cannot be placed inside a control it contains"},
        {3, "", "A control cannot be placed inside a control it contains"},
    };
    for (const Row& row : rows) {
        // Declared before the chain, so that it is destroyed after the controls placed in it.
        TWinControl outer;
        std::vector<std::unique_ptr<TWinControl>> chain;
        for (int i = 0; i < row.length; ++i) {
            chain.push_back(std::make_unique<TWinControl>());
            // Nests the controls: the first lies in outer and each further one in the control
            // before it. Length 3 gives outer > 0 > 1 > 2.
            chain.back()->SetParent(i == 0 ? &outer : chain[size_t(i - 1)].get());
        }
        TWinControl& first = *chain.front();
        first.SetName(row.name);
        try {
            // Places the first control inside the last. With length 1 they are the same control,
            // which gives the \"own parent\" message; with 2 or 3 the target lies inside the
            // first, which gives the \"contains\" message.
            first.SetParent(chain.back().get());
            ADD_FAILURE() << row.message << ": accepted";
        } catch (const EInvalidOperation& error) {
            EXPECT_STREQ(error.what(), row.message);
        }
        // The refusal must come before any change: the control's parent, the widget's parent and
        // the lists of children on both sides are checked separately, as a half-done move could
        // leave them in disagreement.
        EXPECT_EQ(first.Parent(), &outer) << row.message;
        EXPECT_EQ(first.Widget()->parentWidget(), outer.Widget()) << row.message;
        EXPECT_EQ(outer.Controls(), std::vector<TControl*>{&first}) << row.message;
        EXPECT_TRUE(chain.back()->Controls().empty()) << row.message;
        EXPECT_EQ(first.Widget()->window(), outer.Widget()) << row.message;  // would hang in a cycle
    }
}

// Deleted controls hand their widgets to the event loop; this lets it delete them.
void DeleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class DeletingView final : public TVarnel {
public:
    using TVarnel::TVarnel;
    std::function<void(DeletingView*)> onPaint;

protected:
    // The callback comes last because it may delete this object; nothing here may touch a member
    // once it returns. The canvas is used before it, so that the deletion falls into a drawing
    // already begun.
    void Paint() override
    {
        Canvas().MoveTo(0, 0);
        if (onPaint)
            onPaint(this);
    }
};

// The rows allocate their controls with new because done deletes them. The code that raised the
// event then resumes with its control gone, and must return without touching it or raising the
// event again.
TEST(MisuseTest, AControlDeletedFromItsOwnEventStopsThere)
{
    struct Row {
        const char* name;
        // Makes a control in parent whose event deletes it (through `done`), and raises the event.
        std::function<void(TWinControl& parent, std::function<void(TControl*)> done)> run;
    };
    const Row rows[] = {
        {"the viewer's OnChange inside SetViewer",
         [](TWinControl& parent, auto done) {
             auto* view = new TVarnel;
             view->SetParent(&parent);
             view->Viewer().SetOnChange([=](TObject*) { done(view); });
             TViewer other;
             other.SetZoom(1);
             // The longitude differs from the control's default of 30, so SetViewer has a change
             // to report.
             other.SetLongitude(10);
             view->SetViewer(other);
         }},
        {"the track bar's OnChange from a key",
         [](TWinControl& parent, auto done) {
             auto* bar = new TTrackBar;
             bar->SetParent(&parent);
             bar->SetBounds(0, 0, 150, 30);
             bar->SetOnChange([=](TObject*) { done(bar); });
             QTest::keyClick(bar->Widget(), Qt::Key_Right);
         }},
        {"the button's OnClick",
         [](TWinControl& parent, auto done) {
             auto* button = new TBitBtn;
             button->SetParent(&parent);
             button->SetBounds(0, 0, 80, 25);
             button->SetOnClick([=](TObject*) { done(button); });
             // Without a position QTest clicks the centre of the widget, hence the bounds set
             // above.
             QTest::mouseClick(button->Widget(), Qt::LeftButton);
         }},
        {"the page control's OnChange from a key",
         [](TWinControl& parent, auto done) {
             auto* pages = new TPageControl;
             pages->SetParent(&parent);
             pages->SetBounds(0, 0, 150, 100);
             for (const char* caption : {"One", "Two"}) {
                 auto* sheet = new TTabSheet(pages);
                 sheet->SetCaption(caption);
                 sheet->SetPageControl(pages);
             }
             // Set after the sheets are in place, so that a page change while they are added
             // cannot delete the control early. With two sheets the Right key has a page to go to.
             pages->SetOnChange([=](TObject*) { done(pages); });
             QTest::keyClick(pages->Widget()->findChild<QTabBar*>(), Qt::Key_Right);
         }},
        {"an overridden Paint, from Repaint",
         [](TWinControl& parent, auto done) {
             auto* view = new DeletingView;
             view->SetParent(&parent);
             view->SetBounds(0, 0, 50, 50);
             view->onPaint = [=](DeletingView* self) { done(self); };
             // Paint runs inside this call, so Repaint itself resumes after its control has been
             // deleted.
             view->Repaint();
         }},
        {"an overridden Paint, from the event loop",
         [](TWinControl& parent, auto done) {
             auto* view = new DeletingView;
             view->SetParent(&parent);
             view->SetBounds(0, 0, 50, 50);
             view->onPaint = [=](DeletingView* self) { done(self); };
             view->Invalidate();
             ProcessEvents();
         }},
    };
    for (const Row& row : rows) {
        TWinControl parent;
        parent.SetBounds(0, 0, 200, 200);
        parent.Widget()->show();
        int deleted = 0;
        // A QPointer becomes null when its widget is destroyed, which is how the last check can
        // ask about a widget that may be gone.
        QPointer<QWidget> widget;
        row.run(parent, [&](TControl* control) {
            ++deleted;
            // The widget has to be noted before the delete, as the control cannot be asked for it
            // afterwards.
            widget = control->Widget();
            delete control;
        });
        EXPECT_EQ(deleted, 1) << row.name;
        EXPECT_TRUE(parent.Controls().empty()) << row.name;
        ProcessEvents();
        // Sent explicitly, because processing events outside a running event loop may leave
        // deferred deletions in the queue.
        DeleteDeferred();
        EXPECT_TRUE(widget.isNull()) << row.name << ": the widget outlived the event loop";
    }
}

class PaintCounter final : public TVarnel {
public:
    using TVarnel::TVarnel;
    std::function<void(PaintCounter&)> body;
    int paints = 0;

protected:
    void Paint() override
    {
        // Counted before body runs, so body sees 1 during the first paint; the raising test below
        // relies on that. body must be set before anything paints, as calling an empty
        // std::function throws.
        ++paints;
        body(*this);
    }
};

TEST(MisuseTest, ARepaintFromInsidePaintOnlyErases)
{
    struct Row {
        const char* name;
        std::function<void(PaintCounter&)> body;
        int inked;  // pixels afterwards
    };
    // The end point is not drawn, so the line inks x 0 to 39, which is the 40 in the rows. Drawing
    // it twice covers the same pixels and still gives 40.
    const auto line = [](PaintCounter& v) {
        v.Canvas().MoveTo(0, 10);
        v.Canvas().LineTo(40, 10);
    };
    const Row rows[] = {
        {"Clear, then a line", [&](PaintCounter& v) { v.Clear(); line(v); }, 40},
        {"a line, then Clear", [&](PaintCounter& v) { line(v); v.Clear(); }, 0},
        {"a line, Repaint, a line", [&](PaintCounter& v) { line(v); v.Repaint(); line(v); }, 40},
        {"Clear twice", [](PaintCounter& v) { v.Clear(); v.Clear(); }, 0},
    };
    for (const Row& row : rows) {
        TWinControl parent;
        parent.SetBounds(0, 0, 100, 100);
        PaintCounter view;
        view.SetParent(&parent);
        view.SetBounds(0, 0, 50, 50);
        view.body = row.body;
        view.Clear();
        // One outer Clear gives one Paint. A nested Clear or Repaint that called Paint again would
        // raise the count, and would recurse without end, since body repeats the same calls.
        EXPECT_EQ(view.paints, 1) << row.name;
        // An erased control may have no layer, which counts as no ink.
        EXPECT_EQ(view.Layer().isNull() ? 0 : InkedPixels(view.Layer()), row.inked) << row.name;
        // The next repaint calls Paint again: the guard was lifted.
        view.Clear();
        EXPECT_EQ(view.paints, 2) << row.name;
    }
}

TEST(MisuseTest, APaintThatRaisesLeavesTheNextRepaintWorking)
{
    TWinControl parent;
    parent.SetBounds(0, 0, 100, 100);
    PaintCounter view;
    view.SetParent(&parent);
    view.SetBounds(0, 0, 50, 50);
    // Raises in the first paint and does nothing in later ones. The state that marks a paint in
    // progress must therefore be undone while the exception unwinds, or the second Repaint would
    // skip Paint and the count would stay 1.
    view.body = [](PaintCounter& v) {
        if (v.paints == 1)
            throw EInvalidOperation("first paint fails");
    };
    EXPECT_THROW(view.Repaint(), EInvalidOperation);
    view.Repaint();
    EXPECT_EQ(view.paints, 2);
}

TEST(MisuseTest, BoundsAndFramesAtTheEndsOfTheIntRange)
{
    // Positions are clamped to -far..far and sizes to 0..largest. The greatest edge is then
    // 1,073,741,824 + 16,777,215 = 1,090,519,039, which still fits an int. A negative width
    // becomes 0, so the last row has Right equal to Left, -5.
    constexpr int far = 1 << 30, largest = (1 << 24) - 1;
    struct Row {
        int left, top, width, height;
        TRect expected;
    };
    const Row rows[] = {
        {INT_MAX - 5, INT_MAX - 5, 100, 100, {far, far, far + 100, far + 100}},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, {-far, -far, -far + largest, -far + largest}},
        {0, 0, INT_MAX, 5, {0, 0, largest, 5}},
        {-5, 7, -1, INT_MIN, {-5, 7, -5, 7}},
    };
    for (const Row& row : rows) {
        TWinControl parent;
        TPanel child;
        child.SetParent(&parent);
        child.SetBounds(row.left, row.top, row.width, row.height);
        const TRect r = child.BoundsRect();
        EXPECT_EQ(std::tie(r.Left, r.Top, r.Right, r.Bottom),
                  std::tie(row.expected.Left, row.expected.Top, row.expected.Right, row.expected.Bottom))
            << row.left << ", " << row.top << ", " << row.width << ", " << row.height;
    }

    // Frames wider than any panel: the client area is empty, at the frame's (clamped) width.
    struct Frame {
        TBevelCut outer, inner;
        int bevel, border;
        int frame;
        QColor corner;  // the outer bevel's highlight, or the border in the panel's colour
    };
    // Each bevel and the border are clamped to largest on their own and then added: two bevels
    // give 2 * largest, with the border 3 * largest. In the last row the outer bevel is absent, so
    // the border is outermost and the corner has the panel's colour.
    const Frame frames[] = {
        {bvRaised, bvLowered, INT_MAX, 0, 2 * largest, Qt::white},
        {bvRaised, bvLowered, INT_MAX, INT_MAX, 3 * largest, Qt::white},
        {bvNone, bvRaised, 3, INT_MAX, largest + 3, ToQColor(clBtnFace)},
    };
    for (const Frame& row : frames) {
        TPanel panel;
        panel.SetBounds(0, 0, 60, 40);
        panel.SetBevelOuter(row.outer);
        panel.SetBevelInner(row.inner);
        panel.SetBevelWidth(row.bevel);
        panel.SetBorderWidth(row.border);
        const TRect client = panel.ClientRect();
        EXPECT_EQ(client.Left, row.frame);
        EXPECT_EQ(client.Width(), 0);
        const QImage shown = panel.Widget()->grab().toImage();  // paints the frame
        EXPECT_EQ(shown.pixelColor(0, 0), row.corner);
    }
}

TEST(MisuseTest, TextWiderThanTheFixedPointRange)
{
    PlacedView placed(100, 100);
    TCanvas& canvas = placed.view.Canvas();
    canvas.Font().SetHeight(-65535);
    const std::string hundred(100, 'M');
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += hundred;
    const int one = canvas.TextWidth(hundred);
    // A hundred letters must stay below 2^25 and eight hundred must exceed it. The first width can
    // then serve as the measure for the second, which has to be put together from pieces.
    ASSERT_GT(one, 0);
    ASSERT_LT(one, 1 << 25);
    const int whole = canvas.TextWidth(eight);
    EXPECT_GT(whole, 1 << 25);
    EXPECT_NEAR(double(whole), 8.0 * one, 8 * 40.0);  // the pieces round on their own

    // The position after it is right, and text lying wholly off the layer leaves it untouched.
    for (const int x : {200, -whole - 10, -whole - 70000}) {
        placed.view.Clear();
        // The x values start the text at 200, right of the 100-pixel layer, or end it 10 or 70000
        // pixels left of it. The pen position must still advance by the full width.
        canvas.TextOut(x, 0, eight);
        EXPECT_EQ(canvas.PenPos().X, x + whole) << x;
        EXPECT_TRUE(placed.view.Layer().isNull() || InkedPixels(placed.view.Layer()) == 0) << x;
    }
    // Beyond the int range the width raises.
    std::string tooWide;
    // This makes 48,000 letters. To pass INT_MAX, whole must exceed 35,791,394 pixels (INT_MAX /
    // 60); a font with narrower letters would need more rounds.
    for (int i = 0; i < 60; ++i)
        tooWide += eight;
    try {
        canvas.TextWidth(tooWide);
        ADD_FAILURE() << "a width beyond the int range was given";
    } catch (const EInvalidOperation& error) {
        EXPECT_NE(std::string(error.what()).find("pixels wide is beyond the range of a coordinate"), std::string::npos)
            << error.what();
    }
}

TEST(MisuseTest, HugePenWidthsAreCappedAndDrawEveryPixel)
{
    constexpr int cap = TPen::MaxWidth, half = cap / 2;
    struct Row {
        int width;
        int y;  // of a horizontal line across the layer
        int inked;
    };
    // The pen reaches half its width above and below y. At half - 10 its upper edge is at -10, so
    // all 100 x 100 = 10000 pixels are covered; at half + 200 that edge is at 200, below the
    // layer; at -half + 20 the lower edge is at 20, which leaves rows 0 to 19.
    const Row rows[] = {
        {1000000000, 50, 10000}, {INT_MAX, 50, 10000}, {cap, 50, 10000},
        {cap, half - 10, 10000},  // the pen's edge lies beyond the layer's far side
        {cap, half + 200, 0},     // the whole pen lies below the layer
        {cap, -half - 200, 0},    // above it
        {cap, -half + 20, 100 * 20},  // it covers the top 20 rows
    };
    for (const Row& row : rows) {
        PlacedView placed(100, 100);
        TCanvas& canvas = placed.view.Canvas();
        canvas.Pen().SetWidth(row.width);
        EXPECT_EQ(canvas.Pen().Width(), std::min(row.width, cap));
        // The line starts and ends 10 pixels outside the layer, so the shape of its ends cannot
        // affect the count.
        canvas.MoveTo(-10, row.y);
        canvas.LineTo(110, row.y);
        EXPECT_EQ(InkedPixels(placed.view.Layer()), row.inked) << row.width << " at " << row.y;
    }
}

TEST(MisuseTest, DrawingOnAnOrphanedControlRaisesAtOnce)
{
    // Two ways to lose a parent: it is destroyed, or the control is taken out of it. The first
    // sets the caller's pointer to null, which turns the delete at the end of the loop into a
    // no-op.
    const std::function<void(TWinControl*&)> orphanings[] = {
        [](TWinControl*& parent) {
            delete parent;
            parent = nullptr;
        },
        [](TWinControl*&) {},  // SetParent(nullptr) below
    };
    for (const Primitive& row : Primitives)
        for (int how = 0; how < 2; ++how) {
            auto* parent = new TWinControl;
            parent->SetBounds(0, 0, 200, 200);
            TVarnel view;
            view.SetName("Varnel1");
            view.SetParent(parent);
            view.SetBounds(0, 0, 100, 100);
            view.MoveTo3D(Origin);  // the context is open
            orphanings[how](parent);
            // After the first way the control has already lost its parent, so this call also
            // checks that clearing it again does no harm.
            view.SetParent(nullptr);
            try {
                // The context was opened while there was a parent; the drawing must raise even so,
                // instead of going on with what was opened then.
                row.draw(view);
                ADD_FAILURE() << row.name << ": drew without a parent";
            } catch (const EInvalidOperation& error) {
                EXPECT_STREQ(error.what(), "Control 'Varnel1' has no parent window") << row.name;
            }
            delete parent;
        }
}

}  // namespace
