#pragma once
// TControl: anything placed inside a parent container. Bounds are pixels in the parent's client
// coordinates. An aligned control is sized and placed by its parent (see TAlign); setting its
// bounds has the parent realign.
//
// Each control owns the Qt widget that stands for it on screen. A control destroyed from inside
// one of its own events (a handler deleting its sender) stops the rest of that event's work at
// once; its widget, which Qt's frames below the handler still use, is hidden, cut off from the
// control and deleted from the event loop.

#include "ToolkitExport.h"

#include "Component.h"
#include "Types.h"

#include <string>

class QWidget;

namespace varnel {

class TWinControl;

class VARNEL_TOOLKIT_EXPORT TControl : public TComponent {
public:
    ~TControl() override;

    // Position in the parent's client area and size, in pixels.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    TRect BoundsRect() const;
    // Sizes are taken within 0..16,777,215 (the largest widget) and positions within +-2^30, so
    // that the far edge of any control fits an int.
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
    void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
    void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
    void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }

    // How the parent places the control; alNone, by its bounds, at first.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);

    // The container that shows the control, or null; not its owner.
    TWinControl* Parent() const { return parent_; }
    // Raises EInvalidOperation, changing nothing, when parent is this control or lies inside it.
    void SetParent(TWinControl* parent);

    // Whether the control shows when its parent does; on by default.
    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    // The tooltip's text, shown while ShowHint is on (it is off by default).
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string value);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);

    // Asks for a repaint later, from the event loop.
    virtual void Invalidate();

    // The widget standing for this control.
    QWidget* Widget() const { return widget_; }

protected:
    // Takes ownership of widget.
    TControl(TComponent* owner, QWidget* widget);
    // After every change of Parent.
    virtual void ParentChanged() {}

private:
    friend class TWinControl;
    void ApplyHint();

    QWidget* widget_;
    TWinControl* parent_ = nullptr;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool showHint_ = false;
    std::string hint_;
};

}  // namespace varnel
