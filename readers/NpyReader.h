#pragma once
// NumPy .npy files (format versions 1.0, 2.0 and 3.0) of float32 or float64 in either byte order
// ('<f4', '>f4', '<f8', '>f8'), in C or Fortran order. A shape (rows, columns) holds heights: point
// (row, column) is (column, row, height), x the column index and y the row index. A shape (rows,
// columns, 3) holds points: element [row, column, 0..2] is that point's x, y and z. Values are in
// the file's units; a NaN makes its point a hole, an infinity is refused. The header is read by a
// parser of our own that takes only a dictionary of exactly 'descr', 'fortran_order' and 'shape';
// anything else is refused. Positions in messages are byte offsets: line 1, column = offset + 1.
// The grid belongs to the caller; a malformed file raises EReadError and gives nothing, and a
// shape beyond maxPoints or the memory is refused before the data is read.

#include "ReadersExport.h"

#include "Grid.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnel {

// How a .npy file is read.
struct VARNEL_READERS_EXPORT TNpyOptions {
    std::size_t maxPoints = DefaultMaxPoints;  // a larger shape is refused
};

// The file's grid; EInOutError where it cannot be opened or read.
VARNEL_READERS_EXPORT TGrid ReadNpyFile(const std::filesystem::path& file, const TNpyOptions& options = {});
// The bytes of a file; name is the file's name in messages.
VARNEL_READERS_EXPORT TGrid ParseNpy(std::string_view bytes, const std::string& name, const TNpyOptions& options = {});

}  // namespace varnel
