// A container with many children, shown: their creation, one realignment of them all after the
// container is resized, and the container's destruction with them. Both should grow linearly with the count.
#include "Panel.h"
#include "WinControl.h"

#include <QCoreApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

using namespace varnel;

namespace {

// Children of every alignment in turn, each 1 pixel thick, owned by the container.
std::unique_ptr<TWinControl> Crowd(int count)
{
    auto parent = std::make_unique<TWinControl>();
    parent->SetBounds(0, 0, 400, 400);
    parent->Widget()->show();
    static constexpr TAlign aligns[] = {alTop, alBottom, alLeft, alRight, alNone, alClient};
    for (int i = 0; i < count; ++i) {
        auto* child = new TPanel(parent.get());
        child->SetBounds(i % 300, i % 200, 1, 1);
        child->SetAlign(aligns[i % 6]);
        child->SetParent(parent.get());
    }
    QCoreApplication::processEvents();
    return parent;
}

void BM_ChildrenRealign(benchmark::State& state)
{
    const std::unique_ptr<TWinControl> parent = Crowd(int(state.range(0)));
    int width = 400;
    for (auto _ : state) {
        width = width == 400 ? 399 : 400;
        parent->SetBounds(0, 0, width, 400);  // the resize realigns every child
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChildrenRealign)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ChildrenCreate(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<TWinControl> parent = Crowd(int(state.range(0)));
        state.PauseTiming();
        parent.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChildrenCreate)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ChildrenDestroy(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TWinControl> parent = Crowd(int(state.range(0)));
        state.ResumeTiming();
        parent.reset();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChildrenDestroy)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
