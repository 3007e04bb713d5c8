#pragma once
// The simple modal message box, titled with the application's title. It goes through the
// application's presenter (see Presenter.h).

#include "ToolkitExport.h"

#include <string>

namespace varnel {

// Shows text in the simple message box; with no application yet, untitled, through a default
// presenter.
VARNEL_TOOLKIT_EXPORT void ShowMessage(const std::string& text);

}  // namespace varnel
