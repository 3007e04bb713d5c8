/*
 * Holds what the readers share: raising a refusal with its position, loading a file whole, and
 * allocating a grid after its size has been checked. Refuse is the common way out for bad data,
 * while failures to open or read raise EInOutError directly. MakeGrid runs CheckGridSize itself,
 * and a reader may call that earlier to protect its own arithmetic.
 */
#include "ReaderSupport.h"

#include "ReadError.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <unistd.h>

namespace varnel {

// The message is built from the parameters, because the base class is initialised before the
// members exist.
EReadError::EReadError(const std::string& file, std::uint64_t line, std::uint64_t column, const std::string& reason)
    : EInOutError(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason),
      file_(file), line_(line), column_(column), reason_(reason)
{
}

void Refuse(const std::string& file, std::uint64_t line, std::uint64_t column, const std::string& reason)
{
    throw EReadError(file, line, column, reason);
}

std::string FileName(const std::filesystem::path& file)
{
    return file.string();
}

std::uint64_t PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // An unknown value becomes the largest number, so the comparisons with the memory do not
    // refuse a file for it.
    if (pages <= 0 || pageSize <= 0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::string ReadWholeFile(const std::filesystem::path& file)
{
    const std::string name = FileName(file);
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        throw EInOutError(name + ": is a folder, not a file");
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw EInOutError(name + ": cannot be opened: " + std::strerror(errno));
    // The size is found by seeking to the end; tellg gives -1 where that fails. The stream is back
    // at the start before the one check for both seeks.
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (size < 0 || !stream)
        throw EInOutError(name + ": cannot be read");
    if (static_cast<std::uint64_t>(size) > PhysicalMemory())
        Refuse(name, 1, 1, "the file of " + std::to_string(size) + " bytes is larger than the memory");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A read that comes up short sets the stream's fail state, so a file that shrank is not
    // returned partly filled.
    if (!stream.read(bytes.data(), size))
        throw EInOutError(name + ": cannot be read");
    return bytes;
}

namespace {

std::string Size(std::uint64_t rows, std::uint64_t columns)
{
    return std::to_string(rows) + " x " + std::to_string(columns) + " points";
}

}  // namespace

void CheckGridSize(const std::string& file, std::uint64_t line, std::uint64_t column, std::uint64_t rows,
    std::uint64_t columns, std::size_t maxPoints)
{
    if (rows == 0 || columns == 0)
        Refuse(file, line, column, "no data");
    // Must come before the products below: with both sides within INT_MAX, rows * columns stays
    // under 2^62, whereas 2^32 x 2^32 would wrap to 0 and pass.
    if (rows > INT_MAX || columns > INT_MAX)
        Refuse(file, line, column, Size(rows, columns) + ": a side beyond " + std::to_string(INT_MAX));
    if (rows * columns > maxPoints)
        Refuse(file, line, column, Size(rows, columns) + " exceed the limit of " + std::to_string(maxPoints));
    if (rows * columns > PhysicalMemory() / sizeof(TPoint3D))
        Refuse(file, line, column, Size(rows, columns) + " need more than the memory");
}

TGrid MakeGrid(const std::string& file, std::uint64_t line, std::uint64_t column, std::uint64_t rows,
    std::uint64_t columns, std::size_t maxPoints)
{
    CheckGridSize(file, line, column, rows, columns, maxPoints);
    const std::uint64_t count = rows * columns;
    const std::string size = Size(rows, columns);
    TGrid grid;
    // Passing the check against physical memory does not mean that this much is free, so a failed
    // allocation becomes a refusal too.
    try {
        grid.points.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        Refuse(file, line, column, size + " need more memory than can be had");
    }
    grid.rows = static_cast<int>(rows);
    grid.columns = static_cast<int>(columns);
    return grid;
}

// Adds a plain s, so the noun must form its plural that way; 0 gives "0 points".
std::string Count(std::uint64_t n, const std::string& noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string Quoted(std::string_view token)
{
    static const char digits[] = "0123456789abcdef";
    constexpr std::size_t shown = 24;
    std::string text = "\"";
    for (std::size_t i = 0; i < token.size() && i < shown; ++i) {
        // Unsigned, so that c >> 4 is a valid index for bytes above 0x7F: 0x93 becomes \x93.
        const auto c = static_cast<unsigned char>(token[i]);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 15];
        }
    }
    text += '"';
    // The dots follow the closing quote, so they cannot be taken for part of the token.
    if (token.size() > shown)
        text += "...";
    return text;
}

}  // namespace varnel
