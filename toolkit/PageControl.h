#pragma once
// TPageControl: a row of tabs over a stack of TTabSheet pages, one shown at a time. The tabs take
// the top 24 pixels; a frame of 4 pixels surrounds the pages at the left, right and bottom, so a
// 420 x 435 page control gives its pages 412 x 407 pixels from (4, 24).
//
// OnChange fires when the user changes the page (a click on a tab, a tab's access key, the arrow
// keys on the tabs), not when code sets ActivePage; inside it ActivePage is the new page.

#include "ToolkitExport.h"

#include "WinControl.h"

#include <vector>

class QTabBar;

namespace varnel {

class TTabSheet;

class VARNEL_TOOLKIT_EXPORT TPageControl : public TWinControl {
public:
    // Pixels: the row of tabs at the top, and the frame around the pages.
    static constexpr int TabHeight = 24;
    static constexpr int Margin = 4;

    // Without pages; a TTabSheet joins with SetPageControl.
    explicit TPageControl(TComponent* owner = nullptr);
    ~TPageControl() override;

    // In the order of the tabs, which is the order the pages joined in.
    const std::vector<TTabSheet*>& Pages() const { return pages_; }
    // Null only while there is no page.
    TTabSheet* ActivePage() const;
    // Shows page, without firing OnChange; a page that is not one of Pages() changes nothing.
    void SetActivePage(TTabSheet* page);

    // Below the tabs and inside the frame: where the pages lie.
    TRect ClientRect() const override;

    // Fired when the user changes the page (see TPageControl).
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void CaptionChanged(TTabSheet* page);
    // The page's tab index, or -1 if it is not one of ours.
    int IndexOf(const TTabSheet* page) const;
    void ShowActivePage();
    void PlaceTabs();

    QTabBar* tabs_;
    std::vector<TTabSheet*> pages_;
    bool changingInCode_ = false;
    TNotifyEvent onChange_;
};

}  // namespace varnel
