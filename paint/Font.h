#pragma once
// See Pen.h: a value type copied by assignment.
//
// Height follows the usual convention: negative is the character height in pixels (the size of
// the em), positive the cell height (ascent plus descent). A face missing on this system falls
// back to the system's sans-serif. Escapement is the rotation of the baseline in tenths of a
// degree, counter-clockwise on screen.

#include "PaintExport.h"

#include "Types.h"

#include <algorithm>
#include <limits>
#include <string>

namespace varnel {

// Flags of a font's Style, combined with |.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// How the canvas draws text: the face, the height, the colour, the style and the escapement; at
// first "MS Sans Serif" (the system's sans-serif here), height -11, plain, in clWindowText.
class VARNEL_PAINT_EXPORT TFont {
public:
    // The face's family name.
    const std::string& Name() const { return name_; }
    void SetName(std::string value) { name_ = std::move(value); }
    // Pixels: negative, the character height (the em); positive, the cell height (ascent plus
    // descent).
    int Height() const { return height_; }
    void SetHeight(int value) { height_ = value; }
    // Points at 96 pixels per inch; a view on Height.
    int Size() const { return int((-static_cast<long long>(height_) * 72 + (height_ < 0 ? 48 : -48)) / 96); }
    // Sets Height to the character height of that many points, rounded.
    void SetSize(int points)
    {
        const long long height = -(static_cast<long long>(points) * 96 + 36) / 72;
        height_ = int(std::clamp<long long>(height, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    // The colour of the text itself (the background is the brush's).
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    // A combination of TFontStyle flags.
    unsigned Style() const { return style_; }
    void SetStyle(unsigned value) { style_ = value; }
    // Tenths of a degree, counter-clockwise on screen.
    int Escapement() const { return escapement_; }
    void SetEscapement(int tenthsOfDegree) { escapement_ = tenthsOfDegree; }

    // Equal when every attribute is.
    friend bool operator==(const TFont&, const TFont&) = default;

private:
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TColor color_ = clWindowText;
    unsigned style_ = 0;
    int escapement_ = 0;
};

}  // namespace varnel
