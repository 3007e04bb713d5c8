#pragma once
// What the readers share (internal, not installed): refusing at a position, reading a file whole
// within the memory there is, and making a grid of a checked size.

#include "ReadersExport.h"

#include "Grid.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnel {

[[noreturn]] void Refuse(const std::string& file, std::uint64_t line, std::uint64_t column, const std::string& reason);

// The name a file's messages carry: its path as the caller gave it.
VARNEL_READERS_EXPORT std::string FileName(const std::filesystem::path& file);

// The physical memory of the machine in bytes; the largest std::uint64_t where it cannot be told.
VARNEL_READERS_EXPORT std::uint64_t PhysicalMemory();

// Raises EInOutError where the file cannot be opened or read, and refuses at 1:1 a file larger
// than the memory before reading it.
VARNEL_READERS_EXPORT std::string ReadWholeFile(const std::filesystem::path& file);

// Refuses at (line, column) an empty grid, a side beyond int, more than maxPoints points, or more
// than the memory holds; what passes has rows * columns * sizeof(TPoint3D) within 64 bits.
VARNEL_READERS_EXPORT void CheckGridSize(const std::string& file, std::uint64_t line, std::uint64_t column, std::uint64_t rows,
    std::uint64_t columns, std::size_t maxPoints);

// A grid of rows x columns points, every point still to be set, once CheckGridSize passes.
VARNEL_READERS_EXPORT TGrid MakeGrid(const std::string& file, std::uint64_t line, std::uint64_t column, std::uint64_t rows,
    std::uint64_t columns, std::size_t maxPoints);

// "1 point", "2 points".
VARNEL_READERS_EXPORT std::string Count(std::uint64_t n, const std::string& noun);

// At most the first 24 bytes of a token, quoted, with what is not printable ASCII escaped.
VARNEL_READERS_EXPORT std::string Quoted(std::string_view token);

}  // namespace varnel
