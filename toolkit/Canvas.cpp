#include "Canvas.h"

#include "DirectLine.h"
#include "Exceptions.h"
#include "GraphicControl.h"
#include "QtBridge.h"

#include <QFontMetrics>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPolygon>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

Qt::PenStyle ToQtPenStyle(TPenStyle style)
{
    switch (style) {
    case psSolid: return Qt::SolidLine;
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    }
    return Qt::SolidLine;
}

QPen ToQPen(const TPen& pen)
{
    // Width 0 is Qt's cosmetic one-pixel pen; a flat cap leaves out a line's last pixel.
    QPen result(ToQColor(pen.Color()), pen.Width() <= 1 ? 0 : pen.Width(), ToQtPenStyle(pen.Style()), Qt::FlatCap,
                Qt::MiterJoin);
    return result;
}

QBrush ToQBrush(const TBrush& brush)
{
    return brush.Style() == bsSolid ? QBrush(ToQColor(brush.Color())) : QBrush(Qt::NoBrush);
}

// A font as Qt knows it, kept while the canvas font does not change.
class FontCache {
public:
    const QFont& Font(const TFont& font)
    {
        Refresh(font);
        return qfont_;
    }
    const QFontMetrics& Metrics(const TFont& font)
    {
        Refresh(font);
        return *metrics_;
    }

private:
    void Refresh(const TFont& font)
    {
        TFont upright = font;
        upright.SetEscapement(0);
        if (metrics_ && upright == key_)
            return;
        key_ = upright;
        qfont_ = ToQFont(upright);
        metrics_.emplace(qfont_);
    }

    TFont key_;
    QFont qfont_;
    std::optional<QFontMetrics> metrics_;
};

