#pragma once
// The data files the explorer opens, and which reader takes each one.
//
// Format by the name's suffix (case ignored): .npy a NumPy array, .png a grey height map, .xyz
// x y z blocks. Any other file is text, told apart by its content: x y z blocks when its first
// line of values holds three values and a blank line later separates two lines of values (gnuplot's
// grid form), else a matrix of heights. A format given by name (--format) overrides both; a
// nonuniform matrix (coordinates in its first row and column) is only ever read when asked for.
//
// Every point's z is multiplied by zScale (a PNG's grey levels through the reader's own scale);
// 1 keeps the file's values bit for bit. Names are bytes, as the system takes them
// (QFile::encodeName's form), and stand in messages as PrintableName shows them.

#include "Grid.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

enum class DataFormat { Auto, Matrix, Nonuniform, Xyz, Npy, Png };

struct DataSource {
    QByteArray file;  // empty: none
    DataFormat format = DataFormat::Auto;
    double zScale = 1;

    bool operator==(const DataSource&) const = default;
};

// "matrix", "nonuniform", "xyz", "npy", "png"; "auto" for Auto.
const char* FormatName(DataFormat format);
std::optional<DataFormat> FormatNamed(const QByteArray& name);

// The format a file of this name and these bytes is read as: format itself unless it is Auto.
DataFormat FormatOf(const QByteArray& file, std::string_view bytes, DataFormat format);

// The file's grid, whole: EReadError ("file:line:column: reason") for a malformed file,
// EInOutError for one that cannot be read or whose every point is a hole (nothing to show).
varnel::TGrid ReadDataFile(const DataSource& source);

// The name as messages show it: one line, bytes that are not UTF-8 escaped.
std::string ShownName(const QByteArray& file);
