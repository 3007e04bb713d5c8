/*
 * Feeds one input to the parser of its family and holds the outcome to strict checks. An accepted
 * grid goes through CheckGrid first, and the matrix, XYZ and npy cases then write it out again in
 * their own format, parse that text or file and compare the two grids with ExpectSame. PNG has no
 * writer here, so its heights are checked directly. A refusal goes to CheckRefusal instead. A
 * broken rule at any of these points ends in Fail, which aborts the process.
 */
#include "ReaderFuzz.h"

#include "MatrixReader.h"
#include "NpyReader.h"
#include "PngHeightMap.h"
#include "ReadError.h"
#include "XyzReader.h"

#include <QtGlobal>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace varnel {

namespace {

// Small enough that every accepted input is read in well under a millisecond.
constexpr std::size_t FuzzMaxPoints = 1 << 16;

// Aborts instead of throwing, so the EReadError handler in FuzzReader cannot swallow a failed
// check.
[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "reader fuzz: %s\n", what.c_str());
    std::abort();
}

// Plain equality is wrong twice here: NaN differs from itself, and 0.0 equals -0.0. Two NaNs count
// as the same whatever their bits, while zeros must agree in sign.
bool Same(Extended a, Extended b)
{
    if (Math::IsNaN(a) || Math::IsNaN(b))
        return Math::IsNaN(a) && Math::IsNaN(b);
    return a == b && Math::SignBit(a) == Math::SignBit(b);
}

void ExpectSame(const TGrid& a, const TGrid& b, const char* what)
{
    // Sizes come first, because the loop below indexes both point lists with the bounds of the
    // first.
    if (a.rows != b.rows || a.columns != b.columns || a.points.size() != b.points.size())
        Fail(std::string(what) + ": another size");
    for (std::size_t i = 0; i < a.points.size(); ++i)
        if (!Same(a.points[i].X, b.points[i].X) || !Same(a.points[i].Y, b.points[i].Y) || !Same(a.points[i].Z, b.points[i].Z))
            Fail(std::string(what) + ": another point " + std::to_string(i));
}

void CheckGrid(const TGrid& grid, bool onIndices)
{
    // Both factors are widened before multiplying: 65536 rows by 65536 columns would overflow an
    // int. Passing this also keeps the indexing below within the points. NaN coordinates are let
    // through; only infinities are rejected.
    if (grid.rows <= 0 || grid.columns <= 0 ||
        grid.points.size() != static_cast<std::size_t>(grid.rows) * static_cast<std::size_t>(grid.columns) ||
        grid.points.size() > FuzzMaxPoints)
        Fail("a grid of the wrong size");
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c) {
            const TPoint3D& p = grid(r, c);
            if (Math::IsInf(p.X) || Math::IsInf(p.Y) || Math::IsInf(p.Z))
                Fail("an infinite coordinate");
            if (onIndices && (p.X != c || p.Y != r))
                Fail("heights off their column and row");
        }
}

// The refusal names the file and a position inside it.
void CheckRefusal(const EReadError& error, std::string_view bytes, bool binary)
{
    const std::string expected = error.File() + ":" + std::to_string(error.Line()) + ":" + std::to_string(error.Column()) +
        ": " + error.Reason();
    if (error.what() != expected || error.File() != "fuzz" || error.Reason().empty())
        Fail(std::string("a malformed message: ") + error.what());
    if (binary) {
        if (error.Line() != 1 || error.Column() < 1 || error.Column() > bytes.size() + 1)
            Fail(std::string("a position outside the file: ") + error.what());
        return;
    }
    std::uint64_t line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size() && line < error.Line(); ++i)
        if (bytes[i] == '\n') {
            ++line;
            start = i + 1;
        }
    // On a last line without a newline, find gives npos, and the minimum turns that into the size.
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    if (line != error.Line() || error.Column() < 1 || error.Column() > end - start + 1)
        Fail(std::string("a position outside the file: ") + error.what());
}

// The shortest digits that read back to the same double. Only a value that a double holds exactly
// can therefore survive the round trip.
std::string Decimal(Extended value)
{
    if (Math::IsNaN(value))
        return "nan";
    char text[32];
    // to_chars writes no terminating zero, so the returned end pointer bounds the string.
    return std::string(text, std::to_chars(text, text + sizeof text, static_cast<double>(value)).ptr);
}

void MatrixRoundTrip(const TGrid& grid, TMatrixLayout layout)
{
    const bool nonuniform = layout == TMatrixLayout::Nonuniform;
    std::string text;
    // The nonuniform layout starts with a corner number and the X of each column, taken from row
    // 0; each later line starts with its row's Y, taken from column 0. With X 1, 2 and Y 5, 6 the
    // lines begin "0 1 2", "5" and "6".
    if (nonuniform) {
        text = "0";
        for (int c = 0; c < grid.columns; ++c)
            text += " " + Decimal(grid(0, c).X);
        text += "\n";
    }
    for (int r = 0; r < grid.rows; ++r) {
        if (nonuniform)
            text += Decimal(grid(r, 0).Y) + " ";
        for (int c = 0; c < grid.columns; ++c)
            text += (c ? " " : "") + Decimal(grid(r, c).Z);
        text += "\n";
    }
    // A refusal here is caught by the same handler as one of the original input, where
    // CheckRefusal accepts no file name but "fuzz".
    ExpectSame(grid, ParseMatrix(text, "again", {layout, FuzzMaxPoints}), "the matrix written again");
}

