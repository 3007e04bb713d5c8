#pragma once
// TTabSheet: one page of a TPageControl. It fills the page control's client area and is shown
// while it is the active page. An "&" in the caption marks the tab's access key.

#include "ToolkitExport.h"

#include "WinControl.h"

#include <string>

namespace varnel {

class TPageControl;

class VARNEL_TOOLKIT_EXPORT TTabSheet : public TWinControl {
public:
    // A page of no page control until SetPageControl.
    explicit TTabSheet(TComponent* owner = nullptr);
    ~TTabSheet() override;

    // The tab's text.
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value);

    // The page control the sheet is a page of, or null.
    TPageControl* PageControl() const { return pageControl_; }
    // Makes the sheet the last page of value (and parents it there); null takes it out.
    void SetPageControl(TPageControl* value);

private:
    friend class TPageControl;
    std::string caption_;
    TPageControl* pageControl_ = nullptr;
};

}  // namespace varnel
