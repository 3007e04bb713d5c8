#include "WinControl.h"

#include "HostWidget.h"
#include "QtBridge.h"

#include <algorithm>
#include <iterator>

namespace varnel {

TWinControl::TWinControl(TComponent* owner) : TWinControl(owner, new HostWidget) {}

TWinControl::TWinControl(TComponent* owner, HostWidget* widget) : TControl(owner, widget)
{
    widget->onResize = [this] { Realign(); };
}

TWinControl::~TWinControl()
{
    // Nothing is realigned on the way, and the children it owns go first, their widgets deleted
    // in place: moving a widget out walks its window's whole focus chain, which for every child
    // would make the teardown quadratic.
    aligning_ = true;
    destroying_ = true;
    DestroyOwned();
    // Children owned elsewhere outlive their container; their widgets must not die with its
    // widget. The newest go first, which is cheapest for Qt's list of children.
    const std::vector<TControl*> children = std::move(controls_);
    controls_.clear();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        (*child)->parent_ = nullptr;
        (*child)->ParentChanged();
        (*child)->widget_->setParent(nullptr);
    }
}

TRect TWinControl::ClientRect() const { return {0, 0, Width(), Height()}; }

void TWinControl::InsertControl(TControl* control)
{
    controls_.push_back(control);
    if (control->Align() != alNone)  // a control that is not aligned moves no other
        Realign();
}

void TWinControl::RemoveControl(TControl* control)
{
    // Controls tend to go newest first: search from the end.
    const auto found = std::find(controls_.rbegin(), controls_.rend(), control);
    if (found != controls_.rend())
        controls_.erase(std::next(found).base());
    if (control->Align() != alNone)
        Realign();
}

void TWinControl::Realign()
{
    if (aligning_)
        return;
    aligning_ = true;
    TRect free = ClientRect();
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* child : controls_) {
            if (child->Align() != pass || !child->Visible())
                continue;
            const int w = std::min(child->Width(), std::max(0, free.Width()));
            const int h = std::min(child->Height(), std::max(0, free.Height()));
            TRect place;
            switch (pass) {
            case alTop:
                place = {free.Left, free.Top, free.Right, free.Top + h};
                free.Top += h;
                break;
            case alBottom:
                place = {free.Left, free.Bottom - h, free.Right, free.Bottom};
                free.Bottom -= h;
                break;
            case alLeft:
                place = {free.Left, free.Top, free.Left + w, free.Bottom};
                free.Left += w;
                break;
            case alRight:
                place = {free.Right - w, free.Top, free.Right, free.Bottom};
                free.Right -= w;
                break;
            default:
                place = free;
                break;
            }
            place.Right = std::max(place.Left, place.Right);
            place.Bottom = std::max(place.Top, place.Bottom);
            if (const QRect rect = ToQRect(place); child->Widget()->geometry() != rect)
                child->Widget()->setGeometry(rect);
        }
    }
    aligning_ = false;
}

}  // namespace varnel
