#pragma once
// Text lists of "x y z" points in blocks (gnuplot's grid form): each block of consecutive lines is
// one row of the grid, blocks are separated by one or more blank lines, and every block must hold
// as many points as the first. Three values a line, separated by blanks or by commas (a line with a
// comma is split at its commas, where an empty field is a hole); '#' comments are ignored (a line
// holding only a comment separates nothing). Values are doubles in the file's units, taken as they
// are: point (row, column) is the column-th point of the row-th block; a NaN or empty value makes
// its point a hole. The grid belongs to the caller; a malformed file raises EReadError (a ragged
// block at its first line) and gives nothing.

#include "ReadersExport.h"

#include "Grid.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnel {

// How a list of points is read.
struct VARNEL_READERS_EXPORT TXyzOptions {
    std::size_t maxPoints = DefaultMaxPoints;  // more points are refused
};

// The file's grid; EInOutError where it cannot be read, or is larger than the memory.
VARNEL_READERS_EXPORT TGrid ReadXyzFile(const std::filesystem::path& file, const TXyzOptions& options = {});
// The text of a file; name is the file's name in messages.
VARNEL_READERS_EXPORT TGrid ParseXyz(std::string_view text, const std::string& name, const TXyzOptions& options = {});

}  // namespace varnel
