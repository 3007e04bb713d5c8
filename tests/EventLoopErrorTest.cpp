// Errors at the event loop's boundary: whatever our code raises while Qt calls it (a repaint, a
// slider move, a page change, a queued call) is shown in the error box, captioned with the
// application's title, and the program goes on and draws again.
#include "Support.h"

#include "Exceptions.h"
#include "Form.h"
#include "GraphicControl.h"
#include "PageControl.h"
#include "TabSheet.h"
#include "TrackBar.h"

#include <QImage>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace varnel;

namespace {

// Fills itself red; while failures is positive, its painting raises EZeroDivide instead.
class FaultyControl : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    // Counted down by each failing paint, so setting it to 1 spoils exactly one repaint and lets
    // the next one draw.
    int failures = 0;

protected:
    void Paint() override
    {
        // Lowering the count before the throw is what ends the failure, and throwing ahead of any
        // drawing leaves the layer without ink.
        if (failures > 0) {
            --failures;
            throw EZeroDivide();
        }
        // A rectangle's outline takes the pen and its inside the brush; both are red so that the
        // whole area counts as one fill.
        Canvas().Pen().SetColor(clRed);
        Canvas().Brush().SetStyle(bsSolid);
        Canvas().Brush().SetColor(clRed);
        Canvas().Rectangle(0, 0, Width(), Height());
    }
};

int Ink(const QImage& layer) { return layer.isNull() ? 0 : InkedPixels(layer); }

// A shown window titled as the demo is, holding the faulty control, a slider and two pages.
class EventLoopErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The title belongs to the whole application, so it is kept here and put back in TearDown
        // for the tests that follow.
        oldTitle_ = Application()->Title();
        Application()->SetTitle("Varnel Demo");
        form = Application()->CreateForm<TForm>();
        form->SetClientSize(300, 300);
        control = new FaultyControl(form);
        control->SetParent(form);
        control->SetBounds(10, 10, 50, 40);
        slider = new TTrackBar(form);
        slider->SetParent(form);
        slider->SetBounds(10, 60, 200, 20);
        slider->SetMin(-180);
        slider->SetMax(180);
        pages = new TPageControl(form);
        pages->SetParent(form);
        pages->SetBounds(10, 100, 280, 190);
        for (const char* caption : {"&First", "&Second"}) {
            auto* page = new TTabSheet(form);
            page->SetCaption(caption);
            page->SetPageControl(pages);
        }
        form->Show();
        form->Widget()->activateWindow();
        // The window's first paints are over before a test starts, so a failure armed later meets
        // the repaint that the test itself asks for.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        ProcessEvents();
    }

    void TearDown() override
    {
        delete form;
        Application()->SetTitle(oldTitle_);
    }

    // Expects a recorder that has seen a single error so far. The size is asserted first because
    // the lines below index box 0; a failed assert leaves only this helper, not the calling test.
    void ExpectOneErrorBox(const RecordedBoxes& boxes, const std::string& text)
    {
        ASSERT_EQ(boxes.Boxes().size(), 1u) << text;
        EXPECT_EQ(boxes.Boxes()[0].kind, "error");
        EXPECT_EQ(boxes.Boxes()[0].title, "Varnel Demo");
        EXPECT_EQ(boxes.Boxes()[0].text, text);
        EXPECT_TRUE(form->Widget()->isVisible()) << "the program goes on";
    }

    // The control's red fill, in its layer and on screen.
    void ExpectDrawn()
    {
        // Every pixel of the control's 50 x 40 bounds must be inked, 2000 in all, so a partial
        // fill fails too.
        EXPECT_EQ(Ink(control->Layer()), 50 * 40);
        const QImage shown = form->Widget()->grab().toImage();
        // The control starts at (10, 10), so its centre in the form is (10 + 25, 10 + 20) = (35,
        // 30).
        EXPECT_EQ(shown.pixel(35, 30), qRgb(255, 0, 0));
    }

    TForm* form = nullptr;
    FaultyControl* control = nullptr;
    TTrackBar* slider = nullptr;
    TPageControl* pages = nullptr;

private:
    std::string oldTitle_;
};

TEST_F(EventLoopErrorTest, AFailedRepaintShowsTheErrorBoxAndTheNextOneDraws)
{
    RecordedBoxes boxes;
    control->failures = 1;
    control->Invalidate();
    ProcessEvents();
    ExpectOneErrorBox(boxes, "Floating point division by zero.");
    EXPECT_EQ(Ink(control->Layer()), 0) << "nothing half drawn";

    control->Invalidate();
    ProcessEvents();
    // The count is still the one from the failed repaint: the good one adds no box.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    ExpectDrawn();
}

