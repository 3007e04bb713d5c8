/*
 * Gives a control a retained picture: drawing goes through the canvas into image layers, and the
 * widget's paint event copies the result to the screen. PrepareLayer supplies the pixels when the
 * canvas opens a drawing context, PrepareTextLayer a separate layer for text where the device
 * ratio calls for one, and Layer combines the two when they are out of date. The setters, Repaint,
 * RestoreLayer and SetTarget end the canvas's context first, because it was opened for the old
 * layers, scale or destination. A drawing target replaces the screen's layers until SetTarget is
 * given null.
 */
#include "GraphicControl.h"

#include "Canvas.h"
#include "Dispatch.h"
#include "DrawingTarget.h"
#include "Exceptions.h"
#include "HostWidget.h"
#include "NearestScale.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>

namespace varnel {

namespace {

// A transparent premultiplied layer; one past LargestLayerPixels is refused outright.
QImage NewLayer(QSize size)
{
    // Multiplied in 64 bits: 65,536 x 65,536 is 4,294,967,296, which would overflow an int and
    // could slip under the limit.
    const bool tooLarge = qint64(size.width()) * size.height() > LargestLayerPixels;
    QImage layer = tooLarge ? QImage() : QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        throw EOutOfResources("Not enough memory for a drawing layer of " + std::to_string(size.width()) + " x "
                              + std::to_string(size.height()) + " pixels");
    // A new QImage's pixels are uninitialised, so they must be filled before anything is drawn.
    layer.fill(Qt::transparent);
    return layer;
}

// Whether base is already what the layers show: at ratio 1, or drawn in device pixels.
bool BaseIsShown(double ratio, bool deviceBase) { return ratio == 1 || deviceBase; }

// Where base is not what is shown: base scaled up, with the text over it.
void Compose(TLayers& layers, double ratio)
{
    if (layers.base.isNull()) {
        layers.shown = QImage();
        return;
    }
    ScaleNearest(layers.base, layers.base.size() * ratio, ratio, layers.shown);
    // Text of another size belongs to an earlier size or ratio and would not line up. The test
    // also fails when shown is null because scaling got no memory, so no painter is opened on a
    // null image.
    if (layers.textUsed && layers.text.size() == layers.shown.size()) {
        QPainter painter(&layers.shown);
        painter.drawImage(0, 0, layers.text);
    }
}

}  // namespace

struct TGraphicControl::State {
    TLayers screen;
    double screenRatio = 1;  // the ratio the screen's layers were made for
    bool screenDeviceBase = false;
    // Declared after the screen's layers, so it is destroyed before the images it draws on.
    std::unique_ptr<TCanvas> canvas;
    bool repaintPending = false;
    bool painting = false;  // Paint is running
    bool antialiasing = false;
    double pixelRatio = 0;
    TDrawingTarget* target = nullptr;

    TLayers& Active() { return target ? target->layers : screen; }
};

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner, new HostWidget), TSurface(Widget()->geometry()), s(std::make_unique<State>())
{
    s->canvas = std::make_unique<TCanvas>(*this);
    canvas_ = s->canvas.get();
    auto* widget = static_cast<HostWidget*>(Widget());
    widget->onPaint = [this](QPainter& painter) {
        updatePending_ = false;
        if (const QImage& shown = Layer(); !shown.isNull()) {
            // For example, at ratio 2 a 100 x 50 control has a 200 x 100 layer; drawn into the 100
            // x 50 logical rectangle, each layer pixel covers one device pixel of such a screen.
            if (s->screenDeviceBase)  // device pixels in a layer without their ratio
                painter.drawImage(QRectF(QPointF(0, 0), QSizeF(SurfaceSize())), shown);
            else
                painter.drawImage(0, 0, shown);
        }
        PaintFocus(painter);
    };
    ConnectInput();
}

TGraphicControl::~TGraphicControl() { s->canvas->ReleaseContext(); }

