#pragma once
// Small value types shared by the drawing surface and the controls. Pixel coordinates are
// 32-bit, relative to a control's top-left corner, y growing downwards.

#include "CoreExport.h"

#include <cstdint>

namespace varnel {

// 0xRRGGBB.
using TColor = std::uint32_t;

// Named colours.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0x0000FF;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clWindowText = clBlack;  // the system's colour of text, as a fixed value
inline constexpr TColor clBtnFace = 0xF0F0F0;    // the system's face of buttons and panels, fixed

// A pixel position.
struct VARNEL_CORE_EXPORT TPoint {
    // Pixels rightwards and downwards from the origin.
    std::int32_t X = 0;
    std::int32_t Y = 0;
    // Equal when both coordinates are.
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive.
struct VARNEL_CORE_EXPORT TRect {
    // The edges in pixels, Right and Bottom just outside, and the size they span.
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    std::int32_t Width() const { return Right - Left; }
    std::int32_t Height() const { return Bottom - Top; }
    // Equal when every edge is.
    friend bool operator==(const TRect&, const TRect&) = default;
};

// How a control sits inside its parent's client area. Siblings take their place in this order:
// top, bottom, left, right, then client takes what is left.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

}  // namespace varnel
