#pragma once
// Pictures of a VarnelWidget's scene, or of any scene on a bare control, as an image or a file:
// PNG (or any raster format Qt writes) at a chosen size and scale factor on a chosen background,
// SVG and PDF as true vector pictures (paths and text, in the screen's coordinates: one logical
// pixel is one unit, in PDF one point). The format follows the file name's suffix.
//
// The scene runs with the control's drawing redirected, so the screen keeps its picture; it must
// start with Clear, as every scene does. A file that cannot be written raises EInOutError (a
// std::runtime_error) whose message names the path on one line and gives the reason; the file is
// written as AtomicFile.h says (through symbolic links, keeping its mode, a read-only file
// refused), and nothing half-written is ever left under its name. A picture of more than 2^28
// device pixels (size times scale), or one whose memory the system refuses, raises
// EOutOfResources before the scene runs or as the memory is refused; so does depth or shading
// (a depth test, hidden lines, filled meshes) beyond 2^26 pixels. An error the scene raises
// propagates unchanged.

#include "WidgetExport.h"
#include "PictureFile.h"
#include "VarnelWidget.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace varnel {

// Options for every export: size (logical pixels; empty: the control's present size), scale
// (device pixels per logical pixel, raster only) and background (TPictureBackground).
using ExportOptions = TPictureOptions;

// The scene on the control as an image of size times scale pixels.
VARNEL_WIDGET_EXPORT QImage RenderScene(TVarnel& control, const VarnelWidget::Scene& scene, const ExportOptions& options = {});
// The scene on the control written to path.
VARNEL_WIDGET_EXPORT void ExportScene(TVarnel& control, const VarnelWidget::Scene& scene, const QString& path,
                 const ExportOptions& options = {});
// The same, the file named by the bytes the system takes (QFile::encodeName's form): a name that
// is not UTF-8, as a command line may give, is written under exactly those bytes.
VARNEL_WIDGET_EXPORT void ExportSceneToEncodedPath(TVarnel& control, const VarnelWidget::Scene& scene, const QByteArray& encodedPath,
                              const ExportOptions& options = {});

}  // namespace varnel