const QImage& TGraphicControl::Layer() const
{
    canvas_->Settle();
    // base itself, not a copy sharing its pixels, which the next drawing would copy anew
    if (BaseIsShown(s->screenRatio, s->screenDeviceBase))
        return s->screen.base;
    // The scaled picture is kept between paints and rebuilt only once it is stale. The result is a
    // reference to the live image: a caller that wants to keep the picture copies it.
    if (shownStale_) {
        Compose(s->screen, s->screenRatio);
        shownStale_ = false;
    }
    return s->screen.shown;
}

void TGraphicControl::RestoreLayer(const QImage& picture)
{
    s->canvas->ReleaseContext();
    TLayers& layers = s->screen;
    if (BaseIsShown(s->screenRatio, s->screenDeviceBase)) {
        layers.base = picture;
        LayerChanged();
        return;
    }
    // A composed picture is shown as it is; the next drawing starts from an erased base.
    if (!layers.base.isNull())
        layers.base.fill(Qt::transparent);
    if (layers.textUsed)
        layers.text.fill(Qt::transparent);
    layers.textUsed = false;
    layers.shown = picture;
    LayerChanged();
    // Cleared last: were it set, Layer would compose from the erased base and lose the restored
    // picture.
    shownStale_ = false;
}

TPoint TGraphicControl::DeviceExtent() const
{
    const QSize size = LogicalSize();
    if (TargetPainter())
        return {size.width(), size.height()};
    // QSize rounds each side to the nearest pixel: 101 x 50 at ratio 1.5 gives 152 x 75.
    const QSize device = size * DrawingRatio();
    return {device.width(), device.height()};
}

double TGraphicControl::DrawingRatio() const
{
    if (s->target)
        return s->target->ratio;
    return s->pixelRatio > 0 ? s->pixelRatio : Widget()->devicePixelRatioF();
}

std::optional<QColor> TGraphicControl::Backdrop() const
{
    if (const QWidget* parent = Widget()->parentWidget())
        return parent->palette().color(parent->backgroundRole());
    return std::nullopt;
}

double TGraphicControl::CanvasScale() const
{
    // Also serves as the test for a layer in device pixels: the Prepare methods and TargetPicture
    // compare it with 1. High resolution at ratio 1 therefore takes the plain path.
    return deviceCanvas_ && !TargetPainter() ? DrawingRatio() : 1;
}

bool TGraphicControl::HighResolution() const { return deviceCanvas_; }
bool TGraphicControl::Antialiasing() const { return s->antialiasing; }
double TGraphicControl::PixelRatio() const { return s->pixelRatio; }

void TGraphicControl::SetHighResolution(bool value)
{
    if (value == deviceCanvas_)
        return;
    s->canvas->ReleaseContext();
    deviceCanvas_ = value;
    // Must agree with the same expression in SetTarget: true only with neither high resolution nor
    // a target.
    plainExtent_ = !deviceCanvas_ && !targetSize_;
    Invalidate();
}

void TGraphicControl::SetAntialiasing(bool value)
{
    if (value == s->antialiasing)
        return;
    s->canvas->ReleaseContext();
    s->antialiasing = value;
    Invalidate();
}

void TGraphicControl::SetPixelRatio(double value)
{
    // Stated as the negation of what is accepted, so that NaN, which fails each comparison, is
    // refused too.
    if (!(value == 0 || (value >= 0.25 && value <= 16)))
        throw EInvalidOperation("A device pixel ratio must be 0 (the screen's) or between 0.25 and 16, not "
                                + std::to_string(value));
    if (value == s->pixelRatio)
        return;
    s->canvas->ReleaseContext();
    s->pixelRatio = value;
    Invalidate();
}

void TGraphicControl::Invalidate()
{
    if (s->repaintPending)
        return;
    s->repaintPending = true;
    // Posted to the widget, so the call is dropped if the widget dies first.
    QMetaObject::invokeMethod(
        Widget(),
        [this] {
            // Cleared before Repaint, so that an Invalidate from within Paint queues another
            // repaint, and because Paint may destroy the control and s with it.
            s->repaintPending = false;
            Dispatch([this] { Repaint(); });
        },
        Qt::QueuedConnection);
}

