#pragma once
// Text matrices of heights: one row of the grid per line, values separated by blanks or by commas
// (a line with a comma is split at its commas, where an empty field is a hole), '#' comments and
// blank lines ignored, "nan" a hole. Heights are read as doubles in the file's units. In the
// Heights layout point (row, column) is (column, row, height): x the column index, y the row
// index, row 0 the first line of values. In the Nonuniform layout (gnuplot's "nonuniform matrix")
// the first line holds the x coordinate of each column after a corner value that is ignored, and
// each later line starts with its row's y coordinate; coordinates cannot be holes. Every line of
// values must have as many as the first. The grid belongs to the caller; a malformed file raises
// EReadError and gives nothing.

#include "ReadersExport.h"

#include "Grid.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnel {

// Where a matrix's x and y come from: the indices, or the file's first line and column.
enum class TMatrixLayout { Heights, Nonuniform };

// How a matrix is read.
struct VARNEL_READERS_EXPORT TMatrixOptions {
    TMatrixLayout layout = TMatrixLayout::Heights;  // where x and y come from
    std::size_t maxPoints = DefaultMaxPoints;       // more points are refused
};

// The file's grid; EInOutError where it cannot be read, or is larger than the memory.
VARNEL_READERS_EXPORT TGrid ReadMatrixFile(const std::filesystem::path& file, const TMatrixOptions& options = {});
// The text of a file; name is the file's name in messages.
VARNEL_READERS_EXPORT TGrid ParseMatrix(std::string_view text, const std::string& name, const TMatrixOptions& options = {});

}  // namespace varnel