void XyzRoundTrip(const TGrid& grid)
{
    std::string text;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c) {
            const TPoint3D& p = grid(r, c);
            text += Decimal(p.X) + "," + Decimal(p.Y) + "," + Decimal(p.Z) + "\n";
        }
        // The blank line ends a row; nothing else in the text tells how many columns there are.
        text += "\n";
    }
    ExpectSame(grid, ParseXyz(text, "again", {FuzzMaxPoints}), "the points written again");
}

// As big-endian float64 points in Fortran order: the other way round from numpy's default.
void NpyRoundTrip(const TGrid& grid)
{
    const std::string dictionary = "{'descr': '>f8', 'fortran_order': True, 'shape': (" + std::to_string(grid.rows) + ", " +
        std::to_string(grid.columns) + ", 3), }\n";
    // The explicit length keeps the zero byte that ends the literal's version number. The
    // dictionary's length follows, low byte first: a 2 by 3 grid has 62 bytes, written as 3E 00.
    std::string file = std::string("\x93NUMPY\x01\x00", 8);
    file += static_cast<char>(dictionary.size() & 0xFF);
    file += static_cast<char>(dictionary.size() >> 8);
    file += dictionary;
    // In Fortran order the first index runs fastest, so rows are innermost and the coordinate
    // outermost: every X comes before the first Y.
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < grid.columns; ++c)
            for (int r = 0; r < grid.rows; ++r) {
                const TPoint3D& p = grid(r, c);
                const std::uint64_t bits = std::bit_cast<std::uint64_t>(static_cast<double>(k == 0 ? p.X : k == 1 ? p.Y : p.Z));
                // Highest byte first, as '>f8' promises: 1.0 begins 3F F0.
                for (int b = 7; b >= 0; --b)
                    file += static_cast<char>(bits >> (8 * b) & 0xFF);
            }
    ExpectSame(grid, ParseNpy(file, "again", {FuzzMaxPoints}), "the .npy written again");
}

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

bool ReaderFamilyNamed(std::string_view name, TReaderFamily& family)
{
    // A folder may be given with trailing slashes, which would hide the suffix.
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    const struct {
        const char* suffix;
        TReaderFamily family;
    } names[] = {{"matrix", TReaderFamily::Matrix}, {"xyz", TReaderFamily::Xyz}, {"npy", TReaderFamily::Npy}, {"png", TReaderFamily::Png}};
    for (const auto& entry : names)
        if (name.ends_with(entry.suffix)) {
            family = entry.family;
            return true;
        }
    // The caller's family is left unset here, so it must not be used after false.
    return false;
}

void FuzzReader(TReaderFamily family, const std::uint8_t* data, std::size_t size)
{
    // libpng's complaints about damaged data are expected; they would flood the fuzzer's output.
    static const QtMessageHandler previous = qInstallMessageHandler(QuietMessages);
    (void)previous;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool binary = family == TReaderFamily::Npy || family == TReaderFamily::Png;
    // Runs parsing and checks together. Only EReadError is handled; other exceptions pass on to
    // the caller.
    const auto read = [&](auto parse) {
        try {
            parse();
        } catch (const EReadError& error) {
            CheckRefusal(error, bytes, binary);
        }
    };
    switch (family) {
    case TReaderFamily::Matrix:
        // Each layout has its own read call, so a refusal in one does not skip the other.
        for (const TMatrixLayout layout : {TMatrixLayout::Heights, TMatrixLayout::Nonuniform})
            read([&] {
                const TGrid grid = ParseMatrix(bytes, "fuzz", {layout, FuzzMaxPoints});
                CheckGrid(grid, layout == TMatrixLayout::Heights);
                MatrixRoundTrip(grid, layout);
            });
        break;
    case TReaderFamily::Xyz:
        read([&] {
            const TGrid grid = ParseXyz(bytes, "fuzz", {FuzzMaxPoints});
            CheckGrid(grid, false);
            XyzRoundTrip(grid);
        });
        break;
    case TReaderFamily::Npy:
        read([&] {
            const TGrid grid = ParseNpy(bytes, "fuzz", {FuzzMaxPoints});
            CheckGrid(grid, false);
            NpyRoundTrip(grid);
        });
        break;
    case TReaderFamily::Png:
        read([&] {
            const TGrid grid = ParsePngHeightMap(bytes, "fuzz", {1, FuzzMaxPoints});
            CheckGrid(grid, true);
            // A grey level is a whole number that fits 16 bits, 0 to 65535; NaN heights are
            // exempt.
            for (const TPoint3D& p : grid.points)
                if (!Math::IsNaN(p.Z) && (p.Z < 0 || p.Z > 65535 || p.Z != Math::Floor(p.Z)))
                    Fail("a height that is no grey level");
        });
        break;
    }
}

}  // namespace varnel
