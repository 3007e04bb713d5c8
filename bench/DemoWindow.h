#pragma once
// The demo's window for benchmarks of what a user does in it.

#include "Application.h"
#include "UDemo.h"

#include <QCoreApplication>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace varnel;

// Creates and shows the demo's window on its graph page; the caller deletes it. A window that
// could not be shown skips the benchmark.
inline TF3D_Demo* ShowGraphPage(benchmark::State& state)
{
    TF3D_Demo* form = Application()->CreateForm<TF3D_Demo>();
    form->Show();
    if (!QTest::qWaitForWindowExposed(form->Widget()))
        state.SkipWithError("the window was not shown");
    form->PageControl1->SetActivePage(form->TabSheet2);
    QCoreApplication::processEvents();
    return form;
}
