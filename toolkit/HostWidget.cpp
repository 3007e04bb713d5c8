#include "HostWidget.h"

#include "Dispatch.h"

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
