#pragma once
// The simple modal message box, titled with the application's title. It goes through the
// application's presenter (see Presenter.h).

#include "ToolkitExport.h"

#include <string>

namespace varnel {

VARNEL_TOOLKIT_EXPORT void ShowMessage(const std::string& text);

}  // namespace varnel
