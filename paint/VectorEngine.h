#pragma once
// The paint engine the SVG and PDF writers build on: it follows the painter's state, brings Qt's
// many draw calls down to the few a writer implements, and keeps the first error for Finish.

#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>

#include <cstdint>
#include <exception>
#include <vector>

namespace varnel {

class TVectorEngine : public QPaintEngine {
public:
    void updateState(const QPaintEngineState& state) override;

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override;
    void drawPath(const QPainterPath& path) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawLines(const QLine* lines, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawRects(const QRect* rects, int count) override;
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override;
    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source, Qt::ImageConversionFlags) override;

    // Ends the document, hands the last bytes to the sink, raises the first error held.
    virtual void Finish() = 0;

protected:
    TVectorEngine();

    // What the writer does with each call, inside Guard.
    virtual void Polygon(const QPointF* points, int count, PolygonDrawMode mode) = 0;
    virtual void Path(const QPainterPath& path, bool filled) = 0;
    virtual void Lines(const QLineF* lines, int count) = 0;
    virtual void Rect(const QRectF& rect) = 0;
    virtual void Image(const QRectF& rect, const QImage& image, const QRectF& source) = 0;
    // Drops what is held unwritten once an error has stopped the writing.
    virtual void Discard() = 0;

    // No exception crosses the painter: the first one stops the writing and waits for Finish.
    template <class F>
    void Guard(F&& f)
    {
        if (failure_)
            return;
        try {
            f();
        } catch (...) {
            failure_ = std::current_exception();
            Discard();
        }
    }
    void RethrowFailure() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

    struct Point {
        std::int64_t x, y;
    };
    // The points through the transform into mapped_, in hundredths, repeats left out; false if one
    // cannot be written.
    bool Map(const QPointF* points, int count);
    // Whether mapped_ encloses no area.
    bool Flat() const;

    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    double opacity_ = 1;
    std::vector<Point> mapped_;

private:
    std::exception_ptr failure_;
};

}  // namespace varnel
