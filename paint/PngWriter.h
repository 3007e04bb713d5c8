#pragma once
// EncodePng: an image as the bytes of a PNG file, made for speed at a size close to a careful
// encoder's.
//
// An image of at most 256 colours is stored with a palette (1, 2, 4 or 8 bits a pixel, as few as
// its colours need; transparency in the palette), rows unfiltered, as PNG advises for palettes.
// Any other is RGB where every pixel is opaque, else RGBA with straight alpha, every row under the
// one filter (none, sub, up, average or Paeth) that a sample of its rows says leaves the smallest
// residues (the sum of their magnitudes, libpng's measure); zlib's fastest level then packs it,
// with run-length matching for filtered colour. Any PNG reader opens it, and gives back the
// image's pixels exactly (premultiplied alpha, as the image holds them, undone and redone).
//
// std::bad_alloc when memory is refused; the size of a picture is its caller's to cap.

#include "PaintExport.h"

#include <QImage>

#include <string>

namespace varnel {

// The filter a truecolour PNG's rows get (the PNG filter types).
enum class TPngFilter { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// The image as the bytes of a PNG file: with a palette where it has at most 256 colours, else in
// colour with the filter ChoosePngFilter picks.
VARNEL_PAINT_EXPORT std::string EncodePng(const QImage& image);

// The filter EncodePng gives the image's rows if it stores it in colour (not with a palette).
VARNEL_PAINT_EXPORT TPngFilter ChoosePngFilter(const QImage& image);

}  // namespace varnel
