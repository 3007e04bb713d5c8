#pragma once
// Where message boxes go. The application owns one presenter; tests replace it to read the texts,
// so no headless run ever waits for a click.

#include "ToolkitExport.h"

#include <memory>
#include <string>

namespace varnel {

// What shows the message boxes; tests implement it to record them.
class VARNEL_TOOLKIT_EXPORT TPresenter {
public:
    virtual ~TPresenter() = default;
    // The simple modal message box: the text and an OK button.
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
    // The error box: caption, error icon, text.
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

// Modal Qt message boxes; on a platform without a screen (offscreen, minimal) nobody could close
// a box, so the text goes to the standard error stream instead.
VARNEL_TOOLKIT_EXPORT std::unique_ptr<TPresenter> MakeDefaultPresenter();

}  // namespace varnel
