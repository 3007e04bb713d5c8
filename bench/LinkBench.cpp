// Linked views: building a link one member at a time, and one change carried along a chain of
// views linked neighbour to neighbour. Both should grow linearly with the count.
//   BM_LinkAdd/N    N controls added to one link (the controls are made outside the timing)
//   BM_LinkChain/N  one longitude change at one end of a chain of N views, each in two links,
//                   until it reached the other end
#include "Varnel.h"
#include "ViewLink.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace varnel;

namespace {

std::vector<std::unique_ptr<TVarnel>> Views(int count)
{
    std::vector<std::unique_ptr<TVarnel>> views;
    views.reserve(std::size_t(count));
    for (int k = 0; k < count; ++k)
        views.push_back(std::make_unique<TVarnel>());
    return views;
}

void BM_LinkAdd(benchmark::State& state)
{
    const std::vector<std::unique_ptr<TVarnel>> views = Views(int(state.range(0)));
    for (auto _ : state) {
        ViewLink link;
        for (const std::unique_ptr<TVarnel>& view : views)
            link.Add(*view);
        state.PauseTiming();
        if (link.Count() != int(views.size()))
            state.SkipWithError("a control was not added");
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LinkAdd)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LinkChain(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<std::unique_ptr<TVarnel>> views = Views(count);
    std::vector<std::unique_ptr<ViewLink>> links;
    for (int k = 0; k + 1 < count; ++k) {
        links.push_back(std::make_unique<ViewLink>());
        links.back()->Add(*views[std::size_t(k)]);
        links.back()->Add(*views[std::size_t(k) + 1]);
    }
    Extended longitude = 0;
    for (auto _ : state) {
        longitude = longitude == 10 ? 20 : 10;
        views.front()->Viewer().SetLongitude(longitude);
    }
    if (views.back()->Viewer().Longitude() != longitude)
        state.SkipWithError("the change did not reach the end of the chain");
    state.SetComplexityN(count);
}
BENCHMARK(BM_LinkChain)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
