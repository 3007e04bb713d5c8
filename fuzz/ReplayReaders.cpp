// Replays the stored corpora of the reader fuzz targets, so a build without clang still runs what
// the fuzzers found: each argument is a corpus folder whose name ends with its family
// (corpus-readers-matrix, -xyz, -npy, -png). Fails on an empty folder.
#include "CorpusFiles.h"
#include "ReaderFuzz.h"

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        varnel::TReaderFamily family;
        if (!varnel::ReaderFamilyNamed(argv[i], family)) {
            std::fprintf(stderr, "%s: not a reader's corpus\n", argv[i]);
            return 1;
        }
        char* folder[] = {argv[0], argv[i]};
        const std::vector<std::vector<std::uint8_t>> inputs = ReadCorpus(2, folder);
        if (inputs.empty()) {
            std::fprintf(stderr, "%s: no corpus files found\n", argv[i]);
            return 1;
        }
        for (const std::vector<std::uint8_t>& bytes : inputs)
            varnel::FuzzReader(family, bytes.data(), bytes.size());
        std::printf("%s: replayed %zu inputs\n", argv[i], inputs.size());
    }
    return 0;
}
