#include "Control.h"

#include "QtBridge.h"
#include "WinControl.h"

#include <QWidget>

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget)
{
    widget_->setGeometry(0, 0, 0, 0);  // a control starts empty; its creator sizes it
}

TControl::~TControl()
{
    SetParent(nullptr);
    delete widget_;
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }
TRect TControl::BoundsRect() const { return ToTRect(widget_->geometry()); }

void TControl::SetBounds(int left, int top, int width, int height)
{
    widget_->setGeometry(left, top, width < 0 ? 0 : width, height < 0 ? 0 : height);
    if (parent_ && align_ != alNone)
        parent_->Realign();
}

void TControl::SetAlign(TAlign value)
{
    if (value == align_)
        return;
    align_ = value;
    if (parent_)
        parent_->Realign();
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    widget_->setParent(parent_ ? parent_->Widget() : nullptr);
    if (parent_) {
        parent_->InsertControl(this);
        widget_->setVisible(visible_);
    }
}

void TControl::SetVisible(bool value)
{
    visible_ = value;
    if (parent_) {
        widget_->setVisible(value);
        parent_->Realign();
    }
}

void TControl::SetHint(std::string value)
{
    hint_ = std::move(value);
    ApplyHint();
}

void TControl::SetShowHint(bool value)
{
    showHint_ = value;
    ApplyHint();
}

void TControl::ApplyHint() { widget_->setToolTip(showHint_ ? QString::fromStdString(hint_) : QString()); }

void TControl::Invalidate() { widget_->update(); }
