#include "Canvas.h"

#include "DirectLine.h"
#include "Exceptions.h"
#include "Surface.h"
#include "QtBridge.h"
#include "SmoothLine.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnel {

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

// On a painter's device a pen covers its width in logical pixels at any scale, width 1 included,
// so that a vector picture scales as the screen's does; the square cap keeps a one-pixel line.
QPen ToScalingPen(const TPen& pen)
{
    return QPen(ToQColor(pen.Color()), std::max(pen.Width(), 1), ToQtPenStyle(pen.Style()), Qt::SquareCap,
                Qt::BevelJoin);
}

QBrush ToQBrush(const TBrush& brush)
{
    return brush.Style() == bsSolid ? QBrush(ToQColor(brush.Color())) : QBrush(Qt::NoBrush);
}

// Each byte of x times a / 255, rounded as Qt's raster engine rounds it.
std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t t = (x & 0xFF00FFu) * a;
    t = ((t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
    std::uint32_t u = ((x >> 8) & 0xFF00FFu) * a;
    u = (u + ((u >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
    return u | t;
}

// An opaque premultiplied colour at each coverage.
std::array<std::uint32_t, 256> Ink(std::uint32_t colour)
{
    std::array<std::uint32_t, 256> ink{};
    for (std::uint32_t c = 0; c < 256; ++c)
        ink[c] = ByteMul(colour, c);
    return ink;
}

// A text's coverage as runs of inked pixels, each relative to the text's top-left corner.
struct TTextMask {
    struct Span {
        int x, y, length;
        std::size_t first;  // its first coverage in cover
    };
    std::vector<Span> spans;
    std::vector<std::uint8_t> cover;
    // The top-left corner of the image it was drawn in. Qt draws glyphs at negative positions
    // otherwise than elsewhere, so the mask holds where that image lies on the layer.
    int left = 0, top = 0;
    int escapement = 0;
    bool smooth = false;
    bool usable = false;

    // An opaque premultiplied colour over the pixels at the mask's coverage with the text's
    // corner at (x, y), as Qt blends a glyph; ink[c] is the colour at coverage c (see Ink).
    void Blend(const DirectPixels& target, std::int64_t x, std::int64_t y, const std::uint32_t* ink) const
    {
        if (!spans.empty() && x + inkLeft >= 0 && x + inkRight <= target.width && y + inkTop >= 0
            && y + inkBottom <= target.height) {
            // Wholly on the pixels, as a label mostly is: no span needs cutting.
            std::uint32_t* const corner = target.pixels + y * target.perLine + x;
            for (const Span& span : spans) {
                std::uint32_t* line = corner + span.y * target.perLine + span.x;
                const std::uint8_t* coverage = cover.data() + span.first;
                for (int k = 0; k < span.length; ++k)
                    BlendPixel(line[k], coverage[k], ink);
            }
            return;
        }
        for (const Span& span : spans) {
            const std::int64_t row = y + span.y;
            if (row < 0 || row >= target.height)
                continue;
            const std::int64_t left = x + span.x;
            const std::int64_t skip = std::max<std::int64_t>(-left, 0);
            const std::int64_t count = std::min<std::int64_t>(span.length, target.width - left);
            if (skip >= count)
                continue;
            std::uint32_t* line = target.pixels + row * target.perLine + left;
            const std::uint8_t* coverage = cover.data() + span.first;
            for (std::int64_t k = skip; k < count; ++k)
                BlendPixel(line[k], coverage[k], ink);
        }
    }
    static void BlendPixel(std::uint32_t& pixel, std::uint32_t c, const std::uint32_t* ink)
    {
        pixel = c == 255 || pixel == 0 ? ink[c] : ink[c] + ByteMul(pixel, 255 - c);
    }
    // The box of the spans, relative to the text's corner, Right and Bottom exclusive.
    void FindInkBox()
    {
        if (spans.empty())
            return;
        inkLeft = inkTop = std::numeric_limits<int>::max();
        inkRight = inkBottom = std::numeric_limits<int>::min();
        for (const Span& span : spans) {
            inkLeft = std::min(inkLeft, span.x);
            inkRight = std::max(inkRight, span.x + span.length);
            inkTop = std::min(inkTop, span.y);
            inkBottom = std::max(inkBottom, span.y + 1);
        }
    }
    int inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;
};

// A short text as FontCache keeps it: its width, and its masks at the escapements and smoothing
// it was last drawn with.
struct TLabel {
    QString text;
    int width = 0;
    std::vector<TTextMask> masks;
};

// A font as Qt knows it, its height grown by the canvas's scale, kept while neither changes.
class FontCache {
public:
    const QFont& Font(const TFont& font, double scale)
    {
        Refresh(font, scale);
        return qfont_;
    }
    const QFontMetrics& Metrics(const TFont& font, double scale)
    {
        Refresh(font, scale);
        return *metrics_;
    }
    // The metrics' ascent, height and widest glyph, which Qt looks up afresh at every call. Valid
    // after Metrics for the font in use.
    int Ascent() const { return ascent_; }
    int Height() const { return height_; }
    int MaxWidth() const { return maxWidth_; }
    // The metrics' horizontalAdvance of short text, remembered: Qt shapes the text afresh at
    // every measurement, and a program draws the same labels frame after frame. Valid after
    // Metrics for the font in use.
    int Advance(const QString& text)
    {
        constexpr qsizetype longest = 64, most = 1024;
        if (text.size() > longest)
            return metrics_->horizontalAdvance(text);
        if (const auto known = advances_.constFind(text); known != advances_.cend())
            return *known;
        if (advances_.size() >= most)
            advances_.clear();
        return *advances_.insert(text, metrics_->horizontalAdvance(text));
    }

    // Short text shaped once into the glyphs drawText would draw, with the baseline drawText puts
    // them on (the metrics' ascent): shaping costs a label far more than its glyphs, and a plot
    // draws the same labels frame after frame. Null for text worth no entry, and for fonts whose
    // underline or strike-out drawText draws itself. Valid after Metrics for the font in use.
    const QList<QGlyphRun>* Shaped(const QString& text)
    {
        constexpr qsizetype longest = 64, most = 256;
        if (text.size() > longest || text.isEmpty() || key_.Style() & (fsUnderline | fsStrikeOut))
            return nullptr;
        if (const auto known = shaped_.constFind(text); known != shaped_.cend())
            return &*known;
        if (shaped_.size() >= most)
            shaped_.clear();
        QTextLayout layout(text, qfont_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(std::numeric_limits<int>::max() / 256);
        layout.endLayout();
        QList<QGlyphRun> runs = layout.glyphRuns();
        // drawText's baseline is the metrics' ascent, the layout's the line's own.
        const double shift = ascent_ - line.ascent();
        for (QGlyphRun& run : runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& position : positions)
                position.ry() += shift;
            run.setPositions(positions);
        }
        return &*shaped_.insert(text, std::move(runs));
    }

    // The coverage Qt gives the label's shaped text (as Shaped) turned by escapement, with its
    // top-left at a whole pixel: what its glyph runs leave on a transparent image in opaque
    // white, whose every channel is then the coverage. Qt blends text over a pixel as source-over
    // at that coverage, so a label drawn from it has Qt's own pixels, without Qt's cost per
    // label. Null for text Shaped keeps no glyphs of, and where Qt's pixels are not a coverage
    // (channels that differ, as subpixel text gives, or ink at the image's rim). Valid after
    // Metrics for the font in use.
    const TTextMask* Mask(TLabel& label, int escapement, bool smooth)
    {
        constexpr std::size_t most = 4;  // turns of one text kept at once
        auto known = std::find_if(label.masks.begin(), label.masks.end(), [&](const TTextMask& m) {
            return m.escapement == escapement && m.smooth == smooth;
        });
        if (known == label.masks.end()) {
            const QList<QGlyphRun>* runs = Shaped(label.text);
            if (!runs)
                return nullptr;
            if (label.masks.size() >= most)
                label.masks.erase(label.masks.begin());
            label.masks.push_back(MaskOf(*runs, label.width, escapement, smooth));
            known = label.masks.end() - 1;
        }
        return known->usable ? &*known : nullptr;
    }

    // Short text remembered by its UTF-8, as drawn and measured: a program draws the same labels
    // frame after frame, and their conversion and look-ups by text cost more than drawing them
    // from a mask. Null for text worth no entry. Valid after Metrics for the font in use, until
    // the next call.
    TLabel* Label(std::string_view utf8)
    {
        constexpr std::size_t longest = 64, most = 256;
        if (utf8.size() > longest)
            return nullptr;
        std::string key(utf8);
        if (const auto known = labels_.find(key); known != labels_.end())
            return &known->second;
        if (labels_.size() >= most)
            labels_.clear();
        TLabel label;
        label.text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        label.width = Advance(label.text);
        return &labels_.emplace(std::move(key), std::move(label)).first->second;
    }

private:
    // Qt draws a run glyph by glyph, each blended on its own (overlapping ones twice), or as one
    // filled outline; which one is found by drawing in a colour over a pattern as Qt does.
    TTextMask MaskOf(const QList<QGlyphRun>& runs, int width, int escapement, bool smooth) const
    {
        TTextMask mask;
        mask.escapement = escapement;
        mask.smooth = smooth;
        // Generously beyond the glyphs' own boxes: ink found at the rim means the box was short.
        QRectF glyphs(0, 0, width, height_);
        for (const QGlyphRun& run : runs)
            glyphs |= run.boundingRect();
        const double pad = std::max(4, height_);
        const QTransform turn = QTransform().rotate(-escapement / 10.0);
        const QRect box = turn.mapRect(glyphs.adjusted(-pad, -pad, pad, pad)).toAlignedRect();
        constexpr int largest = 1024;
        if (box.width() > largest || box.height() > largest)
            return mask;
        // The layer's transform but for a shift by whole pixels, which leaves the glyphs'
        // positions within their pixels as they are there.
        const QTransform at = turn * QTransform::fromTranslate(-box.left(), -box.top());
        mask.left = box.left();
        mask.top = box.top();
        auto draw = [&](QImage& image, QColor colour, const QList<QGlyphRun>& what) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, smooth);
            painter.setFont(qfont_);
            painter.setPen(colour);
            painter.setWorldTransform(at);
            for (const QGlyphRun& run : what)
                painter.drawGlyphRun(QPointF(0, 0), run);
        };
        QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
        // What Qt's text in white leaves on a transparent image, as spans; false where that is
        // not a coverage.
        auto gather = [&](const QList<QGlyphRun>& what) {
            image.fill(Qt::transparent);
            draw(image, QColor(255, 255, 255), what);
            const int w = image.width(), h = image.height();
            for (int y = 0; y < h; ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < w;) {
                    if (line[x] == 0) {
                        ++x;
                        continue;
                    }
                    if (x == 0 || y == 0 || y == h - 1)
                        return false;
                    TTextMask::Span span{x + box.left(), y + box.top(), 0, mask.cover.size()};
                    for (; x < w && line[x] != 0; ++x) {
                        const int a = qAlpha(line[x]);
                        if (x == w - 1 || qRed(line[x]) != a || qGreen(line[x]) != a || qBlue(line[x]) != a)
                            return false;
                        mask.cover.push_back(std::uint8_t(a));
                    }
                    span.length = int(mask.cover.size() - span.first);
                    mask.spans.push_back(span);
                }
            }
            return true;
        };
        // Qt's text and the mask's in a colour of uneven channels, on nothing and on a pattern of
        // opaque and translucent pixels.
        constexpr std::uint32_t probe = 0xFF2A47C3u;
        auto agrees = [&] {
            for (const bool patterned : {false, true}) {
                QImage qt(box.size(), QImage::Format_ARGB32_Premultiplied);
                for (int y = 0; y < qt.height(); ++y) {
                    QRgb* line = reinterpret_cast<QRgb*>(qt.scanLine(y));
                    for (int x = 0; x < qt.width(); ++x)
                        line[x] = !patterned ? 0u : (x + y) % 3 == 0 ? 0x80402010u : 0xFF000000u | std::uint32_t(x * 37 + y * 91) * 0x010305u;
                }
                QImage ours = qt.copy();
                draw(qt, QColor::fromRgb(probe), runs);
                const DirectPixels pixels{reinterpret_cast<std::uint32_t*>(ours.bits()), ours.bytesPerLine() / 4, ours.width(), ours.height()};
                mask.Blend(pixels, -box.left(), -box.top(), Ink(probe).data());
                if (ours != qt)
                    return false;
            }
            return true;
        };
        QList<QGlyphRun> single{QGlyphRun()};
        bool each = true;
        for (const QGlyphRun& run : runs) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype k = 0; k < indexes.size() && each; ++k) {
                single[0] = run;
                single[0].setGlyphIndexes({indexes[k]});
                single[0].setPositions({positions[k]});
                each = gather(single);
            }
        }
        if (each && (mask.FindInkBox(), agrees())) {
            mask.usable = true;
            return mask;
        }
        mask.spans.clear();
        mask.cover.clear();
        mask.usable = gather(runs) && (mask.FindInkBox(), agrees());
        return mask;
    }

    void Refresh(const TFont& font, double scale)
    {
        if (metrics_ && scale == scale_ && font == source_)  // the usual case: no font copied
            return;
        source_ = font;
        scale_ = scale;
        // Neither the escapement nor the colour changes the glyphs: a label of another colour
        // keeps the shapes and advances known.
        TFont upright = font;
        upright.SetEscapement(0);
        upright.SetColor(clBlack);
        if (scale != 1) {
            const double height = std::round(font.Height() * scale);
            upright.SetHeight(int(std::clamp(height, double(std::numeric_limits<int>::min()),
                                             double(std::numeric_limits<int>::max()))));
        }
        if (metrics_ && upright == key_)
            return;
        key_ = upright;
        qfont_ = ToQFont(upright);
        metrics_.emplace(qfont_);
        ascent_ = metrics_->ascent();
        height_ = metrics_->height();
        maxWidth_ = metrics_->maxWidth();
        advances_.clear();
        shaped_.clear();
        labels_.clear();
    }

    TFont source_;  // as last asked for, at scale_
    double scale_ = 1;
    TFont key_;
    QFont qfont_;
    int ascent_ = 0, height_ = 0, maxWidth_ = 0;
    std::optional<QFontMetrics> metrics_;
    QHash<QString, int> advances_;
    QHash<QString, QList<QGlyphRun>> shaped_;
    std::unordered_map<std::string, TLabel> labels_;
};

