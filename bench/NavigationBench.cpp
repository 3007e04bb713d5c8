// One step of a drag that turns the graph, as the user makes it: a mouse move on the control
// until its layer holds the new picture.
//   BM_DragStep        the demo's graph page: the navigation's step redraws before the move returns
//   BM_WidgetDragStep  a VarnelWidget of the same size drawing the same graph: the move, then the
//                      turn of the event loop that runs the scene (and the repaint that follows)
#include "DemoWindow.h"
#include "Scenes.h"
#include "VarnelWidget.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace varnel;

namespace {

void BM_DragStep(benchmark::State& state)
{
    TF3D_Demo* form = ShowGraphPage(state);

    TVarnel& graph = *form->Varnel1;
    QWidget* w = graph.Widget();
    const QPoint start(190, 190);
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    const QImage before = graph.Layer().copy();
    QTest::mouseMove(w, start + QPoint(1, 0));
    if (graph.Viewer().Longitude() != 20.5 || graph.Layer() == before)
        state.SkipWithError("a one-pixel move did not turn and redraw the graph");
    QCoreApplication::processEvents();

    bool back = true;
    for (auto _ : state) {
        QTest::mouseMove(w, start + QPoint(back ? 0 : 1, 0));
        state.PauseTiming();
        back = !back;
        QCoreApplication::processEvents();  // the screen's repaint
        state.ResumeTiming();
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, start);
    delete form;
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

void BM_WidgetDragStep(benchmark::State& state)
{
    const TSurfaceGrid grid;
    VarnelWidget view;
    view.resize(383, 378);
    TVarnel& v = view.control();
    v.Viewer().SetLongitude(21);
    v.Viewer().SetLatitude(18);
    view.setWindow(-5, 5, -5, 5);
    view.setScene([&grid](TVarnel& target) {
        target.Pen().SetColor(clWhite);
        DrawGraph(target, grid);
    });
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        state.SkipWithError("the widget was not shown");
    QCoreApplication::processEvents();

    QWidget* w = v.Widget();
    const QPoint start(190, 190);
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    bool back = false;
    for (auto _ : state) {
        QTest::mouseMove(w, start + QPoint(back ? 0 : 1, 0));
        QCoreApplication::processEvents();
        back = !back;
    }
    if (v.Layer().isNull())
        state.SkipWithError("nothing was drawn");
    QTest::mouseRelease(w, Qt::LeftButton, {}, start);
}
BENCHMARK(BM_WidgetDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
