// Benchmarks of the component; see the README for the command that runs them.
#include "Application.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace varnel;

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
