// One step of the graph page's latitude slider, as the user makes it: a key press on TrackBar3
// until the graph's layer holds the new picture (the handler redraws before the press returns).
#include "DemoWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace varnel;

namespace {

void BM_SliderStep(benchmark::State& state)
{
    TF3D_Demo* form = ShowGraphPage(state);

    QWidget* slider = form->TrackBar3->Widget();
    TVarnel& graph = *form->Varnel1;
    // Once, outside the timing: a press turns the view and changes the picture.
    const Extended latitude = graph.Viewer().Latitude();
    const QImage before = graph.Layer().copy();
    QTest::keyClick(slider, Qt::Key_Down);
    if (graph.Viewer().Latitude() == latitude || graph.Layer() == before)
        state.SkipWithError("a key press on TrackBar3 did not redraw the graph");
    QCoreApplication::processEvents();

    bool up = true;
    for (auto _ : state) {
        QTest::keyClick(slider, up ? Qt::Key_Up : Qt::Key_Down);
        state.PauseTiming();
        up = !up;
        QCoreApplication::processEvents();  // the rest of the event loop's turn: the screen's repaint
        state.ResumeTiming();
    }
    delete form;
}
BENCHMARK(BM_SliderStep)->Unit(benchmark::kMicrosecond);

}  // namespace
