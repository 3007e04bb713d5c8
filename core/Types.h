#pragma once
// Small value types shared by the drawing surface and the controls. Pixel coordinates are
// 32-bit, relative to a control's top-left corner, y growing downwards.

#include "CoreExport.h"

#include <cstdint>

namespace varnel {

// 0xRRGGBB.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0x0000FF;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clWindowText = clBlack;
inline constexpr TColor clBtnFace = 0xF0F0F0;

struct VARNEL_CORE_EXPORT TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive.
struct VARNEL_CORE_EXPORT TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    std::int32_t Width() const { return Right - Left; }
    std::int32_t Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// How a control sits inside its parent's client area. Siblings take their place in this order:
// top, bottom, left, right, then client takes what is left.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

}  // namespace varnel
