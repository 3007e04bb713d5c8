#include "GraphicControl.h"

#include "Canvas.h"
#include "Dispatch.h"
#include "Exceptions.h"
#include "HostWidget.h"

#include <QImage>
#include <QPainter>

#include <string>

struct TGraphicControl::State {
    QImage layer;
    std::unique_ptr<TCanvas> canvas;
    bool repaintPending = false;
};

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner, new HostWidget), s(std::make_unique<State>())
{
    s->canvas = std::make_unique<TCanvas>(*this);
    canvas_ = s->canvas.get();
    auto* widget = static_cast<HostWidget*>(Widget());
    widget->onPaint = [this](QPainter& painter) {
        updatePending_ = false;
        if (!s->layer.isNull())
            painter.drawImage(0, 0, s->layer);
        PaintFocus(painter);
    };
    ConnectInput();
}

TGraphicControl::~TGraphicControl() { s->canvas->ReleaseContext(); }

const QImage& TGraphicControl::Layer() const { return s->layer; }

void TGraphicControl::RestoreLayer(const QImage& picture)
{
    s->canvas->ReleaseContext();
    s->layer = picture;
    LayerChanged();
}

TPoint TGraphicControl::Extent() const
{
    const QWidget* widget = Widget();
    return {widget->width(), widget->height()};
}

void TGraphicControl::Invalidate()
{
    if (s->repaintPending)
        return;
    s->repaintPending = true;
    QMetaObject::invokeMethod(
        Widget(),
        [this] {
            s->repaintPending = false;
            Dispatch([this] { Repaint(); });
        },
        Qt::QueuedConnection);
}

void TGraphicControl::Repaint()
{
    s->canvas->ReleaseContext();
    if (!s->layer.isNull())
        s->layer.fill(Qt::transparent);
    if (Parent()) {
        Paint();
        s->canvas->ReleaseContext();
    }
    LayerChanged();
}

void TGraphicControl::SetDesigning(bool value)
{
    TControl::SetDesigning(value);
    Invalidate();
}

QImage& TGraphicControl::PrepareLayer()
{
    QWidget* widget = Widget();
    const qreal ratio = widget->devicePixelRatioF();
    const QSize needed = widget->size() * ratio;
    if (s->layer.size() != needed) {
        s->layer = QImage();
        if (!needed.isEmpty()) {
            // Past 2^28 pixels (1 GiB) the memory would only seem to be there, overcommitted, until
            // the fill below touched it; such a layer is refused outright.
            constexpr qint64 largestLayer = qint64(1) << 28;
            const bool tooLarge = qint64(needed.width()) * needed.height() > largestLayer;
            QImage layer = tooLarge ? QImage() : QImage(needed, QImage::Format_ARGB32_Premultiplied);
            if (layer.isNull())
                throw EOutOfResources("Not enough memory for a drawing layer of " + std::to_string(needed.width())
                                      + " x " + std::to_string(needed.height()) + " pixels");
            layer.setDevicePixelRatio(ratio);
            layer.fill(Qt::transparent);
            s->layer = std::move(layer);
        }
    }
    return s->layer;
}

void TGraphicControl::ScheduleUpdate()
{
    updatePending_ = true;
    Widget()->update();
}
