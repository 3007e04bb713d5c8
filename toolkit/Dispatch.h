#pragma once
// The event loop's boundary. Every call from Qt into our handlers runs through Dispatch: an
// exception that escapes the handler is shown in the application's error box and the program
// carries on. No exception ever unwinds through Qt's own frames.

#include "ToolkitExport.h"

#include <exception>
#include <utility>

namespace varnel {

VARNEL_TOOLKIT_EXPORT void ReportException(const std::exception& error) noexcept;
VARNEL_TOOLKIT_EXPORT void ReportUnknownException() noexcept;

template <class Handler>
void Dispatch(Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ReportException(error);
    } catch (...) {
        ReportUnknownException();
    }
}

}  // namespace varnel
