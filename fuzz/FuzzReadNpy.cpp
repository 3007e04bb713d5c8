// libFuzzer target: any bytes as a file for the npy reader (see ReaderFuzz.h).
#include "ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    varnel::FuzzReader(varnel::TReaderFamily::Npy, data, size);
    return 0;
}