// x + width without overflow: text far outside the 32-bit plane leaves the position at its edge.
int SaturatedSum(int x, int width)
{
    const long long sum = static_cast<long long>(x) + width;
    return int(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Whether text at (x, y), turned by the escapement, can reach the layer at all. Qt adds the
// translation to the text's rectangle in 32-bit integers and 26.6 fixed point, which wrap
// around for a reference point near the edge of the plane and paint inside the layer; text that
// cannot touch the layer is therefore never handed to Qt. Worked out in doubles, which are exact
// for these sums.
bool TextReachesLayer(const QImage& layer, int x, int y, int escapement, int width, int height)
{
    const QTransform place = QTransform::fromTranslate(x, y).rotate(-escapement / 10.0);
    const QRectF box = place.mapRect(QRectF(0, 0, width, height)).adjusted(-2, -2, 2, 2);
    return box.intersects(QRectF(QPointF(0, 0), layer.deviceIndependentSize()));
}

// A coordinate pulled in to +-2^30, far outside any layer, so that differences of two of them fit
// an int; what lies inside the layer is unchanged.
int Tame(int v) { return std::clamp(v, -(1 << 30), 1 << 30); }

}  // namespace

struct TCanvas::Impl {
    explicit Impl(TGraphicControl& owner) : control(owner) {}

    // Opens the drawing context if needed; false when the layer is empty (size 0). The open
    // context at an unchanged size, every drawing call but the first, is the short way; a resize
    // in the middle of a drawing takes the long one, which moves the painter to the new layer.
    bool Begin()
    {
        if (!open || !attached || control.Widget()->size() != attachedSize) [[unlikely]]
            return Open();
        control.LayerChanged();
        return true;
    }
    bool Open();
    // Points the painter, and the direct lines, at the layer, sized to the control. Whatever
    // replaces the layer must come back here: the direct lines hold its pixels' address.
    void Attach();
    void Release();
    void UsePen(const TPen& pen);
    void UseBrush();

    TGraphicControl& control;
    TBrush brush;
    TFont font;
    TCanvasObserver* observer = nullptr;

    bool open = false;
    TPoint position;
    QPainter painter;
    bool attached = false;  // the painter is active on the layer
    QSize attachedSize;     // the control's size when the painter was attached
    DirectPixels direct;    // pixels is null where lines must go through the painter
    QObject releaser;  // context of the queued release; dies with the canvas

    // What the painter holds, so that an unchanged attribute is not set again.
    std::optional<TPen> painterPen;
    std::optional<TBrush> painterBrush;
    FontCache fonts;
    QPolygon polygon;
};

bool TCanvas::Impl::Open()
{
    if (!open) {
        if (!control.Parent()) {
            const std::string& name = control.Name();
            throw EInvalidOperation(name.empty() ? "Control has no parent window"
                                                 : "Control '" + name + "' has no parent window");
        }
        Attach();
        open = true;
        position = {};
        QMetaObject::invokeMethod(&releaser, [this] { Release(); }, Qt::QueuedConnection);
    } else if (const QWidget* widget = control.Widget();
               control.Layer().size() != widget->size() * widget->devicePixelRatioF()) {
        // Resized while drawing: go on, at the same position, on a layer of the new size.
        if (painter.isActive())
            painter.end();
        Attach();
    }
    if (!attached)
        return false;
    control.LayerChanged();
    return true;
}

void TCanvas::Impl::Attach()
{
    QImage& layer = control.PrepareLayer();
    direct = {};
    attached = false;
    attachedSize = control.Widget()->size();
    if (!layer.isNull()) {
        // The pixels first: bits() makes the layer's data our own before the painter takes it.
        std::uint32_t* pixels = reinterpret_cast<std::uint32_t*>(layer.bits());
        painter.begin(&layer);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painterPen.reset();
        painterBrush.reset();
        if (layer.devicePixelRatio() == 1 && layer.format() == QImage::Format_ARGB32_Premultiplied
            && painter.isActive() && layer.constBits() == reinterpret_cast<const uchar*>(pixels))
            direct = {pixels, layer.bytesPerLine() / 4, layer.width(), layer.height()};
        attached = painter.isActive();
    }
}

void TCanvas::Impl::Release()
{
    if (painter.isActive())
        painter.end();
    direct = {};
    attached = false;
    open = false;
}

void TCanvas::Impl::UsePen(const TPen& pen)
{
    if (painterPen != pen) {
        painter.setPen(ToQPen(pen));
        painterPen = pen;
    }
}

void TCanvas::Impl::UseBrush()
{
    if (painterBrush != brush) {
        painter.setBrush(ToQBrush(brush));
        painterBrush = brush;
    }
}

TCanvas::TCanvas(TGraphicControl& control) : d(std::make_unique<Impl>(control)) {}

TCanvas::~TCanvas() { d->Release(); }

TBrush& TCanvas::Brush() { return d->brush; }
TFont& TCanvas::Font() { return d->font; }
TPoint TCanvas::PenPos() const { return d->open ? d->position : TPoint{}; }
void TCanvas::SetObserver(TCanvasObserver* observer) { d->observer = observer; }
bool TCanvas::Observed() const { return d->observer != nullptr; }
void TCanvas::ReleaseContext() { d->Release(); }

std::optional<TPixelTarget> TCanvas::DirectTarget()
{
    if (!d->Begin() || !d->direct.pixels)
        return std::nullopt;
    return TPixelTarget{d->direct.pixels, d->direct.perLine, d->direct.width, d->direct.height};
}

void TCanvas::MoveTo(int x, int y)
{
    d->Begin();
    d->position = {x, y};
    if (d->observer)
        d->observer->MovedTo(d->position);
}

void TCanvas::LineTo(int x, int y)
{
    const bool drawing = d->Begin();
    const TPoint from = d->position;
    const TPoint to{x, y};
    if (drawing) {
        // The common pen, solid and one pixel wide, is written straight into the layer: the
        // same pixels as the painter's, without its setup for every line.
        if (d->direct.pixels && pen_.Style() == psSolid && pen_.Width() <= 1) {
            DirectLine(d->direct, from, to, 0xFF000000u | (pen_.Color() & 0xFFFFFFu));
        } else {
            d->UsePen(pen_);
            d->painter.drawLine(from.X, from.Y, to.X, to.Y);
        }
    }
    d->position = to;
    if (d->observer)
        d->observer->LineDrawn(from, to, pen_);
}

void TCanvas::Polygon(std::span<const TPoint> points)
{
    if (d->Begin() && !points.empty()) {
        d->polygon.resize(qsizetype(points.size()));
        for (qsizetype i = 0; i < d->polygon.size(); ++i)
            d->polygon[i] = QPoint(points[size_t(i)].X, points[size_t(i)].Y);
        d->UsePen(pen_);
        d->UseBrush();
        d->painter.drawPolygon(d->polygon, Qt::OddEvenFill);
    }
    if (d->observer)
        d->observer->PolygonDrawn(points, pen_, d->brush);
}

void TCanvas::TextOut(int x, int y, std::string_view utf8)
{
    const bool drawing = d->Begin();
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const QFontMetrics& metrics = d->fonts.Metrics(d->font);
    const int width = metrics.horizontalAdvance(text);
    if (drawing
        && TextReachesLayer(d->control.Layer(), x, y, d->font.Escapement(), width, metrics.height())) {
        QPainter& p = d->painter;
        p.save();
        p.translate(x, y);
        p.rotate(-d->font.Escapement() / 10.0);  // escapement turns counter-clockwise on screen
        if (d->brush.Style() == bsSolid)
            p.fillRect(QRect(0, 0, width, metrics.height()), ToQColor(d->brush.Color()));
        p.setFont(d->fonts.Font(d->font));
        p.setPen(ToQColor(d->font.Color()));
        p.drawText(0, metrics.ascent(), text);
        p.restore();
        d->painterPen.reset();
    }
    d->position = {SaturatedSum(x, width), y};
    if (d->observer)
        d->observer->TextDrawn({x, y}, utf8, d->font, d->brush);
}

int TCanvas::TextWidth(std::string_view utf8)
{
    return d->fonts.Metrics(d->font).horizontalAdvance(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (d->Begin() && right > left && bottom > top) {
        d->UsePen(pen_);
        d->UseBrush();
        const int l = Tame(left), t = Tame(top);
        d->painter.drawRect(QRect(l, t, Tame(right) - l - 1, Tame(bottom) - t - 1));
    }
    if (d->observer)
        d->observer->RectangleDrawn({left, top, right, bottom}, pen_, d->brush);
}