// x + width without overflow: text far outside the 32-bit plane leaves the position at its edge.
int SaturatedSum(int x, int width)
{
    const long long sum = static_cast<long long>(x) + width;
    return int(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Whether text placed by the transform (at the reference point, turned by the escapement) can
// reach the canvas (of the given extent) at all. Qt adds the translation to the text's rectangle
// in 32-bit integers and 26.6 fixed point, which wrap around for a reference point near the edge
// of the plane and paint inside the layer; text that cannot touch the canvas is therefore never
// handed to Qt. Worked out in doubles, which are exact for these sums.
bool TextReachesCanvas(TPoint extent, const QTransform& place, int width, int height)
{
    const QRectF box = place.mapRect(QRectF(0, 0, width, height)).adjusted(-2, -2, 2, 2);
    return box.intersects(QRectF(0, 0, extent.X, extent.Y));
}

// Qt lays text out in 26.6 fixed point, which wraps past 2^25 pixels. Text that could come near
// that is taken in pieces (whole graphemes) each far narrower, whose widths add up in 64 bits;
// other text is one piece, measured and drawn exactly as Qt does it. A piece's advance is bounded
// by eight times the font's widest glyph or its height, which covers wide glyphs of fallback fonts.
template <class Advance, class Visit>
void ForEachPiece(const FontCache& metrics, const QString& text, Advance&& advance, Visit&& visit)
{
    constexpr std::int64_t safeWidth = std::int64_t(1) << 24;
    const std::int64_t perUnit = 8 * std::int64_t(std::max({metrics.MaxWidth(), metrics.Height(), 1}));
    if (text.size() * perUnit < safeWidth) {
        visit(text, advance(text));
        return;
    }
    const qsizetype pieceLength = std::max<qsizetype>(1, qsizetype(safeWidth / perUnit));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(text.size(), start + pieceLength);
        if (end < text.size()) {
            graphemes.setPosition(end);
            if (!graphemes.isAtBoundary()) {
                end = graphemes.toPreviousBoundary();
                if (end <= start) {  // one grapheme longer than a piece
                    graphemes.setPosition(start + pieceLength);
                    end = graphemes.toNextBoundary();
                }
            }
        }
        if (end <= start)
            end = text.size();
        const QString piece = text.mid(start, end - start);
        visit(piece, advance(piece));
        start = end;
    }
}

template <class Advance>
std::int64_t FullWidth(const FontCache& metrics, const QString& text, Advance&& advance)
{
    std::int64_t width = 0;
    ForEachPiece(metrics, text, advance, [&](const QString&, int pieceWidth) { width += pieceWidth; });
    return width;
}

// The cell width x height with its top-left at (x, y) in the opaque colour, as far as it lies on
// the pixels.
void FillCell(const DirectPixels& target, std::int64_t x, std::int64_t y, int width, int height, std::uint32_t colour)
{
    const std::int64_t left = std::max<std::int64_t>(x, 0), right = std::min<std::int64_t>(x + width, target.width);
    for (std::int64_t row = std::max<std::int64_t>(y, 0); row < std::min<std::int64_t>(y + height, target.height) && left < right; ++row)
        std::fill(target.pixels + row * target.perLine + left, target.pixels + row * target.perLine + right, colour);
}

// A pixel's centre: where a smooth or vector line through that pixel runs.
constexpr QPointF PixelCentre(0.5, 0.5);

// A fine position to the hundredth of a pixel vector files hold: finer helps no print. Nudged a
// ten-millionth away from zero, so that a device that truncates to more digits (Qt's PDF writes
// six) writes the hundredth and zeros, which pack well, not 0.479999.
double Hundredths(double v) { return std::round(v * 100) / 100 + std::copysign(1e-7, v); }

// A coordinate pulled in to +-2^30, far outside any layer, so that differences of two of them fit
// an int; what lies inside the layer is unchanged.
int Tame(int v) { return std::clamp(v, -(1 << 30), 1 << 30); }

}  // namespace

