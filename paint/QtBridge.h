#pragma once
// Conversions between the toolkit's value types and Qt's. Internal to the toolkit: the component
// and the demo never see Qt types.

#include "PaintExport.h"

#include "Font.h"
#include "Types.h"

#include <QColor>
#include <QFont>
#include <QRect>

namespace varnel {

inline QColor ToQColor(TColor color)
{
    return QColor(int(color >> 16 & 0xFF), int(color >> 8 & 0xFF), int(color & 0xFF));
}

inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

inline TRect ToTRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The face, or the system's sans-serif where it is missing; the height as the font's own
// convention says. The escapement is not part of a QFont: painting rotates instead.
VARNEL_PAINT_EXPORT QFont ToQFont(const TFont& font);

}  // namespace varnel
