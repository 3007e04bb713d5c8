/*
 * Brings the painter's calls down to the hooks a derived writer implements: integer points and
 * lines are widened to floating point, rectangles go one at a time and pixmaps become images.
 * updateState keeps the pen, brush, transform and opacity for those hooks. Each drawing call runs
 * inside Guard, so once one has thrown, later ones do nothing. Map and Flat serve the hooks and
 * share mapped_: Flat judges the points the last Map left there.
 */
#include "VectorEngine.h"
#include "VectorDevice.h"

#include <QPixmap>

#include <algorithm>

namespace varnel {

namespace {

// What the painter must emulate is what is not written here: gradients and patterns (drawn as
// images), perspective, composition modes.
QPaintEngine::PaintEngineFeatures Features()
{
    return QPaintEngine::PaintEngineFeatures(
        QPaintEngine::AllFeatures & ~QPaintEngine::PatternBrush & ~QPaintEngine::PerspectiveTransform
    & ~QPaintEngine::LinearGradientFill & ~QPaintEngine::RadialGradientFill & ~QPaintEngine::ConicalGradientFill
    & ~QPaintEngine::PorterDuff & ~QPaintEngine::BrushStroke & ~QPaintEngine::MaskedBrush
    & ~QPaintEngine::BlendModes & ~QPaintEngine::RasterOpModes & ~QPaintEngine::ObjectBoundingModeGradients);
}

}  // namespace

TVectorEngine::TVectorEngine() : QPaintEngine(Features()) {}

void TVectorEngine::updateState(const QPaintEngineState& state)
{
    // Only the parts flagged dirty are read; the others keep the values of an earlier call.
    const DirtyFlags dirty = state.state();
    if (dirty & DirtyPen)
        pen_ = state.pen();
    if (dirty & DirtyBrush)
        brush_ = state.brush();
    if (dirty & DirtyTransform)
        transform_ = state.transform();
    if (dirty & DirtyOpacity)
        opacity_ = state.opacity();
}

void TVectorEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode)
{
    Guard([&] { Polygon(points, count, mode); });
}

void TVectorEngine::drawPolygon(const QPoint* points, int count, PolygonDrawMode mode)
{
    Guard([&] {
        // The copy is made inside Guard, so a failed allocation also waits for Finish. A negative
        // count gives an empty copy instead of an invalid range.
        const std::vector<QPointF> fine(points, points + std::max(count, 0));
        Polygon(fine.data(), count, mode);
    });
}

void TVectorEngine::drawPath(const QPainterPath& path)
{
    Guard([&] { Path(path, true); });
}

void TVectorEngine::drawLines(const QLineF* lines, int count)
{
    Guard([&] { Lines(lines, count); });
}

void TVectorEngine::drawLines(const QLine* lines, int count)
{
    Guard([&] {
        const std::vector<QLineF> fine(lines, lines + std::max(count, 0));
        Lines(fine.data(), count);
    });
}

void TVectorEngine::drawRects(const QRectF* rects, int count)
{
    Guard([&] {
        for (int k = 0; k < count; ++k)
            Rect(rects[k]);
    });
}

void TVectorEngine::drawRects(const QRect* rects, int count)
{
    Guard([&] {
        for (int k = 0; k < count; ++k)
            Rect(QRectF(rects[k]));
    });
}

void TVectorEngine::drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source)
{
    Guard([&] { Image(rect, pixmap.toImage(), source); });
}

void TVectorEngine::drawImage(const QRectF& rect, const QImage& image, const QRectF& source, Qt::ImageConversionFlags)
{
    Guard([&] { Image(rect, image, source); });
}

bool TVectorEngine::Map(const QPointF* points, int count)
{
    mapped_.clear();
    for (int k = 0; k < count; ++k) {
        const QPointF p = transform_.map(points[k]);
        std::int64_t x = 0, y = 0;
        // On false, mapped_ holds just the points before the bad one, not a whole shape.
        if (!Hundredths(p.x(), x) || !Hundredths(p.y(), y))
            return false;
        // Compared after rounding, and only with the point before: under an identity transform
        // (0.001, 0) and (0.004, 0) both become (0, 0) and leave one point. A closing point equal
        // to the first stays if a different one lies between.
        if (!mapped_.empty() && mapped_.back().x == x && mapped_.back().y == y)
            continue;
        mapped_.push_back({x, y});
    }
    return true;
}

bool TVectorEngine::Flat() const
{
    // Each point from the third on is tested against the line through the first two. Those must
    // differ, or every product would be zero; Map sees to that. With (0, 0), (100, 0), (50, 1) the
    // product is 100 * 1 - 0 * 50 = 100, so there is area. Fewer than three points are flat.
    for (std::size_t k = 2; k < mapped_.size(); ++k) {
        const Point &a = mapped_[0], &b = mapped_[1], &c = mapped_[k];
        // Exact for any picture up to 2^26 hundredths (670,000 pixels) across.
        const double cross = double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x);
        if (cross != 0)
            return false;
    }
    return true;
}

}  // namespace varnel
