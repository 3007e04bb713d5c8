// Replays every file of the given corpus directories through the fuzz target it is linked with
// (the view state's, the widget's or the links'), so a build without clang still runs what the
// fuzzer found. Fails on an empty corpus.
#include "CorpusFiles.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    const std::vector<std::vector<std::uint8_t>> inputs = ReadCorpus(argc, argv);
    if (inputs.empty()) {
        std::fprintf(stderr, "no corpus files found\n");
        return 1;
    }
    LLVMFuzzerInitialize(&argc, &argv);
    for (const std::vector<std::uint8_t>& bytes : inputs)
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