struct TCanvas::Impl {
    Impl(TSurface& owner, Hot& hot)
        : surface(owner), observer(hot.observer), open(hot.open), position(hot.position), attached(hot.attached),
          attachedSize(hot.attachedSize), direct(hot.direct), hot(hot)
    {
    }
    void Refresh()
    {
        hot.Settle();
        hot.lines = observer ? DirectPixels{} : direct;
    }

    // Opens the drawing context if needed; false when the layer is empty (size 0). The open
    // context at an unchanged size, every drawing call but the first, is the short way; a resize
    // in the middle of a drawing takes the long one, which moves the painter to the new layer.
    bool Begin()
    {
        hot.Settle();
        if (!open || !attached || !surface.Placed() || surface.LogicalSize() != attachedSize) [[unlikely]]
            return Open();
        surface.LayerChanged();
        return true;
    }
    bool Open();
    // Points the painter, and the direct lines, at the layer, sized to the control, or at a
    // painter target. Whatever replaces the layer must come back here: the direct lines hold its
    // pixels' address.
    void Attach();
    // Ends the painters (a painter target's back in the state it came in).
    void Detach();
    void Release();
    QPainter& Painter() { return external ? *external : painter; }
    // Where text goes: the painter target, the text layer, or the base layer.
    QPainter& TextPainter();
    // A line on a painter target, gathered into the path of its pen; in the frame of pixel
    // centres (a pixel's own line through (x, y) is the one at x + 0.5, y + 0.5).
    void PathLine(double x1, double y1, double x2, double y2, const TPen& pen);
    void FlushPath();
    void UsePen(const TPen& pen);
    void UseBrush();
    // An outlined, filled shape in the pen and the canvas brush: on a painter target or smoothed,
    // through the pixels' centres in a state of its own; on the layer, with the attributes the
    // painter keeps.
    template <class Draw>
    void DrawShape(const TPen& pen, Draw draw)
    {
        if (external) {
            FlushPath();
            UseExternal(pen, brush);
            return draw(*external);
        }
        if (!smooth) {
            UsePen(pen);
            UseBrush();
            return draw(painter);
        }
        painter.save();
        painter.translate(PixelCentre);
        painter.setPen(ToQPen(pen));
        painter.setBrush(ToQBrush(brush));
        draw(painter);
        painter.restore();
    }
    // The painter target's painter through pixel centres with pen and brush, each set only when
    // it changes: a vector device then writes a shape, not a state, per shape.
    void UseExternal(const TPen& pen, const TBrush& shapeBrush)
    {
        if (!centred) {
            external->setWorldTransform(QTransform::fromTranslate(PixelCentre.x(), PixelCentre.y()) * externalBase);
            centred = true;
        }
        if (externalPen != pen) {
            external->setPen(ToScalingPen(pen));
            externalPen = pen;
        }
        TBrush key = shapeBrush;  // every clear brush is the same to the painter
        if (key.Style() == bsClear)
            key.SetColor(0);
        if (externalBrush != key) {
            external->setBrush(ToQBrush(key));
            externalBrush = key;
        }
    }
    void DrawPolygon(std::span<const TPoint> points, const TPen& pen);

