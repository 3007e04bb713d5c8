#pragma once
// See Pen.h: a value type copied by assignment.

#include "PaintExport.h"

#include "Types.h"

namespace varnel {

// Filled with the brush colour, or not filled at all.
enum TBrushStyle { bsSolid, bsClear };

// How the canvas fills polygons, rectangles and the background of text; solid white at first.
class VARNEL_PAINT_EXPORT TBrush {
public:
    // The fill colour.
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    // bsClear leaves shapes and text unfilled.
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle value) { style_ = value; }

    // Equal when colour and style are.
    friend bool operator==(const TBrush&, const TBrush&) = default;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

}  // namespace varnel
