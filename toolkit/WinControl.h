#pragma once
// TWinControl: a control that holds other controls and aligns them inside its client area.
// The client area is the whole control unless a subclass reserves a frame (ClientRect).

#include "ToolkitExport.h"

#include "Control.h"

#include <vector>

namespace varnel {

class HostWidget;

class VARNEL_TOOLKIT_EXPORT TWinControl : public TControl {
public:
    // A plain container.
    explicit TWinControl(TComponent* owner = nullptr);
    ~TWinControl() override;

    // The controls whose parent this is, in the order they joined.
    const std::vector<TControl*>& Controls() const { return controls_; }

    // The area, in this control's pixels, that aligned children share.
    virtual TRect ClientRect() const;

    // Places every aligned child: top, bottom, left, right, then client.
    void Realign();

protected:
    // Takes ownership of widget; its resizes realign the children.
    TWinControl(TComponent* owner, HostWidget* widget);

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    std::vector<TControl*> controls_;
    bool aligning_ = false;
    bool destroying_ = false;  // children leave without realigning, their widgets without reparenting
};

}  // namespace varnel
