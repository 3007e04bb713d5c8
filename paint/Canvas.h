#pragma once
// TCanvas: the drawing surface of a graphic control, in the control's pixels (origin top-left,
// y growing downwards).
//
// The canvas has its own pen, brush and font; callers assign to them and the next operation
// uses them. Drawing needs a drawing context, which the canvas opens on first use and releases
// when control returns to the event loop (or when the control repaints). A fresh context starts
// with the current position at (0, 0), so the position lasts for the handling of one event.
//
// Operations on a control without a parent raise EInvalidOperation, at once, also when the parent
// went in the middle of a drawing. A layer refused (EOutOfResources) leaves the context ready to
// try again at the next call.

#include "PaintExport.h"

#include "Brush.h"
#include "DirectLine.h"
#include "FinePoint.h"
#include "Font.h"
#include "Surface.h"
#include "Pen.h"
#include "PixelTarget.h"
#include "Types.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace varnel {

// Sees each operation after it was drawn; tests record with it.
class VARNEL_PAINT_EXPORT TCanvasObserver {
public:
    virtual ~TCanvasObserver() = default;
    // One call for each operation, with its points and the attributes it drew with.
    virtual void MovedTo(TPoint) {}
    virtual void LineDrawn(TPoint /*from*/, TPoint /*to*/, const TPen&) {}
    virtual void PolygonDrawn(std::span<const TPoint>, const TPen&, const TBrush&) {}
    virtual void TextDrawn(TPoint /*topLeft*/, std::string_view /*utf8*/, const TFont&, const TBrush&) {}
    virtual void RectangleDrawn(TRect, const TPen&, const TBrush&) {}
};

class VARNEL_PAINT_EXPORT TCanvas {
public:
    // Draws for surface, which outlives the canvas (a graphic control owns its own).
    explicit TCanvas(TSurface& surface);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // What the next operations draw with; assign to them or change them in place.
    TPen& Pen() { return pen_; }  // inline: a control assigns its pen before every line
    TBrush& Brush();
    TFont& Font();

    // The current position: where the next line starts.
    TPoint PenPos() const;
    void MoveTo(int x, int y);
    // A line from the current position to (x, y); (x, y) becomes the current position. Pixels as
    // QPainter's cosmetic one-pixel line: the end with the larger coordinate along the longer
    // axis (x on a tie) is left out, which is the last pixel of a line drawn rightwards or
    // downwards and the first of one drawn leftwards or upwards; a line of zero length sets its
    // one pixel.
    void LineTo(int x, int y)
    {
        // A mesh's usual line, inline: the open context at an unchanged size, a solid one-pixel pen
        // written straight into the layer, no observer. The same steps as the general way.
        if (hot_.lines.pixels && pen_.Style() == psSolid && pen_.Width() <= 1 && surface_.Placed()
            && surface_.LogicalSize() == hot_.attachedSize) [[likely]] {
            surface_.LayerChanged();
            const TPoint from = hot_.position, to{x, y};
            hot_.position = to;
            return InlineLine(from, to, 0xFF000000u | (pen_.Color() & 0xFFFFFFu));
        }
        LineToAnyway(x, y);
    }
    // Pen() = pen, then LineTo(x, y). The inline test reads pen itself, not its fresh copy, and
    // every call it makes is its last step, so that a caller's inline line saves no registers.
    [[gnu::always_inline]] void LineTo(int x, int y, const TPen& pen)
    {
        pen_ = pen;
        if (hot_.lines.pixels && pen.Style() == psSolid && pen.Width() <= 1 && surface_.Placed()
            && surface_.LogicalSize() == hot_.attachedSize && surface_.LayerChangedIfUpdating()) [[likely]] {
            const TPoint from = hot_.position, to{x, y};
            hot_.position = to;
            return InlineLine(from, to, 0xFF000000u | (pen.Color() & 0xFFFFFFu));
        }
        LineToAnyway(x, y);
    }
    // A closed polygon (the last point joins the first), outlined with the pen and filled with the
    // brush unless its style is clear. Fewer than one point draws nothing.
    void Polygon(std::span<const TPoint> points);
    // Polygon(pixels), where the target takes positions finer than a pixel (a painter's) as the
    // polygon through fine instead (see TFinePoint): the shape the pixels stand for, as finely
    // as it is known, with as many points as it needs, filled where its outline winds around (an
    // outline that crosses itself fills its overlaps). The layer and the observer get pixels; an
    // empty fine draws the pixels everywhere.
    void FinePolygon(std::span<const TPoint> pixels, std::span<const TFinePoint> fine);
    // MoveTo(from), LineTo(to), at fineFrom and fineTo where the target takes them.
    void FineLine(TPoint from, TPoint to, TFinePoint fineFrom, TFinePoint fineTo);
    // Whether the target takes fine positions (a painter target), so that they are worth working
    // out. Opens the context like any drawing call.
    bool TakesFinePoints();
    // UTF-8 text with its top-left corner at (x, y), rotated by the font's escapement; the
    // background is filled with the brush colour only while the brush is solid. Afterwards the
    // current position is (x + TextWidth(text), y).
    void TextOut(int x, int y, std::string_view utf8);
    // Width in pixels of the text along its baseline, in the canvas font; right beyond Qt's
    // 2^25-pixel layout range too. A width past the int range raises EInvalidOperation.
    int TextWidth(std::string_view utf8);
    // Height in pixels of a line of text in the canvas font: the cell TextOut fills (ascent plus
    // descent), whatever the text.
    int TextHeight();
    // Outline from (left, top) to (right - 1, bottom - 1), filled with the brush unless clear.
    void Rectangle(int left, int top, int right, int bottom);

