// A scripted session of the demo, as a user has it: start, switch to the graph page and back,
// move every slider with keys, a click in its channel and a drag, then close with the close
// button. Started as the demo program is (title, main form, message loop); the script runs from
// the loop. scripts/valgrind-demo.sh runs it under valgrind; it exits 0 when every step had its
// effect, 1 otherwise.
#include "Application.h"
#include "UDemo.h"

#include <QImage>
#include <QPoint>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

using namespace varnel;

namespace {

int failures = 0;

void Expect(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "demo session: %s\n", what);
        ++failures;
    }
}

// Keys, a click in the channel past the handle, and a drag from the middle to near one end.
void Move(TTrackBar* bar)
{
    auto* slider = static_cast<QSlider*>(bar->Widget());
    const int before = bar->Position();
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_PageDown);
    QTest::keyClick(slider, Qt::Key_Left);
    Expect(bar->Position() != before, "keys move the slider");

    const QPoint centre = slider->rect().center();
    const QPoint nearEnd = slider->orientation() == Qt::Horizontal ? QPoint(slider->width() - 3, centre.y())
                                                                   : QPoint(centre.x(), slider->height() - 3);
    QTest::mouseClick(slider, Qt::LeftButton, {}, nearEnd);
    QTest::mousePress(slider, Qt::LeftButton, {}, centre);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(slider, centre + (nearEnd - centre) * step / 8, 5);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, nearEnd);
    QTest::qWait(20);
}

void ClickTab(TF3D_Demo& form, int index)
{
    auto* tabs = form.PageControl1->Widget()->findChild<QTabBar*>();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    QTest::qWait(20);
}

void Script(TF3D_Demo& form)
{
    QWidget* window = form.Widget();
    window->activateWindow();
    Expect(QTest::qWaitForWindowExposed(window), "the window is shown");
    QTest::qWait(50);

    Move(form.TrackBar1);
    Move(form.TrackBar2);
    Expect(!form.View(4).Layer().isNull(), "the 3D view is drawn");
    ClickTab(form, 1);
    Expect(form.PageControl1->ActivePage() == form.TabSheet2, "the graph page is active");
    Move(form.TrackBar3);
    Move(form.TrackBar4);
    Expect(!form.Varnel1->Layer().isNull(), "the graph is drawn");
    ClickTab(form, 0);
    Expect(form.PageControl1->ActivePage() == form.TabSheet1, "the projection page is active again");
    QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
    QTest::keyClick(window, Qt::Key_P, Qt::AltModifier);
    QTest::qWait(50);

    QTest::mouseClick(form.BitBtn2->Widget(), Qt::LeftButton);
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    TF3D_Demo* form = StartDemo(app);
    QTimer::singleShot(0, [form] { Script(*form); });
    // A close button that did not end the loop must not leave the session hanging.
    QTimer::singleShot(120000, [] {
        std::fprintf(stderr, "demo session: the close button did not end the program\n");
        QCoreApplication::exit(2);
    });
    const int code = app.Run();
    std::printf("demo session: %s\n", code == 0 && failures == 0 ? "ok" : "FAILED");
    return code != 0 ? code : failures != 0;
}
