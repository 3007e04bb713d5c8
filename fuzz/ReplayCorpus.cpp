// Replays every file of the given corpus directories through the fuzzed drawing session, so a
// build without clang still runs what the fuzzer found. Fails on an empty corpus: a wrong path
// must not pass for a clean run.
#include "CorpusFiles.h"
#include "PrimitiveFuzz.h"

#include "Application.h"

#include <cstdlib>
#include <cstdio>
#include <vector>

using namespace varnel;

int main(int argc, char** argv)
{
    const std::vector<std::vector<std::uint8_t>> inputs = ReadCorpus(argc, argv);
    if (inputs.empty()) {
        std::fprintf(stderr, "no corpus files found\n");
        return 1;
    }
    // An application of main's own, so that it is gone, and Qt's font caches with it, before
    // the leak check at exit.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    app.SetPresenter(MakeSilentPresenter());
    for (const std::vector<std::uint8_t>& bytes : inputs)
        RunPrimitiveSession(bytes.data(), bytes.size());
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