    // Opens the context like any drawing call and lends the layer's pixels for writing directly;
    // nullopt where drawing must go through the painter (an empty layer, a scaled or foreign
    // target). Direct writes bypass the observer and the current position.
    std::optional<TPixelTarget> DirectTarget();
    // The layer's pixels while it is smoothed (antialiasing on), where DirectTarget gives none:
    // for antialiased drawing of the caller's own (a depth test's) through the canvas's
    // rasteriser; nullopt where the layer does not lend them or is not smoothed.
    std::optional<TPixelTarget> SmoothTarget();
    // An antialiased line of the pen from `from` to `to` on SmoothTarget's pixels, as LineTo
    // draws it there, each pixel coloured only where shown(context, x, y) holds. Leaves the
    // current position alone; false (nothing drawn) where there is no SmoothTarget or the pen is
    // not solid.
    bool SmoothLine(TPoint from, TPoint to, bool (*shown)(void* context, int x, int y), void* context);
    // The same for the polygon through points filled with the brush, no outline (a winding of two
    // or more, where edges cross, taken as one); false where there is no SmoothTarget or the
    // brush is clear.
    bool SmoothFill(std::span<const TPoint> points, bool (*shown)(void* context, int x, int y), void* context);

    // The observer that sees every operation from now on, or null; not owned.
    void SetObserver(TCanvasObserver* observer);
    // Whether an observer watches (direct writes would pass it by).
    bool Observed() const;

    // Ends the drawing context now; the next operation opens a fresh one.
    void ReleaseContext();

    // Writes the pixel an inline line left pending. Every other operation of the canvas does so
    // first, and so must whatever reads the layer.
    void Settle() { hot_.Settle(); }

private:
    // The context's state the inline line reads; Impl refers to it.
    struct Hot {
        TCanvasObserver* observer = nullptr;
        bool open = false;
        TPoint position;
        bool attached = false;
        QSize attachedSize;
        DirectPixels direct;  // set only while the context is open and attached
        // direct while no observer watches, else no pixels: the inline line's one test of the
        // context (kept by Impl::Refresh whenever direct or observer changes).
        DirectPixels lines;
        // The one-pixel line's pixel is written at the next call, not at its own: its address
        // comes last in a line's work, and a store whose address is unknown holds back the next
        // line's loads. spare takes the write while none is pending.
        std::uint32_t* pending = &spare;
        std::uint32_t pendingColour = 0;
        std::uint32_t spare = 0;
        void Settle()
        {
            *pending = pendingColour;
            pending = &spare;
        }
    };
    struct Impl;
    Hot hot_;
    std::unique_ptr<Impl> d;
    TSurface& surface_;
    TPen pen_;
    void LineToAnyway(int x, int y);
    // DirectLine on the layer's pixels, its one-pixel case left pending.
    void InlineLine(TPoint from, TPoint to, std::uint32_t colour)
    {
        *hot_.pending = hot_.pendingColour;
        if (TPoint pixel; OnePixelLine(from, to, pixel)) [[likely]] {
            hot_.pending = hot_.lines.At(pixel.X, pixel.Y, &hot_.spare);
            hot_.pendingColour = colour;
            return;
        }
        hot_.pending = &hot_.spare;
        DirectLongLineOrRuns(hot_.lines, from, to, colour);
    }
};

}  // namespace varnel
