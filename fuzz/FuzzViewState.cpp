// libFuzzer target: any bytes as a view state text. Parsing either refuses with
// std::invalid_argument or gives a state whose text parses back to it bit for bit; applying it to
// a control either takes exactly that state or refuses and leaves the control as it was.
#include "PrimitiveFuzz.h"

#include "Varnel.h"
#include "ViewState.h"
#include "WinControl.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

using namespace varnel;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "view state fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ViewState state;
    try {
        state = ViewState::Parse(text);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (!(ViewState::Parse(state.ToText()) == state))
        Fail("a parsed state does not survive its own text");

    TWinControl parent;
    parent.SetBounds(0, 0, 220, 220);
    TVarnel view;
    view.SetParent(&parent);
    view.SetBounds(0, 0, 200, 160);
    const ViewState before = ViewState::Of(view);
    try {
        state.ApplyTo(view);
    } catch (const std::invalid_argument&) {
        if (!(ViewState::Of(view) == before))
            Fail("a refused state changed the control");
        return 0;
    }
    if (!(ViewState::Of(view) == state))
        Fail("the control holds another state than the one applied");
    return 0;
}