TEST_F(EventLoopErrorTest, ASliderMoveThatFailsIsReportedAndTheNextMoveWorks)
{
    RecordedBoxes boxes;
    int moves = 0;
    // Only the first call throws; later ones repaint the control, which shows that the handler
    // stays connected after its error.
    slider->SetOnChange([&](TObject*) {
        if (++moves == 1)
            throw EOverflow();
        control->Repaint();
    });
    // The key is delivered synchronously, so the box must be recorded by the time this returns,
    // with no ProcessEvents between.
    QTest::keyClick(slider->Widget(), Qt::Key_Right);
    ExpectOneErrorBox(boxes, "Floating point overflow.");
    EXPECT_EQ(slider->Position(), 1) << "the slider moved all the same";

    QTest::keyClick(slider->Widget(), Qt::Key_Right);
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(slider->Position(), 2);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    ProcessEvents();
    ExpectDrawn();
}

TEST_F(EventLoopErrorTest, APageChangeThatFailsStillShowsTheNewPage)
{
    RecordedBoxes boxes;
    int changes = 0;
    pages->SetOnChange([&](TObject*) {
        if (++changes == 1)
            throw EInvalidOp();
        control->Repaint();
    });
    auto* tabs = pages->Widget()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    // The first page is current at the start, so clicking tab 1 is a real change; the rectangle is
    // in the tab bar's own coordinates, as the click needs.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ExpectOneErrorBox(boxes, "Invalid floating point operation.");
    EXPECT_EQ(tabs->currentIndex(), 1);

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    ProcessEvents();
    ExpectDrawn();
}

TEST_F(EventLoopErrorTest, QueuedCallsReportEveryKindOfError)
{
    struct Case {
        void (*raise)();
        const char* text;
    };
    // The box text ends in one full stop: it is added to the message that lacks it and not doubled
    // on the one that has it. A thrown int carries no message and gets a fixed text.
    const Case cases[] = {
        {[] { throw EZeroDivide(); }, "Floating point division by zero."},
        {[] { throw EInvalidOperation("Control has no parent window"); }, "Control has no parent window."},
        {[] { throw std::runtime_error("Ends with a full stop already."); }, "Ends with a full stop already."},
        {[] { throw 42; }, "Unknown error."},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, since ExpectOneErrorBox wants exactly one box.
        RecordedBoxes boxes;
        form->QueueCall(c.raise);
        ProcessEvents();
        ExpectOneErrorBox(boxes, c.text);
    }
    control->Invalidate();
    ProcessEvents();
    ExpectDrawn();
}

// A form whose own events fail: OnCreate while it is being built, OnShow and OnPaint from Qt.
class FailingForm : public TForm {
public:
    FailingForm()
    {
        SetClientSize(100, 80);
        SetOnCreate([](TObject*) { throw EOverflow(); });
        SetOnShow([](TObject*) { throw EZeroDivide(); });
        // The paint is counted before the throw, so the count shows that painting was reached
        // although each one fails.
        SetOnPaint([this](TObject*) {
            ++paints;
            throw EInvalidOp();
        });
        // Called last, when the handlers are in place. If OnCreate's error left this constructor,
        // the new expression would yield no form at all.
        DoCreate();
    }
    int paints = 0;
};

TEST_F(EventLoopErrorTest, TheFormsOwnEventsReportTheirErrorsAndItGoesOn)
{
    // Recording starts before the form is built, because its first error comes from the
    // constructor.
    RecordedBoxes boxes;
    auto* failing = new FailingForm;  // built to the end despite its OnCreate
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Floating point overflow.");

    failing->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(failing->Widget()));
    ProcessEvents();
    // How often a window is painted is up to the platform, so only a minimum is fixed: box 0 is
    // from OnCreate, box 1 from OnShow, and whatever follows must come from OnPaint.
    ASSERT_GE(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, "Floating point division by zero.");
    EXPECT_GE(failing->paints, 1);
    for (std::size_t k = 2; k < boxes.Boxes().size(); ++k)
        EXPECT_EQ(boxes.Boxes()[k].text, "Invalid floating point operation.");
    EXPECT_TRUE(failing->Widget()->isVisible()) << "the window goes on";
    delete failing;

    // The fixture's own window must still draw after the failing form is gone.
    control->Invalidate();
    ProcessEvents();
    ExpectDrawn();
}

}  // namespace
