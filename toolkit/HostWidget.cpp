#include "HostWidget.h"

#include "Dispatch.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPainter>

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
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && onActivate)
        Dispatch(onActivate);
}

void HostWidget::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (onClose)
        Dispatch(onClose);
}
