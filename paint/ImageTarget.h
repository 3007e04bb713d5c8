#pragma once
// TImageTarget: for its lifetime, a graphic control draws into layers of its own, of a chosen
// logical size and device pixel ratio, exactly as it would draw on a screen of that ratio (the
// same settings, the same pixels); the screen's layer keeps its picture. Picture gives what was
// drawn, transparent where nothing was.
//
// One target at a time per control; the caller owns the target.

#include "PaintExport.h"

#include <QImage>
#include <QSize>

#include <memory>

namespace varnel {

class TSurface;
struct TDrawingTarget;

class VARNEL_PAINT_EXPORT TImageTarget {
public:
    // size: logical pixels; ratio: device pixels per logical pixel (0.25 to 16). A picture of
    // more than 2^28 device pixels, a layer's limit, raises EOutOfResources.
    TImageTarget(TSurface& surface, QSize size, double ratio = 1);
    ~TImageTarget();
    TImageTarget(const TImageTarget&) = delete;
    TImageTarget& operator=(const TImageTarget&) = delete;

    // What was drawn so far, in device pixels (size times ratio), premultiplied ARGB with the
    // ratio as its device pixel ratio; null for an empty size. EOutOfResources where its memory
    // was refused.
    QImage Picture() const;

private:
    TSurface& surface_;
    std::unique_ptr<TDrawingTarget> target_;
};

}  // namespace varnel
