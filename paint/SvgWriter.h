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
// A sink that throws stops the writing (the painter goes on, drawing nothing), and Finish raises
// what it threw: no exception crosses the painter. Finish ends the document; the device must not
// be painted on after it. One painter at a time; a later painter goes on the same picture.

#include "PaintExport.h"

#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>

namespace varnel {

class TSvgEngine;

class VARNEL_PAINT_EXPORT TSvgWriter : public QPaintDevice {
public:
    // Where the document's text goes, piece by piece as it is drawn; it may raise to stop.
    using Sink = std::function<void(std::string_view)>;
    // size: pixels; title: the document's <title>, none if empty.
    TSvgWriter(QSize size, const QString& title, Sink sink);
    ~TSvgWriter() override;
    TSvgWriter(const TSvgWriter&) = delete;
    TSvgWriter& operator=(const TSvgWriter&) = delete;

    // The engine that turns a painter's calls into SVG elements.
    QPaintEngine* paintEngine() const override;
    // Closes what is open, hands the last bytes to the sink and raises the sink's failure, if any.
    void Finish();

protected:
    // The device's size in pixels, at 96 per inch.
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize size_;
    std::unique_ptr<TSvgEngine> engine_;
};

}  // namespace varnel
