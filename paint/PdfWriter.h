#pragma once
// TPdfWriter: a paint device that writes a one-page PDF while it is painted on. Each shape leaves
// as the painter draws it, deflated, through a sink of bytes, so that a picture of a million
// shapes needs the memory of one (and a small buffer), and nothing waits for the end.
//
// Units: the page is the device's size in points, one point per pixel (72 per inch).
// Coordinates are written to 1/100 of a pixel (the page's content is scaled by a hundredth, so
// they are whole numbers). Colours, pen widths, caps, joins and dashes are written only where they
// change from the shape before; transparency goes through a graphics state per pair of fill and
// stroke alphas. Text is filled glyph outlines (no font is embedded, and the page shows what the
// painter's fonts drew); images are deflated RGB with a soft mask for their alpha. A polygon that
// is only filled and has no area once rounded is left out. Shapes are written as they are given,
// no outline added: neighbouring cells of a filled mesh show no seam because the mesh renderer
// overlaps them for a vector picture (a hairline of the fill's colour would widen the picture's
// edges and double the content). Clipping is not written, and a gradient or pattern paints as the
// painter emulates it (an image). The document has no date and no identifier, so the same
// painting gives the same bytes.
//
// The sink and Finish behave as TVectorWriter says.

#include "PaintExport.h"
#include "VectorWriter.h"

#include <QSize>
#include <QString>

namespace varnel {

class VARNEL_PAINT_EXPORT TPdfWriter : public TVectorWriter {
public:
    // size: pixels, the page's points; title: the document's title, none if empty. Its creator
    // is Varnel.
    TPdfWriter(QSize size, const QString& title, Sink sink);
};

}  // namespace varnel