    TSurface& surface;
    TBrush brush;
    TFont font;
    TCanvasObserver*& observer;

    bool& open;
    TPoint& position;
    QPainter painter;
    bool& attached;  // the painter is active on the layer, or a painter target is set
    QSize& attachedSize;    // the control's size when the painter was attached
    QPainter* external = nullptr;  // a painter target's painter, while attached to it
    // What the canvas set on it since it took it: the transform the painter came with, whether
    // that is moved to pixel centres, the pen and brush.
    QTransform externalBase;
    bool centred = false;
    std::optional<TPen> externalPen;
    std::optional<TBrush> externalBrush;
    std::vector<QPointF> finePolygon;
    QPainter textPainter;          // on the text layer, from the context's first text
    bool smooth = false;           // antialiasing: lines and outlines through pixel centres
    double scale = 1;              // canvas pixels per logical pixel (for fonts)
    // Lines for a painter target, one path per run of one pen: a vector device then holds a
    // mesh as a few paths, not as thousands of elements.
    QPainterPath path;
    TPen pathPen;
    DirectPixels& direct;   // pixels is null where lines must go through the painter
    // The layer's pixels while antialiasing: smoothed lines and fills of our own go there.
    DirectPixels smoothPixels;
    TCoverage coverage;
    std::vector<TCoveragePoint> coveragePoints;
    Hot& hot;
    QObject releaser;  // context of the queued release; dies with the canvas

