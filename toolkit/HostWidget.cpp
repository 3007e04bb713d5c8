/*
 * Turns Qt's virtual event handlers into calls of the optional hooks a control sets on its widget.
 * Mouse, wheel and key events share one path, Forward, which chooses between the hook and
 * QWidget's own handling. Focus and change events get QWidget's handling first and the hook after
 * it, while a pinch is picked out of the general event function.
 */
#include "HostWidget.h"

#include "Dispatch.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

namespace varnel {

void HostWidget::paintEvent(QPaintEvent*)
{
    if (!onPaint)
        return;
    QPainter painter(this);
    Dispatch([&] { onPaint(painter); });
}

void HostWidget::resizeEvent(QResizeEvent*)
{
    if (onResize)
        Dispatch(onResize);
}

void HostWidget::showEvent(QShowEvent*)
{
    if (onShow)
        Dispatch(onShow);
}

void HostWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends ActivationChange when the window loses activation as well as when it gains it;
    // isActiveWindow() lets only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && onActivate)
        Dispatch(onActivate);
}

void HostWidget::closeEvent(QCloseEvent* event)
{
    // The close is accepted before the hook runs, and the hook gets no event, so it cannot veto
    // the close.
    event->accept();
    if (onClose)
        Dispatch(onClose);
}

namespace {

// Runs the hook, if any, inside Dispatch; without one the event goes to QWidget's own handler.
template <class Event, class Base>
void Forward(const std::function<void(Event&)>& hook, Event* event, Base base)
{
    if (!hook)
        return base(event);
    // Accepting comes first so that an ignore() inside the hook stands; the other way round it
    // would be overwritten.
    event->accept();
    Dispatch([&] { hook(*event); });
}

}  // namespace

void HostWidget::mousePressEvent(QMouseEvent* event)
{
    Forward(onMousePress, event, [this](QMouseEvent* e) { QWidget::mousePressEvent(e); });
}

void HostWidget::mouseMoveEvent(QMouseEvent* event)
{
    Forward(onMouseMove, event, [this](QMouseEvent* e) { QWidget::mouseMoveEvent(e); });
}

void HostWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Forward(onMouseRelease, event, [this](QMouseEvent* e) { QWidget::mouseReleaseEvent(e); });
}

void HostWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    Forward(onMouseDoubleClick, event, [this](QMouseEvent* e) { QWidget::mouseDoubleClickEvent(e); });
}

void HostWidget::wheelEvent(QWheelEvent* event)
{
    Forward(onWheel, event, [this](QWheelEvent* e) { QWidget::wheelEvent(e); });
}

void HostWidget::keyPressEvent(QKeyEvent* event)
{
    Forward(onKeyPress, event, [this](QKeyEvent* e) { QWidget::keyPressEvent(e); });
}

void HostWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (onFocusChange)
        Dispatch(onFocusChange);
}

void HostWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (onFocusChange)
        Dispatch(onFocusChange);
}

bool HostWidget::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture && onPinch) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // Other native gestures, such as a rotation, fall through to QWidget. For a zoom, a value
        // of 0.25 gives the scale 1.25, and -0.2 gives 0.8.
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // value() is the growth since the last event, as a fraction.
            const double scale = 1.0 + gesture->value();
            Dispatch([&] { onPinch(scale); });
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace varnel
