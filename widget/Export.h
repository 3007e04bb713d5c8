#pragma once
// Pictures of a VarnelWidget's scene, or of any scene on a bare control, as an image or a file:
// PNG (or any raster format Qt writes) at a chosen size and scale factor on a chosen background,
// SVG and PDF as true vector pictures (paths and text, in the screen's coordinates: one logical
// pixel is one unit, in PDF one point). The format follows the file name's suffix.
//
// The scene runs with the control's drawing redirected, so the screen keeps its picture; it must
// start with Clear, as every scene does. A file that cannot be written raises EInOutError (a
// std::runtime_error) whose message names the path; nothing half-written is left under that name.
// An error the scene raises propagates unchanged.

#include "WidgetExport.h"
#include "PictureFile.h"
#include "VarnelWidget.h"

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

}  // namespace varnel