    // What the painter holds, so that an unchanged attribute is not set again.
    std::optional<TPen> painterPen;
    std::optional<TBrush> painterBrush;
    FontCache fonts;
    // The last text colour at every coverage; a colour of zero alpha is none.
    std::uint32_t inkColour = 0;
    std::array<std::uint32_t, 256> ink{};
    QPolygon polygon;
};

bool TCanvas::Impl::Open()
{
    if (!surface.Placed()) {
        Release();  // the parent may have gone in the middle of a drawing
        const std::string& name = surface.SurfaceName();
        throw EInvalidOperation(name.empty() ? "Control has no parent window"
                                             : "Control '" + name + "' has no parent window");
    }
    if (!open) {
        Attach();
        open = true;
        position = {};
        QMetaObject::invokeMethod(&releaser, [this] { Release(); }, Qt::QueuedConnection);
    } else if (surface.LogicalSize() != attachedSize) {
        // Resized while drawing (or a layer refused): go on, at the same position, on a layer of
        // the new size.
        Attach();
    }
    if (!attached)
        return false;
    surface.LayerChanged();
    return true;
}

void TCanvas::Impl::Attach()
{
    // Let go of the old layer before it is replaced: a refused new one leaves nothing pointing
    // at freed pixels, and an impossible size makes the next call try again.
    Detach();
    direct = {};
    smoothPixels = {};
    Refresh();
    attached = false;
    attachedSize = QSize(-1, -1);
    smooth = surface.Antialiasing();
    scale = surface.CanvasScale();
    painterPen.reset();
    painterBrush.reset();
    if (QPainter* target = surface.TargetPainter()) {
        if (target->isActive()) {
            external = target;
            external->save();
            external->setRenderHint(QPainter::Antialiasing, smooth);
            externalBase = external->worldTransform();
            centred = false;
            externalPen.reset();
            externalBrush.reset();
            attached = true;
            attachedSize = surface.LogicalSize();
        }
        return;
    }
    QImage& layer = surface.PrepareLayer();
    attachedSize = surface.LogicalSize();
    if (!layer.isNull()) {
        // The pixels first: bits() makes the layer's data our own before the painter takes it.
        std::uint32_t* pixels = reinterpret_cast<std::uint32_t*>(layer.bits());
        painter.begin(&layer);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        if (layer.devicePixelRatio() == 1 && layer.format() == QImage::Format_ARGB32_Premultiplied
            && painter.isActive() && layer.constBits() == reinterpret_cast<const uchar*>(pixels)) {
            const DirectPixels lent{pixels, layer.bytesPerLine() / 4, layer.width(), layer.height()};
            if (smooth)
                smoothPixels = lent;
            else
                direct = lent;
        }
        attached = painter.isActive();
    }
    Refresh();
}

