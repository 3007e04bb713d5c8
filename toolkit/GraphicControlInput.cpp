// A graphic control's mouse and keyboard: Qt's input events turned into the toolkit's handlers.
#include "GraphicControl.h"

#include "HostWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace varnel {

namespace {

// Key presses pass no buttons, so their set holds modifiers alone. ssDouble is not set here,
// because Qt's flags do not carry a double click; the press path in ConnectInput adds it.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {})
{
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier)
        shift.Include(ssShift);
    if (modifiers & Qt::AltModifier)
        shift.Include(ssAlt);
    if (modifiers & Qt::ControlModifier)
        shift.Include(ssCtrl);
    if (buttons & Qt::LeftButton)
        shift.Include(ssLeft);
    if (buttons & Qt::RightButton)
        shift.Include(ssRight);
    if (buttons & Qt::MiddleButton)
        shift.Include(ssMiddle);
    return shift;
}

// The button of a press or release; false for one the toolkit does not name.
bool ButtonOf(Qt::MouseButton button, TMouseButton& result)
{
    switch (button) {
    case Qt::LeftButton: result = mbLeft; return true;
    case Qt::RightButton: result = mbRight; return true;
    case Qt::MiddleButton: result = mbMiddle; return true;
    // Here result stays unset, so a caller must test the return value before it reads the button.
    default: return false;
    }
}

// A key outside this table becomes vkNone, which onKeyPress takes as a reason to ignore the event
// and let the parent have it.
TKey KeyOf(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return TKey(key);  // Qt's codes for these are their ASCII codes
    switch (key) {
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    // Qt names a key by the character it yields: on a US keyboard Shift with "=" arrives as
    // Key_Plus and gives vkAdd with ssShift, while the bare key gives vkOemPlus.
    case Qt::Key_Plus: return vkAdd;
    case Qt::Key_Minus: return vkSubtract;
    case Qt::Key_Equal: return vkOemPlus;
    default: return vkNone;
    }
}

TPoint PixelOf(const QMouseEvent& event)
{
    // Qt's position is fractional; toPoint rounds to the nearest pixel, so 10.6 becomes 11.
    const QPoint p = event.position().toPoint();
    return {p.x(), p.y()};
}

}  // namespace

