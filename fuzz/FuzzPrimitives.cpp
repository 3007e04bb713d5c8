// libFuzzer entry points for the drawing session of PrimitiveFuzz.h.
#include "PrimitiveFuzz.h"

using namespace varnel;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunPrimitiveSession(data, size);
    return 0;
}
