#pragma once
// Pictures of a graphic control out of the program: an image at any size and scale factor, and
// files in PNG (or any raster format Qt writes), SVG and PDF, chosen by the file name's suffix.
//
// A scene is a function that draws the whole picture on the control, starting with its Clear, as
// the program draws it on screen. It runs with the control's drawing redirected (see
// TImageTarget, TPainterTarget), so the screen keeps its picture. Raster pictures are the very
// pixels the control draws at that ratio; SVG and PDF are vector pictures in the screen's
// coordinates (a logical pixel is a unit, in PDF a point): lines and polygons as paths, text as
// text, no bitmap. SVG is written by TSvgWriter (SvgWriter.h), PNG by EncodePng (PngWriter.h).
//
// A file is written as AtomicFile.h says: through a symbolic link to its target, keeping an
// existing file's mode, refusing a read-only one, and never leaving anything half-written under
// the final name. SVG and PDF stream into the temporary file while the scene draws, raster
// formats are made in memory first. Paths are bytes as the system takes them (QFile::encodeName's
// form). A failure raises EInOutError naming the path on one line, with the system's reason.
//
// A raster picture of more than 2^28 device pixels (size times scale, a layer's limit) raises
// EOutOfResources before the scene runs; so does memory the system refuses for it, never an
// empty picture.

#include "PaintExport.h"

#include "Exceptions.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <functional>
#include <string>

namespace varnel {

class TSurface;

// What a picture lies on.
enum class TPictureBackground {
    Transparent,  // nothing under the picture (white in formats without transparency)
    White,        // opaque white
    Parent,       // the background colour the control's parent shows on screen
};

// How a picture is made; the defaults give the control's own picture at ratio 1, transparent.
struct VARNEL_PAINT_EXPORT TPictureOptions {
    QSize size;        // logical pixels; empty: the control's size
    double scale = 1;  // device pixels per logical pixel, for raster formats (0.25 to 16)
    TPictureBackground background = TPictureBackground::Transparent;  // what the picture lies on
};

// The scene as an image of size times scale pixels (device pixel ratio scale) on the background;
// transparent (or the background) where the scene drew nothing, null only for an empty size.
VARNEL_PAINT_EXPORT QImage RenderPicture(TSurface& surface, const std::function<void()>& scene,
                     const TPictureOptions& options = {});

// Writes the scene to path in the format its suffix names (case ignored): svg, pdf, or a raster
// format Qt writes (png, jpg, bmp, ...). EInOutError for an unknown suffix or a file that cannot
// be written.
VARNEL_PAINT_EXPORT void SavePicture(TSurface& surface, const std::function<void()>& scene, const std::string& path,
                 const TPictureOptions& options = {});

// An image as a PNG file, fast (EncodePng, PngWriter.h): a palette for at most 256 colours, else
// one filter chosen for the image and zlib's fastest level. Any PNG reader opens it. EInOutError
// on failure.
VARNEL_PAINT_EXPORT void WritePng(const QImage& image, const std::string& path);

}  // namespace varnel
