#pragma once
// TSvgWriter: a paint device that writes SVG while it is painted on. Each shape leaves as the
// painter draws it, through a sink of bytes, so that a picture of a million shapes needs the
// memory of one (and a small buffer), and nothing waits for the end.
//
// Units: the device's pixels are the picture's units (its viewBox is 0 0 width height, its size
// those pixels at 96 per inch). Coordinates are written to 1/100 of a unit, each point of a path
// after its first relative to the one before (taken from the rounded points, so no error adds up).
// Shapes that follow one another with one style (fill, stroke and pen width, dashes, caps, joins,
// opacity) share it in one group; a shape whose style neither neighbour shares carries it itself.
// Text is text (<text> with its font's family, pixel size, weight and slant), images are embedded
// PNG. A polygon that is only filled and has no area once rounded is left out. Clipping is not
// written, and a gradient or pattern paints as the painter emulates it (an image).
//
// The sink and Finish behave as TVectorWriter says.

#include "PaintExport.h"
#include "VectorWriter.h"

#include <QSize>
#include <QString>

namespace varnel {

class VARNEL_PAINT_EXPORT TSvgWriter : public TVectorWriter {
public:
    // size: pixels; title: the document's <title>, none if empty.
    TSvgWriter(QSize size, const QString& title, Sink sink);
};

}  // namespace varnel
