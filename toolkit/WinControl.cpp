#include "WinControl.h"

#include "HostWidget.h"
#include "QtBridge.h"

#include <algorithm>

TWinControl::TWinControl(TComponent* owner) : TWinControl(owner, new HostWidget) {}

TWinControl::TWinControl(TComponent* owner, HostWidget* widget) : TControl(owner, widget)
{
    widget->onResize = [this] { Realign(); };
}

TWinControl::~TWinControl()
{
    // Children may outlive their container; their widgets must not die with its widget.
    for (TControl* child : std::vector<TControl*>(controls_))
        child->SetParent(nullptr);
}

TRect TWinControl::ClientRect() const { return {0, 0, Width(), Height()}; }

void TWinControl::InsertControl(TControl* control)
{
    controls_.push_back(control);
    Realign();
}

void TWinControl::RemoveControl(TControl* control)
{
    std::erase(controls_, control);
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
            child->Widget()->setGeometry(ToQRect(place));
        }
    }
    aligning_ = false;
}