// Each handler runs from a copy and under a guard: it may replace itself, or destroy this control,
// whose widget then waits for Qt to leave it (see ~TControl).
void TGraphicControl::ConnectInput()
{
    // The cast is unchecked, so Widget() must really be a HostWidget.
    auto* host = static_cast<HostWidget*>(Widget());
    // Whether this control outlived the handler.
    auto button = [this](QMouseEvent& event, TMouseEvent handler, TShiftState extra) {
        TMouseButton b;
        // HostWidget accepts the event before it calls the hook, so a refusal has to be explicit.
        // The result is true because no handler ran that could have destroyed the control.
        if (!handler || !ButtonOf(event.button(), b)) {
            event.ignore();
            return true;
        }
        // The OR guarantees that the pressed button is in its own set: a left press with Ctrl held
        // gives {ssCtrl, ssLeft}.
        TShiftState shift = ShiftOf(event.modifiers(), event.buttons() | event.button());
        if (extra.Contains(ssDouble))
            shift.Include(ssDouble);
        const TPoint p = PixelOf(event);
        // The guard must exist before the call to notice a destruction during it. Afterwards only
        // the guard is read, not the control.
        const TAliveGuard alive(*this);
        handler(this, b, shift, p.X, p.Y);
        return alive.Alive();
    };
    // Passing input_.mouseDown by value makes the copy the handler runs from. The result can be
    // dropped, as nothing follows that needs the control.
    host->onMousePress = [this, button](QMouseEvent& event) { button(event, input_.mouseDown, {}); };
    host->onMouseRelease = [this](QMouseEvent& event) {
        TMouseButton b;
        if (!input_.mouseUp || !ButtonOf(event.button(), b))
            return event.ignore();
        const TPoint p = PixelOf(event);
        const TMouseEvent handler = input_.mouseUp;
        const TAliveGuard alive(*this);
        // On a release Qt's buttons() no longer holds the released button, so letting go of the
        // left button alone gives a set without ssLeft, unlike the press.
        handler(this, b, ShiftOf(event.modifiers(), event.buttons()), p.X, p.Y);
    };
    host->onMouseDoubleClick = [this, button](QMouseEvent& event) {
        // Qt sends a double click in place of the second press, so mouseDown runs first, marked
        // with ssDouble. If it destroyed the control, reading input_ below would touch freed
        // memory.
        if (!button(event, input_.mouseDown, {ssDouble}))
            return;
        if (input_.dblClick && event.button() == Qt::LeftButton) {
            // With no mouseDown handler the call above has ignored the event; this takes it back,
            // since dblClick does use it.
            event.accept();
            const TNotifyEvent handler = input_.dblClick;
            const TAliveGuard alive(*this);
            handler(this);
        }
    };
    host->onMouseMove = [this](QMouseEvent& event) {
        if (!input_.mouseMove)
            return event.ignore();
        const TPoint p = PixelOf(event);
        const TMouseMoveEvent handler = input_.mouseMove;
        const TAliveGuard alive(*this);
        handler(this, ShiftOf(event.modifiers(), event.buttons()), p.X, p.Y);
    };
    host->onWheel = [this](QWheelEvent& event) {
        const QPoint angle = event.angleDelta();
        // Vertical movement wins; the horizontal part counts only when there is no vertical one,
        // so (120, 0) gives 120 and (120, -240) gives -240.
        const int delta = angle.y() != 0 ? angle.y() : angle.x();
        bool handled = false;
        if (input_.mouseWheel && delta != 0) {
            const QPoint p = event.position().toPoint();
            const TMouseWheelEvent handler = input_.mouseWheel;
            const TAliveGuard alive(*this);
            handler(this, ShiftOf(event.modifiers(), event.buttons()), delta, {p.x(), p.y()}, handled);
        }
        // Without a handler, or with a delta of 0, handled is still false and the wheel goes to
        // the parent. Only the local and the event are used, so this holds even if the handler
        // destroyed the control.
        event.setAccepted(handled);
    };
    host->onKeyPress = [this](QKeyEvent& event) {
        TKey key = KeyOf(event.key());
        if (!input_.keyDown || key == vkNone)
            return event.ignore();
        const TKeyEvent handler = input_.keyDown;
        const TAliveGuard alive(*this);
        handler(this, key, ShiftOf(event.modifiers()));
        // The handler got key by reference: if it leaves vkEscape in place the event is ignored
        // and reaches the parent, and if it stores vkNone the event ends here.
        event.setAccepted(key == vkNone);
    };
    host->onPinch = [this](double scale) {
        // There is no event to ignore: once this hook is set, HostWidget reports a zoom gesture as
        // used, with or without a handler.
        if (!input_.pinch)
            return;
        const TPinchEvent handler = input_.pinch;
        const TAliveGuard alive(*this);
        handler(this, scale);
    };
    // Schedules a repaint, so that a frame drawn by PaintFocus can appear or vanish with the
    // focus.
    host->onFocusChange = [host] { host->update(); };
}

bool TGraphicControl::FocusOnClick() const { return Widget()->focusPolicy() != Qt::NoFocus; }

// The widget's focus policy is the only record of this setting. ClickFocus leaves the control out
// of the Tab order.
void TGraphicControl::SetFocusOnClick(bool value) { Widget()->setFocusPolicy(value ? Qt::ClickFocus : Qt::NoFocus); }

bool TGraphicControl::Focused() const { return Widget()->hasFocus(); }

void TGraphicControl::SetFocus() { Widget()->setFocus(Qt::OtherFocusReason); }

void TGraphicControl::PaintFocus(QPainter& painter) const
{
    const QWidget* widget = Widget();
    // Below 3 pixels either way the frame would have no inside and would cover the picture.
    if (!widget->hasFocus() || widget->width() < 3 || widget->height() < 3)
        return;
    // Over whatever the picture has there: dots that alternate dark and light show on any colour.
    const QRect frame = widget->rect().adjusted(0, 0, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    // A one-pixel pen outlines one pixel more than the rectangle's size, hence the smaller frame:
    // a 100 x 50 widget gives 99 x 49, and the right edge lands on column 99, the last one.
    painter.drawRect(frame);
    // The solid white line must come first, because it is what shows between the black dots.
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(frame);
}

}  // namespace varnel