void TGraphicControl::Repaint()
{
    s->canvas->ReleaseContext();
    if (QPainter* painter = TargetPainter()) {
        // A painter's device keeps what it shows; erasing paints the chosen background, if any.
        if (s->target->background)
            painter->fillRect(QRectF(QPointF(0, 0), QSizeF(s->target->size)), *s->target->background);
    } else {
        TLayers& layers = s->Active();
        if (!layers.base.isNull())
            layers.base.fill(Qt::transparent);
        if (layers.textUsed)
            layers.text.fill(Qt::transparent);
        layers.textUsed = false;
    }
    // Without a parent Paint is skipped, as drawing would raise; the layers are still erased.
    if (Parent() && !s->painting) {
        TAliveGuard alive(*this);
        s->painting = true;
        try {
            Paint();
        } catch (...) {
            // If Paint destroyed the control before throwing, s is gone and must not be touched.
            if (alive)
                s->painting = false;
            throw;
        }
        if (!alive)
            return;
        s->painting = false;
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
    TLayers& layers = s->Active();
    const QSize size = LogicalSize();
    const double ratio = DrawingRatio();
    const bool deviceBase = CanvasScale() != 1;
    const QSize needed = deviceBase ? size * ratio : size;
    // Remembered so that Layer and PrepareTextLayer read the layer by the ratio it was made for,
    // even if the screen's ratio changes before the next drawing. A target carries its own ratio
    // and leaves these alone.
    if (!s->target) {
        s->screenRatio = ratio;
        s->screenDeviceBase = deviceBase;
    }
    if (layers.base.size() != needed) {
        // Dropped before the new layer is allocated: the two never occupy memory together, and if
        // NewLayer throws, base is null rather than the wrong size. A resize thus discards the
        // drawing.
        layers.base = QImage();
        if (!needed.isEmpty())
            layers.base = NewLayer(needed);
    }
    return layers.base;
}

QImage* TGraphicControl::PrepareTextLayer()
{
    // The canvas asks within the context PrepareLayer opened, whose ratio holds: the screen's
    // ratio is a costly look-up through the widget's screen.
    const double ratio = s->target ? s->target->ratio : s->screenRatio;
    if (ratio == 1 || CanvasScale() != 1 || TargetPainter())
        return nullptr;
    TLayers& layers = s->Active();
    const QSize needed = LogicalSize() * ratio;
    // Size alone is not enough: 10 x 10 becomes 13 x 13 at both 1.25 and 1.3.
    if (layers.text.size() != needed || layers.text.devicePixelRatio() != ratio) {
        layers.text = QImage();
        layers.textUsed = false;
        if (needed.isEmpty())
            return nullptr;
        layers.text = NewLayer(needed);
        layers.text.setDevicePixelRatio(ratio);
    }
    layers.textUsed = true;
    return &layers.text;
}

QImage TGraphicControl::TargetPicture() const
{
    // Needs a target to be set, since s->target is dereferenced below without a test.
    canvas_->Settle();
    TDrawingTarget& target = *s->target;
    if (BaseIsShown(target.ratio, CanvasScale() != 1)) {
        QImage picture = target.layers.base;
        // Set on the copy, so base keeps counting in plain pixels.
        picture.setDevicePixelRatio(target.ratio);
        return picture;
    }
    Compose(target.layers, target.ratio);
    if (target.layers.shown.isNull() && !target.layers.base.isNull()) {  // the scaled picture's memory was refused
        const QSize device = target.layers.base.size() * target.ratio;
        throw EOutOfResources("Not enough memory for a picture of " + std::to_string(device.width()) + " x "
                              + std::to_string(device.height()) + " pixels");
    }
    return target.layers.shown;
}

QPainter* TGraphicControl::TargetPainter() const { return s->target ? s->target->painter : nullptr; }

void TGraphicControl::SetTarget(TDrawingTarget* target)
{
    s->canvas->ReleaseContext();
    s->target = target;
    // Points into the target, which must therefore stay alive until SetTarget is called again.
    targetSize_ = target ? &target->size : nullptr;
    plainExtent_ = !deviceCanvas_ && !targetSize_;
}

void TGraphicControl::ScheduleUpdate()
{
    // Stays set until the widget's onPaint runs and clears it.
    updatePending_ = true;
    Widget()->update();
}

}  // namespace varnel
