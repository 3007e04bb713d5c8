#pragma once
// One fuzzed drawing session: the bytes choose a control size, viewer parameters, a window and a
// sequence of up to 64 calls on a placed TVarnel (primitives, setters, resizes, events, and canvas
// operations at any pixel of the 32-bit plane), and misuse of the object graph: sizes up to 30,000
// a side, parent changes among three containers (cycles included), Paint overrides that draw,
// clear or delete the control, and deletion from the viewer's OnChange. Every call must either
// draw (inside the layer's memory: the sanitizers watch that) or raise one of the three
// floating-point errors, EOutOfResources for a layer too large, or EInvalidOperation for drawing
// without a parent (and a parent cycle, which must be refused); anything
// else aborts, so the fuzzer or the corpus replay reports it: another exception, a window that is
// no longer proper, a layer that does not match the control after drawing, a failed primitive
// that changed the layer, or a primitive whose reach lies wholly outside the control that did.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace varnel {
class TPresenter;
}

using namespace varnel;

// A presenter that shows nothing: the message boxes of refused windows are expected.
std::unique_ptr<TPresenter> MakeSilentPresenter();

// Starts the application headless, once, silenced, and keeps it to the end of the process (for
// libFuzzer, which never returns to the caller's main).
void StartFuzzApplication();

void RunPrimitiveSession(const std::uint8_t* data, std::size_t size);
