/*
 * Keeps a control's parent, alignment and visibility in step with the Qt widget it owns. Bounds
 * have no copy here: the getters read the widget's geometry and SetBounds clamps into it. A change
 * of alignment or visibility, or of an aligned control's bounds, ends in the parent's Realign.
 * Destruction leaves the parent first and disposes of the widget last.
 */
#include "Control.h"

#include "Exceptions.h"
#include "QtBridge.h"
#include "WinControl.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace varnel {

namespace {

// Swallows every event of a widget whose control is gone, but its own deferred deletion.
class DeadWidgetFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() != QEvent::DeferredDelete; }
};

constexpr int LargestSize = QWIDGETSIZE_MAX;
// With the largest size added, the far edge is at most 1,073,741,824 + 16,777,215 = 1,090,519,039,
// which an int holds.
constexpr int FarthestPosition = 1 << 30;

}  // namespace

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget)
{
    widget_->setGeometry(0, 0, 0, 0);  // a control starts empty; its creator sizes it
}

TControl::~TControl()
{
    if (parent_ && parent_->destroying_ && !InOwnCall()) {
        parent_->RemoveControl(this);  // the widget dies below, still inside the parent's
        parent_ = nullptr;
    } else {
        // Also taken inside the control's own event: the widget must leave the parent's widget,
        // which would otherwise delete it as a Qt child.
        SetParent(nullptr);
    }
    if (InOwnCall()) {
        // Qt is still inside this widget's code, below the handler that deletes us.
        widget_->hide();
        QObject::disconnect(widget_, nullptr, nullptr, nullptr);
        // The filter is the widget's child and dies with it. It lets DeferredDelete through, or
        // deleteLater would have no effect.
        widget_->installEventFilter(new DeadWidgetFilter(widget_));
        widget_->deleteLater();
    } else {
        delete widget_;
    }
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }
TRect TControl::BoundsRect() const { return ToTRect(widget_->geometry()); }

void TControl::SetBounds(int left, int top, int width, int height)
{
    widget_->setGeometry(std::clamp(left, -FarthestPosition, FarthestPosition),
                         std::clamp(top, -FarthestPosition, FarthestPosition), std::clamp(width, 0, LargestSize),
                         std::clamp(height, 0, LargestSize));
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
    // Walks up before anything changes: with A inside B, giving B the parent A visits A, then B,
    // and throws.
    for (const TControl* above = parent; above; above = above->parent_)
        if (above == this) {
            const std::string what = Name().empty() ? "A control" : "Control '" + Name() + "'";
            throw EInvalidOperation(what + (parent == this ? " cannot be its own parent"
                                                           : " cannot be placed inside a control it contains"));
        }
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    ParentChanged();
    widget_->setParent(parent_ ? parent_->Widget() : nullptr);
    if (parent_) {
        parent_->InsertControl(this);
        // QWidget::setParent hides the widget, so visibility is applied again. Without a parent it
        // stays hidden, since showing it would open a window.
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

}  // namespace varnel