void TCanvas::Impl::Detach()
{
    if (external) {
        FlushPath();
        external->restore();
        external = nullptr;
    }
    if (painter.isActive())
        painter.end();
    if (textPainter.isActive())
        textPainter.end();
}

QPainter& TCanvas::Impl::TextPainter()
{
    if (external) {
        FlushPath();
        return *external;
    }
    if (textPainter.isActive())
        return textPainter;
    if (QImage* layer = surface.PrepareTextLayer()) {
        textPainter.begin(layer);
        textPainter.setRenderHint(QPainter::Antialiasing, smooth);
        return textPainter;
    }
    return painter;
}

void TCanvas::Impl::PathLine(double x1, double y1, double x2, double y2, const TPen& pen)
{
    if (pen.Style() == psClear)
        return;
    // Only the part that can show: a vector file with coordinates near 2^31 helps nobody.
    const QSize size = attachedSize;
    if ((x1 != x2 || y1 != y2) && !ClipToBand(x1, y1, x2, y2, -1, size.width() + 1, -1, size.height() + 1))
        return;
    if (!path.isEmpty() && pathPen != pen)
        FlushPath();
    pathPen = pen;
    if (path.isEmpty() || path.currentPosition() != QPointF(x1, y1))
        path.moveTo(x1, y1);
    path.lineTo(x2, y2);
}

void TCanvas::Impl::FlushPath()
{
    if (path.isEmpty())
        return;
    TBrush none;
    none.SetStyle(bsClear);
    UseExternal(pathPen, none);
    external->drawPath(path);
    path.clear();
}

