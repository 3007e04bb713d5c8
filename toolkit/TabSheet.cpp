/*
 * Keeps a sheet and its page control in step: a move leaves the old page control before the parent
 * changes and joins the new one afterwards, and a new caption is reported to the page control if
 * there is one.
 */
#include "TabSheet.h"

#include "HostWidget.h"
#include "PageControl.h"
#include "QtBridge.h"

#include <QPalette>

namespace varnel {

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner)
{
    // Opaque, so that repaints inside the page stop here.
    QWidget* widget = Widget();
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToQColor(clBtnFace));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetCaption(std::string value)
{
    caption_ = std::move(value);
    if (pageControl_)
        pageControl_->CaptionChanged(this);
}

void TTabSheet::SetPageControl(TPageControl* value)
{
    // Naming the present page control again changes nothing, so the sheet keeps its place among
    // the pages.
    if (value == pageControl_)
        return;
    if (pageControl_)
        pageControl_->RemovePage(this);
    pageControl_ = value;
    SetAlign(alClient);
    SetParent(value);
    if (pageControl_)
        pageControl_->InsertPage(this);
}

}  // namespace varnel
