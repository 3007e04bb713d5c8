#pragma once
// Pen, brush and font are value types: assigning one copies every attribute, which is what
// "assign" means for attribute objects. Each starts with the toolkit's defaults.

#include "PaintExport.h"

#include "Types.h"

namespace varnel {

// Solid, Qt's dash and dot patterns (which grow with the width), or no line at all (psClear).
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };

// How the canvas draws lines and outlines; solid black, one pixel wide, at first.
class VARNEL_PAINT_EXPORT TPen {
public:
    // The line colour.
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    // The widest pen: a line of it still covers every pixel it should (Qt strokes in 26.6 fixed
    // point, which wraps at 2^25), and it is wider than any control.
    static constexpr int MaxWidth = 1 << 20;

    // Pixels, 1 to MaxWidth (values outside are taken as the nearer end); 1 is a one-pixel line
    // whatever the scale.
    int Width() const { return width_; }
    void SetWidth(int value) { width_ = value < 1 ? 1 : value > MaxWidth ? MaxWidth : value; }
    // psClear draws no line, and no outline around a filled shape.
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle value) { style_ = value; }

    // Equal when colour, width and style are.
    friend bool operator==(const TPen&, const TPen&) = default;

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
};

}  // namespace varnel