void TCanvas::Impl::Release()
{
    Detach();
    direct = {};
    smoothPixels = {};
    Refresh();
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

TCanvas::TCanvas(TSurface& surface) : d(std::make_unique<Impl>(surface, hot_)), surface_(surface) {}

TCanvas::~TCanvas() { d->Release(); }

TBrush& TCanvas::Brush() { return d->brush; }
TFont& TCanvas::Font() { return d->font; }
TPoint TCanvas::PenPos() const { return d->open ? d->position : TPoint{}; }
void TCanvas::SetObserver(TCanvasObserver* observer)
{
    d->observer = observer;
    d->Refresh();
}
bool TCanvas::Observed() const { return d->observer != nullptr; }
void TCanvas::ReleaseContext() { d->Release(); }

std::optional<TPixelTarget> TCanvas::DirectTarget()
{
    if (!d->Begin() || !d->direct.pixels)
        return std::nullopt;
    return TPixelTarget{d->direct.pixels, d->direct.perLine, d->direct.width, d->direct.height};
}

std::optional<TPixelTarget> TCanvas::SmoothTarget()
{
    if (!d->Begin() || !d->smoothPixels.pixels)
        return std::nullopt;
    const DirectPixels& p = d->smoothPixels;
    return TPixelTarget{p.pixels, p.perLine, p.width, p.height};
}

bool TCanvas::SmoothLine(TPoint from, TPoint to, bool (*shown)(void* context, int x, int y), void* context)
{
    if (!d->Begin() || !d->smoothPixels.pixels || pen_.Style() != psSolid)
        return false;
    d->coverage.PixelLine(d->smoothPixels, from, to, std::max(pen_.Width(), 1), 0xFF000000u | (pen_.Color() & 0xFFFFFFu),
                          {shown, context});
    return true;
}

bool TCanvas::SmoothFill(std::span<const TPoint> points, bool (*shown)(void* context, int x, int y), void* context)
{
    if (!d->Begin() || !d->smoothPixels.pixels || d->brush.Style() != bsSolid)
        return false;
    d->coveragePoints.resize(points.size());
    for (std::size_t k = 0; k < points.size(); ++k)
        d->coveragePoints[k] = {points[k].X + PixelCentre.x(), points[k].Y + PixelCentre.y()};
    d->coverage.Fill(d->smoothPixels, d->coveragePoints, 0xFF000000u | (d->brush.Color() & 0xFFFFFFu), {shown, context});
    return true;
}

void TCanvas::MoveTo(int x, int y)
{
    d->Begin();
    d->position = {x, y};
    if (d->observer)
        d->observer->MovedTo(d->position);
}

void TCanvas::LineToAnyway(int x, int y)
{
    const bool drawing = d->Begin();
    const TPoint from = d->position;
    const TPoint to{x, y};
    if (drawing) {
        // The common pen, solid and one pixel wide, is written straight into the layer: the
        // same pixels as the painter's, without its setup for every line.
        if (d->direct.pixels && pen_.Style() == psSolid && pen_.Width() <= 1) {
            DirectLine(d->direct, from, to, 0xFF000000u | (pen_.Color() & 0xFFFFFFu));
        } else if (d->external) {
            d->PathLine(from.X, from.Y, to.X, to.Y, pen_);
        } else if (d->smoothPixels.pixels && pen_.Style() == psSolid) {
            d->coverage.PixelLine(d->smoothPixels, from, to, std::max(pen_.Width(), 1), 0xFF000000u | (pen_.Color() & 0xFFFFFFu));
        } else if (d->smooth) {
            d->UsePen(pen_);
            d->painter.drawLine(QPointF(from.X, from.Y) + PixelCentre, QPointF(to.X, to.Y) + PixelCentre);
        } else {
            d->UsePen(pen_);
            d->painter.drawLine(from.X, from.Y, to.X, to.Y);
        }
    }
    d->position = to;
    if (d->observer)
        d->observer->LineDrawn(from, to, pen_);
}

void TCanvas::Impl::DrawPolygon(std::span<const TPoint> points, const TPen& pen)
{
    // Smoothed, our own fill and one-pixel outline where the fill's area is odd-even's (no edges
    // cross); a wider outline has joins, which Qt's stroker makes.
    constexpr std::size_t mostPoints = 256;
    if (smoothPixels.pixels && (pen.Style() == psClear || (pen.Style() == psSolid && pen.Width() <= 1))
        && points.size() <= mostPoints && TCoverage::Uncrossed(points)) {
        // A polygon of no area (a dense mesh's many cells within one pixel) fills nothing.
        std::int64_t twiceArea = 0;
        coveragePoints.resize(points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            const TPoint p = points[k], q = points[k + 1 < points.size() ? k + 1 : 0];
            twiceArea += std::int64_t(p.X) * q.Y - std::int64_t(q.X) * p.Y;
            coveragePoints[k] = {p.X + PixelCentre.x(), p.Y + PixelCentre.y()};
        }
        if (brush.Style() == bsSolid && twiceArea != 0)
            coverage.Fill(smoothPixels, coveragePoints, 0xFF000000u | (brush.Color() & 0xFFFFFFu));
        if (pen.Style() == psSolid)
            for (std::size_t k = 0; k < points.size(); ++k)
                coverage.PixelLine(smoothPixels, points[k], points[k + 1 < points.size() ? k + 1 : 0], 1,
                                   0xFF000000u | (pen.Color() & 0xFFFFFFu));
        return;
    }
    polygon.resize(qsizetype(points.size()));
    for (qsizetype i = 0; i < polygon.size(); ++i)
        polygon[i] = QPoint(points[size_t(i)].X, points[size_t(i)].Y);
    DrawShape(pen, [&](QPainter& p) { p.drawPolygon(polygon, Qt::OddEvenFill); });
}

void TCanvas::Polygon(std::span<const TPoint> points)
{
    if (d->Begin() && !points.empty())
        d->DrawPolygon(points, pen_);
    if (d->observer)
        d->observer->PolygonDrawn(points, pen_, d->brush);
}

void TCanvas::FinePolygon(std::span<const TPoint> pixels, std::span<const TFinePoint> fine)
{
    if (d->Begin() && !pixels.empty()) {
        if (d->external && !fine.empty()) {
            // In the frame of pixel centres, as every shape on the painter.
            d->finePolygon.resize(fine.size());
            for (std::size_t k = 0; k < fine.size(); ++k)
                d->finePolygon[k] = QPointF(Hundredths(fine[k].X) - PixelCentre.x(), Hundredths(fine[k].Y) - PixelCentre.y());
            d->DrawShape(pen_, [&](QPainter& p) {
                p.drawPolygon(d->finePolygon.data(), int(d->finePolygon.size()), Qt::WindingFill);
            });
        } else {
            d->DrawPolygon(pixels, pen_);
        }
    }
    if (d->observer)
        d->observer->PolygonDrawn(pixels, pen_, d->brush);
}

void TCanvas::FineLine(TPoint from, TPoint to, TFinePoint fineFrom, TFinePoint fineTo)
{
    if (!d->Begin() || !d->external) {
        MoveTo(from.X, from.Y);
        return LineTo(to.X, to.Y);
    }
    if (d->observer)
        d->observer->MovedTo(from);
    d->PathLine(Hundredths(fineFrom.X) - PixelCentre.x(), Hundredths(fineFrom.Y) - PixelCentre.y(),
                Hundredths(fineTo.X) - PixelCentre.x(), Hundredths(fineTo.Y) - PixelCentre.y(), pen_);
    d->position = to;
    if (d->observer)
        d->observer->LineDrawn(from, to, pen_);
}

bool TCanvas::TakesFinePoints() { return d->Begin() && d->external; }

void TCanvas::TextOut(int x, int y, std::string_view utf8)
{
    const bool drawing = d->Begin();
    const double scale = drawing ? d->scale : d->surface.CanvasScale();
    d->fonts.Metrics(d->font, scale);
    TLabel* label = d->fonts.Label(utf8);
    const QString text = label ? label->text : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const FontCache& metrics = d->fonts;
    // A label's width and mask are the whole text's, which ForEachPiece passes as it is.
    auto whole = [&](const QString& piece) { return label && &piece == &text; };
    const TPoint extent = d->surface.Extent();
    // Escapement turns counter-clockwise on screen.
    const QTransform place = QTransform::fromTranslate(x, y).rotate(-d->font.Escapement() / 10.0);
    std::int64_t offset = 0;
    QPainter* p = nullptr;
    QTransform base;
    ForEachPiece(metrics, text, [&](const QString& piece) { return whole(piece) ? label->width : d->fonts.Advance(piece); }, [&](const QString& piece, int width) {
        const QTransform at = offset == 0 ? place : QTransform::fromTranslate(double(offset), 0) * place;
        offset += width;
        if (!drawing || !TextReachesCanvas(extent, at, width, metrics.Height()))
            return;
        if (!d->external && (d->direct.pixels || d->smoothPixels.pixels) && &d->TextPainter() == &d->painter) {
            // On the lent pixels of the base layer, from the text's coverage (see Mask); a
            // turned background is left to Qt.
            const bool filled = d->brush.Style() == bsSolid;
            const TTextMask* mask = whole(piece) && !(filled && d->font.Escapement() != 0)
                                        ? d->fonts.Mask(*label, d->font.Escapement(), d->smooth)
                                        : nullptr;
            if (mask && std::int64_t(x) + mask->left >= 0 && std::int64_t(y) + mask->top >= 0) {
                const DirectPixels& lent = d->direct.pixels ? d->direct : d->smoothPixels;
                if (filled)
                    FillCell(lent, x, y, width, metrics.Height(), 0xFF000000u | (d->brush.Color() & 0xFFFFFFu));
                const std::uint32_t colour = 0xFF000000u | (d->font.Color() & 0xFFFFFFu);
                if (d->inkColour != colour) {
                    d->ink = Ink(colour);
                    d->inkColour = colour;
                }
                return mask->Blend(lent, x, y, d->ink.data());
            }
        }
        if (!p) {
            p = &d->TextPainter();
            p->save();
            p->setFont(d->fonts.Font(d->font, scale));
            // On a painter target, the transform it came with, not the canvas's pixel centres.
            base = d->external ? d->externalBase : p->worldTransform();
        }
        p->setWorldTransform(at * base);
        if (d->brush.Style() == bsSolid)
            p->fillRect(QRect(0, 0, width, metrics.Height()), ToQColor(d->brush.Color()));
        p->setPen(ToQColor(d->font.Color()));
        // The layer's text from its shaped glyphs; a painter target's as drawText writes it.
        const QList<QGlyphRun>* shaped = d->external ? nullptr : d->fonts.Shaped(piece);
        if (!shaped)
            return p->drawText(0, metrics.Ascent(), piece);
        for (const QGlyphRun& run : *shaped)
            p->drawGlyphRun(QPointF(0, 0), run);
    });
    if (p) {
        p->restore();
        d->painterPen.reset();
    }
    d->position = {SaturatedSum(x, int(std::min<std::int64_t>(offset, std::numeric_limits<int>::max()))), y};
    if (d->observer)
        d->observer->TextDrawn({x, y}, utf8, d->font, d->brush);
}

int TCanvas::TextWidth(std::string_view utf8)
{
    const double scale = d->open ? d->scale : d->surface.CanvasScale();
    d->fonts.Metrics(d->font, scale);
    const TLabel* label = d->fonts.Label(utf8);
    const QString text = label ? label->text : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const std::int64_t width = FullWidth(d->fonts, text, [&](const QString& piece) {
        return label && &piece == &text ? label->width : d->fonts.Advance(piece);
    });
    if (width > std::numeric_limits<int>::max())
        throw EInvalidOperation("Text " + std::to_string(width) + " pixels wide is beyond the range of a coordinate");
    return int(width);
}

int TCanvas::TextHeight()
{
    const double scale = d->open ? d->scale : d->surface.CanvasScale();
    d->fonts.Metrics(d->font, scale);
    return d->fonts.Height();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (d->Begin() && right > left && bottom > top) {
        const int l = Tame(left), t = Tame(top);
        const QRect rect(l, t, Tame(right) - l - 1, Tame(bottom) - t - 1);
        // One row or one column high, the outline is a closed path folded onto itself, which Qt
        // strokes without its first pixel on a painter, and not at all for a single pixel: such
        // an outline is drawn as the line it is (on the layer, the line's left-out end as a point).
        d->DrawShape(pen_, [&](QPainter& p) {
            if (rect.width() != 0 && rect.height() != 0)
                return p.drawRect(rect);
            const QPoint end(rect.left() + rect.width(), rect.top() + rect.height());
            if (d->external && end == rect.topLeft()) {
                const double w = p.pen().widthF();  // the square a square cap would give it
                if (p.pen().style() != Qt::NoPen)
                    p.fillRect(QRectF(end.x() - w / 2, end.y() - w / 2, w, w), p.pen().color());
                return;
            }
            if (d->external)
                return p.drawLine(QLineF(rect.topLeft(), end));  // its square caps cover both ends
            if (end == rect.topLeft())
                return p.drawPoint(end);
            p.drawLine(rect.topLeft(), end);
            p.drawPoint(end);
        });
    }
    if (d->observer)
        d->observer->RectangleDrawn({left, top, right, bottom}, pen_, d->brush);
}

}  // namespace varnel
