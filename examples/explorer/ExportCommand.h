#pragma once
// The explorer's command line for scripts and CI:
//   varnel-explorer --export FILE [--size WxH] [--scale S] [--longitude L] [--latitude B] [--antialias]
//                   [--density N] [--mesh-style wireframe|hidden|dashed|filled|filled-wireframe]
//                   [--smooth-shading] [--depth]
//                   [DATA [--format matrix|nonuniform|xyz|npy|png] [--z-scale S]]
//   varnel-explorer --help
// writes the main view's picture of DATA or of the built-in surface (format by FILE's suffix: png
// or another raster format, svg, pdf) and exits, with no window shown and no display needed;
//   varnel-explorer [DATA [--format F] [--z-scale S]]
// opens the window, showing DATA if given (DataFile.h says how its format is told).

#include "DataFile.h"

#include <QStringList>
#include <QTextStream>

#include <optional>

// Whether the arguments ask for the command line rather than the window (an option other than
// DATA's own): the caller then picks the offscreen platform before the application starts.
bool IsExportCommand(int argc, char** argv);

// Runs the command line given the program's arguments (its name first); the exit status, 0 on
// success, with usage or a one-line message on err (2) for bad arguments (the window's too), a
// data file that cannot be read or is malformed ("DATA:line:column: reason") or a file that cannot
// be written. std::nullopt when the arguments are the window's, which then go to *windowData
// (if given). argv's names are taken as the bytes the user typed, so a name that is not UTF-8 is read
// and written under exactly that name; a QStringList's as QFile::encodeName gives it.
std::optional<int> RunExportCommand(int argc, const char* const* argv, QTextStream& out, QTextStream& err,
                                    DataSource* windowData = nullptr);
std::optional<int> RunExportCommand(const QStringList& arguments, QTextStream& out, QTextStream& err,
                                    DataSource* windowData = nullptr);
