// libFuzzer target: any bytes as a file for the xyz reader (see ReaderFuzz.h).
#include "ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    varnel::FuzzReader(varnel::TReaderFamily::Xyz, data, size);
    return 0;
}
