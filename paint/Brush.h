#pragma once
// See Pen.h: a value type copied by assignment.

#include "PaintExport.h"

#include "Types.h"

namespace varnel {

enum TBrushStyle { bsSolid, bsClear };

class VARNEL_PAINT_EXPORT TBrush {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle value) { style_ = value; }

    friend bool operator==(const TBrush&, const TBrush&) = default;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

}  // namespace varnel
