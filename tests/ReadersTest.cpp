// The data readers: tables of good files (the grid each gives) and bad files (the exact message
// each is refused with), round trips of a grid written by the test in every format, and limits
// that refuse a file before its grid is allocated.
#include "ExtendedSupport.h"
#include "ValueBytes.h"
#include "Grid.h"
#include "MatrixReader.h"
#include "NpyReader.h"
#include "PngHeightMap.h"
#include "ReadError.h"
#include "XyzReader.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace varnel;

namespace {

// Stands for a missing height in the expected points. NaN compares unequal even to itself, so
// grids holding it are compared through Same, not with ==.
constexpr double Hole = std::numeric_limits<double>::quiet_NaN();

// Equal bit for bit, any NaN matching any NaN (a hole has no one pattern).
bool Same(Extended a, Extended b)
{
    // NaN has to be settled before the comparison below, since NaN == NaN is false: if one side is
    // NaN, the other must be too. A hole against a number is therefore a mismatch in either
    // direction.
    if (Math::IsNaN(a) || Math::IsNaN(b))
        return Math::IsNaN(a) && Math::IsNaN(b);
    // == takes -0.0 and 0.0 as equal, so the sign is compared as well. Without it a reader that
    // dropped the minus of "-0" would still pass.
    return a == b && Math::SignBit(a) == Math::SignBit(b);
}

// Text for failure messages only. 21 significant digits are enough to tell apart neighbouring
// values of a 64-bit mantissa, so two points that differ in the last bit don't print alike.
std::string Describe(const TPoint3D& p)
{
    // Each number takes at most 29 characters (sign, 21 digits, point, an exponent such as
    // e-4940), so three of them with the brackets and commas come to 93 and the ending zero still
    // fits.
    char text[160];
    std::snprintf(text, sizeof text, "(%.21Lg, %.21Lg, %.21Lg)", testsupport::ToLongDouble(p.X), testsupport::ToLongDouble(p.Y),
                  testsupport::ToLongDouble(p.Z));
    return text;
}

// Compares a parsed grid with the expected shape and points, given row after row. A failed ASSERT
// leaves this function only, so the calling test goes on with its next file or format.
void ExpectGrid(const TGrid& grid, int rows, int columns, const std::vector<TPoint3D>& points)
{
    ASSERT_EQ(grid.rows, rows);
    ASSERT_EQ(grid.columns, columns);
    // Must hold before the loop, which indexes both vectors with one counter; a grid with fewer
    // points would otherwise be read past its end.
    ASSERT_EQ(grid.points.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TPoint3D& got = grid.points[i];
        // EXPECT rather than ASSERT, so one run reports each wrong point instead of the first
        // alone.
        EXPECT_TRUE(Same(got.X, points[i].X) && Same(got.Y, points[i].Y) && Same(got.Z, points[i].Z))
            << "point " << i << " is " << Describe(got) << ", not " << Describe(points[i]);
    }
    // The mesh sees the grid's own points, row by row.
    const TMeshView view = grid.View();
    // Comparing addresses shows that the view refers to the grid's storage and holds no copy, so
    // it can be used only while the grid lives and its vector is not reallocated.
    EXPECT_EQ(view.points, grid.points.data());
    EXPECT_EQ(view.rows, rows);
    EXPECT_EQ(view.columns, columns);
    // The stride is counted in points, not bytes, and equals the column count because rows follow
    // each other without gaps.
    EXPECT_EQ(view.rowStride, columns);
}

// Heights on the default axes: x the column index, y the row index.
std::vector<TPoint3D> Heights(int columns, const std::vector<double>& z)
{
    // Fills the points in row order from a flat list. With 3 columns, element 4 gets x = 4 % 3 = 1
    // and y = 4 / 3 = 1. The column count must be positive; the row count follows from the length
    // of z.
    std::vector<TPoint3D> points;
    for (std::size_t i = 0; i < z.size(); ++i)
        points.push_back({Extended(i % columns), Extended(i / columns), Extended(z[i])});
    return points;
}

using TParse = std::function<TGrid(std::string_view bytes, const std::string& name)>;

// This and the next four functions turn a parser and its options into the one TParse signature, so
// that a table can mix formats and each case can carry its own limits.
TParse Matrix(TMatrixOptions options = {})
{
    // The options are captured by value because the lambda outlives this call: it is stored in a
    // table and run later.
    return [options](std::string_view bytes, const std::string& name) { return ParseMatrix(bytes, name, options); };
}
TParse Nonuniform(std::size_t maxPoints = DefaultMaxPoints)
{
    // The limit is passed explicitly here because the layout comes first in the options; the
    // default argument keeps the usual limit for cases that don't test it.
    return Matrix({TMatrixLayout::Nonuniform, maxPoints});
}
TParse Xyz(TXyzOptions options = {})
{
    return [options](std::string_view bytes, const std::string& name) { return ParseXyz(bytes, name, options); };
}
TParse Npy(TNpyOptions options = {})
{
    return [options](std::string_view bytes, const std::string& name) { return ParseNpy(bytes, name, options); };
}
TParse Png(TPngHeightOptions options = {})
{
    // For PNG the first option is the z scale and the second the point limit, so {0.5_x} halves
    // the levels and {1, 5} keeps them but allows 5 points.
    return [options](std::string_view bytes, const std::string& name) { return ParsePngHeightMap(bytes, name, options); };
}

// ---- Writers of the binary formats, for the tables and the round trips.

// A .npy file: the magic, the version, the header's length and the header as given.
std::string NpyRaw(int major, const std::string& header, const std::string& data = "")
{
    // The minor version is appended as the character '\0'. An ordinary string literal "\0" would
    // add nothing, as it would be read as empty.
    std::string file = std::string("\x93NUMPY", 6) + char(major) + '\0';
    const std::uint32_t length = std::uint32_t(header.size());
    // The length is little-endian, in 2 bytes for version 1 and 4 for the others: a version 1
    // header of 118 bytes gives 76 00 in hexadecimal. The header is taken as given, valid or not,
    // so the bad files can be built here too.
    for (int i = 0; i < (major == 1 ? 2 : 4); ++i)
        file += char(length >> (8 * i) & 0xFF);
    return file + header + data;
}

// A header as numpy writes it: the dictionary padded with blanks to a multiple of 64, then '\n'.
std::string NpyHeader(const std::string& dictionary, int major = 1)
{
    // The bytes before the header: 6 of magic, 2 of version and 2 or 4 of length. The padding
    // depends on it, so the version given here must be the one given to NpyRaw.
    const std::size_t prefix = major == 1 ? 10 : 12;
    std::string header = dictionary;
    // The 1 is the line end added after the loop. For '<f8', False and (2, 2) the dictionary has
    // 59 characters; 10 + 59 + 1 = 70, so 58 blanks bring the total to 128 and the data starts at
    // column 129. Several expected messages rest on this.
    while ((prefix + header.size() + 1) % 64 != 0)
        header += ' ';
    return header + '\n';
}

std::string NpyDict(const std::string& descr, bool fortran, const std::string& shape)
{
    // The positions in the expected messages depend on this exact spelling. With a three-character
    // type and False, the shape starts 50 characters in, which after the 10 bytes of prefix is
    // column 61; the type's quote is at column 21.
    return "{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") + ", 'shape': " + shape + ", }";
}

std::string NpyFile(const std::string& descr, bool fortran, const std::string& shape, const std::string& data, int major = 1)
{
    // The version goes to both calls: one uses it for the padding, the other for the width of the
    // length field.
    return NpyRaw(major, NpyHeader(NpyDict(descr, fortran, shape), major), data);
}

// The CRC-32 that PNG puts at the end of each chunk, worked out bit by bit, lowest bit first,
// without a table. Empty input gives 0, as the two inversions cancel.
std::uint32_t Crc(std::string_view bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // Through unsigned char, because a plain char of 0x80 or more may be negative and would
        // spread its sign into the upper 24 bits.
        c ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// PNG stores its integers with the high byte first: 100000, or 0x186A0, becomes 00 01 86 A0.
std::string Big32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

std::string Chunk(const std::string& type, const std::string& data)
{
    // The length counts the data alone, while the CRC covers the type and the data but not the
    // length. An empty chunk thus takes 12 bytes, which is what the "no IEND" case cuts off.
    return Big32(std::uint32_t(data.size())) + type + data + Big32(Crc(type + data));
}

// The explicit length fixes the signature at its 8 bytes. Offsets in the PNG tests count from the
// start of this signature.
const std::string PngSignature("\x89PNG\r\n\x1a\n", 8);

std::string Ihdr(std::uint32_t width, std::uint32_t height, int depth, int colour)
{
    // The data is 13 bytes: two sizes of 4, depth, colour type, and three zeros for compression,
    // filter and interlace. The chunk is 25 bytes in total, so with the signature the next chunk
    // starts at offset 33, column 34. Width, depth and colour type fall at columns 17, 25 and 26.
    return Chunk("IHDR", Big32(width) + Big32(height) + char(depth) + char(colour) + std::string(3, '\0'));
}

std::string PngOf(const QImage& image)
{
    // The buffer writes into this array, so the array is declared first and outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT, as ASSERT can be used only in functions that return void. After a failed save the
    // caller gets whatever was written.
    EXPECT_TRUE(image.save(&buffer, "png"));
    return bytes.toStdString();
}

// A grey image of the given levels, 8 or 16 bits a sample.
QImage GreyImage(int columns, const std::vector<int>& levels, bool sixteen)
{
    // The number of levels must be a multiple of the column count; a remainder would be dropped by
    // the division.
    const int rows = int(levels.size()) / columns;
    QImage image(columns, rows, sixteen ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Pixels are written through scanLine because QImage pads each row to a multiple of 4
            // bytes: a row of three 8-bit samples takes 4, so one running index would drift.
            const int level = levels[std::size_t(r * columns + c)];
            if (sixteen) {
                const std::uint16_t sample = std::uint16_t(level);
                // Grayscale16 holds samples in the machine's own byte order, and the PNG writer
                // turns them into the file's order. scanLine counts in bytes, hence 2 * c.
                std::memcpy(image.scanLine(r) + 2 * c, &sample, 2);
            } else {
                // Only the low 8 bits are kept, so levels for an 8-bit image must lie in 0 to 255.
                image.scanLine(r)[c] = uchar(level);
            }
        }
    return image;
}

// The file of a grey image with a tRNS chunk making the given level transparent.
std::string PngWithTransparent(const std::string& png, int level)
{
    // 33 is the end of the signature and IHDR, so the new chunk comes before the image data, where
    // the reader demands it. The level takes 2 bytes, high byte first, even for 8-bit images:
    // level 7 is 00 07.
    return png.substr(0, 33) + Chunk("tRNS", {char(level >> 8), char(level & 0xFF)}) + png.substr(33);
}

// Where a PNG file's first IDAT chunk starts.
std::size_t IdatOffset(const std::string& png)
{
    // The search finds the chunk's type, and the 4 bytes before it are its length field, where the
    // chunk begins. The file must contain an IDAT chunk.
    return png.find("IDAT") - 4;
}

// ---- Good files.

struct GoodFile {
    // Names the case in failure messages and has no effect on parsing.
    const char* what;
    TParse parse;
    std::string bytes;
    int rows, columns;
    // The expected points row after row, whatever the order of the elements in the file.
    std::vector<TPoint3D> points;
};

// The Fortran cases list elements with the first index moving fastest: 1, 4, 2, 5, 3, 6 for a (2,
// 3) shape reads as the rows 1 2 3 and 4 5 6. For points of shape (2, 1, 3) that puts both x
// first, then both y, then both z. The nonuniform cases take x from the first line and y from the
// start of each later one; the corner value leaves no mark in the grid.
std::vector<GoodFile> GoodFiles()
{
    const std::vector<double> z6 = {1, 2, 3, 4, 5, 6};
    // Used twice, as it is and with level 7 made transparent, so those two cases differ only in
    // the tRNS chunk and the hole it makes.
    const std::string png8 = PngOf(GreyImage(3, {0, 7, 255, 128, 1, 2}, false));
    return {
        {"blanks", Matrix(), "1 2 3\n4 5 6\n", 2, 3, Heights(3, z6)},
        {"commas, CRLF, a final line without its end", Matrix(), "1,2,3\r\n4,5,6", 2, 3, Heights(3, z6)},
        {"comments and blank lines", Matrix(), "# heights\n\n1\t2 3 # first\n   \n# more\n4 5   6\n\n", 2, 3, Heights(3, z6)},
        {"empty fields and NaN are holes", Matrix(), "1,,3\nnan,-nan,NaN\n", 2, 3, Heights(3, {1, Hole, 3, Hole, Hole, Hole})},
        {"a trailing comma is an empty field", Matrix(), "1,2,\n3,4,\n", 2, 3, Heights(3, {1, 2, Hole, 3, 4, Hole})},
        {"signs, exponents, a byte order mark", Matrix(), "\xEF\xBB\xBF+1.5 -2e-3 .25\n", 1, 3, Heights(3, {1.5, -2e-3, 0.25})},
        {"one value", Matrix(), "42\n", 1, 1, Heights(1, {42})},
        {"nonuniform", Nonuniform(), "3 0.5 1 4\n-1 1 2 3\n7 4 5 nan\n", 2, 3,
            {{0.5_x, -1, 1}, {1, -1, 2}, {4, -1, 3}, {0.5_x, 7, 4}, {1, 7, 5}, {4, 7, Hole}}},
        {"nonuniform with commas and an empty corner", Nonuniform(), ",10,20\n5,1,\n", 1, 2, {{10, 5, 1}, {20, 5, Hole}}},
        {"xyz blocks", Xyz(), "0 0 1\n1 0 2\n\n0 1 3\n1 1 4\n", 2, 2, {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}}},
        {"xyz: a comment line separates nothing, runs of blank lines one", Xyz(),
            "# x y z\n0 0 1\n# between\n1 0 2\n\n\n\n0 1 3\n1 1 4\n\n", 2, 2, {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}}},
        {"xyz with commas, holes and a scattered grid", Xyz(), "0.5,-2,\n3,1e10,nan\n", 1, 2, {{0.5_x, -2, Hole}, {3, 1e10_x, Hole}}},
        {"npy <f8 C order", Npy(), NpyFile("<f8", false, "(2, 3)", ValueBytes(z6, false)), 2, 3, Heights(3, z6)},
        {"npy >f8 Fortran order", Npy(), NpyFile(">f8", true, "(2, 3)", ValueBytes<double>({1, 4, 2, 5, 3, 6}, true)), 2, 3,
            Heights(3, z6)},
        {"npy <f4 version 2.0 with a NaN", Npy(), NpyFile("<f4", false, "(1, 3)", ValueBytes<float>({0.1f, Hole, -0.0f}, false), 2),
            1, 3, Heights(3, {double(0.1f), Hole, -0.0})},
        {"npy >f4 version 3.0, shape without spaces", Npy(),
            NpyRaw(3, NpyHeader("{\"shape\":(2,1),\"fortran_order\":False,\"descr\":\">f4\"}", 3), ValueBytes<float>({1, 2}, true)),
            2, 1, Heights(1, {1, 2})},
        {"npy points, C order", Npy(), NpyFile("<f8", false, "(1, 2, 3)", ValueBytes<double>({0.5, 1, 2, 3, 4, Hole}, false)), 1, 2,
            {{0.5_x, 1, 2}, {3, 4, Hole}}},
        {"npy points, Fortran order", Npy(),
            NpyFile("<f8", true, "(2, 1, 3)", ValueBytes<double>({10, 11, 20, 21, 30, 31}, false)), 2, 1, {{10, 20, 30}, {11, 21, 31}}},
        {"npy of Python 2 (long integers)", Npy(), NpyFile("<f8", false, "(1L, 1L)", ValueBytes<double>({9}, false)), 1, 1,
            Heights(1, {9})},
        {"png 8-bit", Png(), png8, 2, 3, Heights(3, {0, 7, 255, 128, 1, 2})},
        {"png 16-bit, z scale 0.5", Png({0.5_x}), PngOf(GreyImage(2, {0, 65535, 1, 40000}, true)), 2, 2,
            Heights(2, {0, 32767.5, 0.5, 20000})},
        {"png: the transparent level is a hole", Png(), PngWithTransparent(png8, 7), 2, 3, Heights(3, {0, Hole, 255, 128, 1, 2})},
    };
}

TEST(ReadersTest, GoodFilesGiveTheirGrids)
{
    for (const GoodFile& file : GoodFiles()) {
        // Adds the case's name to failures raised inside ExpectGrid, whose own messages give only
        // a point's index.
        SCOPED_TRACE(file.what);
        try {
            ExpectGrid(file.parse(file.bytes, "good"), file.rows, file.columns, file.points);
        } catch (const std::exception& error) {
            // Catching here turns a refusal into one failure with its reason, and the loop goes on
            // to the remaining files.
            ADD_FAILURE() << "refused: " << error.what();
        }
    }
}

// ---- Bad files.

struct BadFile {
    const char* what;
    TParse parse;
    std::string bytes;
    // The whole text of the error, as file:line:column: reason. The test also takes the name to
    // parse under from its first part.
    std::string message;
};

std::vector<BadFile> BadFiles()
{
    // The length is given because the prefix ends in a zero byte, at which a plain C string would
    // stop.
    const std::string npyPrefix = std::string("\x93NUMPY\x01\x00", 8);
    const std::string good8 = PngOf(GreyImage(3, {0, 7, 255, 128, 1, 2}, false));
    // Offsets into the PNG are computed, not written as numbers, since the size of the compressed
    // data is up to the encoder.
    const std::size_t idat = IdatOffset(good8);
    // The chunk's length, high byte first. Each byte goes through uint8_t so that a value of 0x80
    // or more is not sign-extended over the others. It locates the CRC field: 8 bytes of head plus
    // the data.
    const std::uint32_t idatLength = std::uint32_t(std::uint8_t(good8[idat]) << 24 | std::uint8_t(good8[idat + 1]) << 16 |
        std::uint8_t(good8[idat + 2]) << 8 | std::uint8_t(good8[idat + 3]));
    std::string badCrc = good8;
    // Flips one bit of the first data byte, just after the 4 bytes of length and 4 of type. The
    // length stays right, so the chunk can still be walked and only its CRC fails.
    badCrc[idat + 8] ^= 1;
    const std::string iend = Chunk("IEND", "");
    // The header claims 10^10 points, over the limit of 2^28, with a single byte of image data
    // behind it. Its chunks are well formed, so the size is what has to stop it, before decoding.
    const std::string huge = PngSignature + Ihdr(100000, 100000, 8, 0) + Chunk("IDAT", "x") + iend;
    // No data follows the header, so a reader that checked the data's length first would give
    // another message than the one about the limit.
    const std::string hugeNpy = NpyFile("<f4", false, "(100000, 100000)", "");
    // 128 bytes up to the data, then 32 of data. Cutting 24 leaves 8, reported at 128 + 8 + 1 =
    // 137; extra bytes after the data start at 128 + 32 + 1 = 161.
    const std::string npy2x2 = NpyFile("<f8", false, "(2, 2)", ValueBytes<double>({1, 2, 3, 4}, false));
    // The infinity is the third float, 8 bytes into the data, hence column 128 + 8 + 1 = 137. The
    // two good values before it show that the position is the value's own.
    const std::string infinite = NpyFile("<f4", false, "(1, 3)", ValueBytes<float>({1, 2, INFINITY}, false));
    // The case turns on the colour type in IHDR, so the pixel values play no part.
    const std::string colour = PngOf(QImage(2, 2, QImage::Format_RGB32));
    const std::string shape = "(3,)";
    const std::string shapeHeader = NpyHeader(NpyDict("<f8", false, shape));
    // Column of the shape: 10 bytes of prefix, its offset in the header, and 1 because columns
    // count from 1. Here that is 10 + 50 + 1 = 61.
    const std::string shapeAt = std::to_string(10 + shapeHeader.find(shape) + 1);
    return {
        {"matrix: empty", Matrix(), "", "m.txt:1:1: no data"},
        {"matrix: comments alone", Matrix(), "# nothing\n\n", "m.txt:1:1: no data"},
        {"matrix: a short row", Matrix(), "# h\n1 2 3\n\n4 5\n", "m.txt:4:1: 2 values, but line 2 has 3"},
        {"matrix: a long row", Matrix(), "1,2\n3,4,5\n", "m.txt:2:1: 3 values, but line 1 has 2"},
        {"matrix: a word", Matrix(), "1 2\n3 abc\n", "m.txt:2:3: not a number: \"abc\""},
        {"matrix: a number with a tail", Matrix(), "1.5x\n", "m.txt:1:1: not a number: \"1.5x\""},
        {"matrix: hexadecimal", Matrix(), "0x10\n", "m.txt:1:1: not a number: \"0x10\""},
        {"matrix: a lone sign", Matrix(), "1 + 2\n", "m.txt:1:3: not a number: \"+\""},
        {"matrix: blanks inside a comma field", Matrix(), "1, 2 3\n", "m.txt:1:4: not a number: \"2 3\""},
        {"matrix: a quoted field", Matrix(), "\"1\",2\n", "m.txt:1:1: not a number: \"\\\"1\\\"\""},
        {"matrix: bytes that are not text", Matrix(), std::string("1 \x01\xff\n", 5), "m.txt:1:3: not a number: \"\\x01\\xff\""},
        {"matrix: a long word is cut", Matrix(), "abcdefghijklmnopqrstuvwxyz\n", "m.txt:1:1: not a number: \"abcdefghijklmnopqrstuvwx\"..."},
        {"matrix: infinity", Matrix(), "1 -inf\n", "m.txt:1:3: an infinite value: \"-inf\""},
        {"matrix: overflow", Matrix(), "1e999\n", "m.txt:1:1: out of the range of double: \"1e999\""},
        {"matrix: underflow", Matrix(), "1e-999\n", "m.txt:1:1: out of the range of double: \"1e-999\""},
        {"matrix: a byte order mark counts in columns", Matrix(), "\xEF\xBB\xBF" "1 a\n", "m.txt:1:6: not a number: \"a\""},
        {"matrix: more points than the limit", Matrix({TMatrixLayout::Heights, 4}), "1 2 3\n4 5 6\n",
            "m.txt:2:3: more than 4 points"},
        {"nonuniform: x coordinates alone", Nonuniform(), "0 1 2\n", "m.txt:1:1: a nonuniform matrix needs a line of heights after its x coordinates"},
        {"nonuniform: no x coordinate", Nonuniform(), "5\n1\n", "m.txt:1:1: a nonuniform matrix starts with a corner value and the x coordinates"},
        {"nonuniform: a hole for x", Nonuniform(), "0 1 nan\n0 1 2\n", "m.txt:1:5: a coordinate cannot be a hole"},
        {"nonuniform: a hole for y", Nonuniform(), "0,1,2\n ,3,4\n", "m.txt:2:1: a coordinate cannot be a hole"},
        {"nonuniform: a short row", Nonuniform(), "0 1 2\n1 3\n", "m.txt:2:1: 2 values, but line 1 has 3"},
        {"nonuniform: the limit counts heights only", Nonuniform(3), "0 1 2\n0 1 2\n1 3 4\n", "m.txt:3:5: more than 3 points"},
        {"xyz: empty", Xyz(), "\n\n", "g.xyz:1:1: no data"},
        {"xyz: two values", Xyz(), "0 0 1\n1 0\n", "g.xyz:2:1: 3 values (x y z) expected, found 2"},
        {"xyz: four values", Xyz(), "0,0,1,2\n", "g.xyz:1:1: 3 values (x y z) expected, found 4"},
        {"xyz: a short block", Xyz(), "0 0 1\n1 0 2\n\n0 1 3\n\n0 2 4\n1 2 5\n",
            "g.xyz:4:1: a block of 1 point, but the first (line 1) has 2"},
        {"xyz: a long block", Xyz(), "\n# a\n0 0 1\n\n0 1 3\n1 1 4\n2 1 5\n", "g.xyz:5:1: a block of 3 points, but the first (line 3) has 1"},
        {"xyz: a word", Xyz(), "0 0 z\n", "g.xyz:1:5: not a number: \"z\""},
        {"xyz: more points than the limit", Xyz({2}), "0 0 1\n1 0 2\n2 0 3\n", "g.xyz:3:1: more than 2 points"},
        {"npy: no magic", Npy(), "PK\x03\x04", "a.npy:1:1: not a NumPy file: no \\x93NUMPY at the start"},
        {"npy: the magic alone", Npy(), npyPrefix.substr(0, 7), "a.npy:1:8: the file ends inside the header"},
        {"npy: version 4.0", Npy(), NpyRaw(4, NpyHeader(NpyDict("<f8", false, "(1, 1)"))),
            "a.npy:1:7: format version 4.0: only 1.0, 2.0 and 3.0"},
        {"npy: version 1.1", Npy(), std::string("\x93NUMPY\x01\x01\x00\x00", 10), "a.npy:1:7: format version 1.1: only 1.0, 2.0 and 3.0"},
        {"npy: a truncated header", Npy(), NpyRaw(1, NpyHeader(NpyDict("<f8", false, "(1, 1)"))).substr(0, 40),
            "a.npy:1:41: the file ends inside the header"},
        {"npy: a header beyond 64 KiB", Npy(), NpyRaw(2, std::string(70000, ' ')), "a.npy:1:9: a header of 70000 bytes, more than 65536"},
        {"npy: not a dictionary", Npy(), NpyRaw(1, "['<f8']\n"), "a.npy:1:11: the header is not a dictionary"},
        {"npy: an integer type", Npy(), NpyFile("<i4", false, "(1, 1)", "\0\0\0\0"),
            "a.npy:1:21: the type \"<i4\" is not float32 or float64 ('<f4', '>f4', '<f8', '>f8')"},
        {"npy: native byte order", Npy(), NpyFile("=f8", false, "(1, 1)", std::string(8, '\0')),
            "a.npy:1:21: the type \"=f8\" is not float32 or float64 ('<f4', '>f4', '<f8', '>f8')"},
        {"npy: a structured type", Npy(), NpyRaw(1, "{'descr': [('a', '<f8')], 'fortran_order': False, 'shape': (1,)}\n"),
            "a.npy:1:21: the type must be one of '<f4', '>f4', '<f8', '>f8'"},
        {"npy: fortran_order as a number", Npy(), NpyRaw(1, "{'descr': '<f8', 'fortran_order': 0, 'shape': (1, 1)}\n"),
            "a.npy:1:45: 'fortran_order' must be True or False"},
        {"npy: an unknown key", Npy(), NpyRaw(1, "{'descr': '<f8', 'order': 'C'}\n"),
            "a.npy:1:28: an unknown key \"order\": only 'descr', 'fortran_order' and 'shape'"},
        {"npy: a key twice", Npy(), NpyRaw(1, "{'descr': '<f8', 'descr': '<f8'}\n"), "a.npy:1:28: the key 'descr' appears twice"},
        {"npy: no shape", Npy(), NpyRaw(1, "{'descr': '<f8', 'fortran_order': False}\n"), "a.npy:1:52: the header has no 'shape'"},
        {"npy: a negative dimension", Npy(), NpyRaw(1, "{'descr': '<f8', 'fortran_order': False, 'shape': (-1, 2)}\n"),
            "a.npy:1:62: a dimension must be a whole number"},
        {"npy: a dimension beyond 64 bits", Npy(),
            NpyRaw(1, "{'descr': '<f8', 'fortran_order': False, 'shape': (99999999999999999999, 2)}\n"),
            "a.npy:1:62: a dimension beyond 64 bits"},
        {"npy: no comma", Npy(), NpyRaw(1, "{'descr': '<f8' 'fortran_order': False}\n"), "a.npy:1:27: ',' or '}' expected"},
        {"npy: an unclosed string", Npy(), NpyRaw(1, "{'descr\n"), "a.npy:1:18: an escape or a line end in a string"},
        {"npy: text after the dictionary", Npy(), NpyRaw(1, NpyDict("<f8", false, "(1, 1)") + " 0\n", ValueBytes<double>({1}, false)),
            "a.npy:1:71: text after the header's dictionary"},
        {"npy: one dimension", Npy(), NpyRaw(1, shapeHeader), "a.npy:1:" + shapeAt + ": a shape of 1 dimension: only (rows, columns) or (rows, columns, 3)"},
        {"npy: points of four values", Npy(), NpyFile("<f8", false, "(1, 1, 4)", std::string(32, '\0')),
            "a.npy:1:61: a shape of 3 dimensions: only (rows, columns) or (rows, columns, 3)"},
        {"npy: an empty shape", Npy(), NpyFile("<f8", false, "(0, 4)", ""), "a.npy:1:61: no data"},
        {"npy: short data", Npy(), npy2x2.substr(0, npy2x2.size() - 24), "a.npy:1:137: the data ends after 8 of 32 bytes"},
        {"npy: bytes after the data", Npy(), npy2x2 + "xyz", "a.npy:1:161: 3 bytes after the data"},
        {"npy: an infinity", Npy(), infinite, "a.npy:1:137: an infinite value"},
        {"npy: more points than the limit, refused before the data", Npy(), hugeNpy,
            "a.npy:1:61: 100000 x 100000 points exceed the limit of 268435456"},
        {"npy: a size whose product overflows", Npy(), NpyFile("<f8", false, "(4294967296, 4294967296)", ""),
            "a.npy:1:61: 4294967296 x 4294967296 points: a side beyond 2147483647"},
        {"npy: a lower limit", Npy({3}), npy2x2, "a.npy:1:61: 2 x 2 points exceed the limit of 3"},
        {"npy: no limit but the memory", Npy({SIZE_MAX}), NpyFile("<f8", false, "(2147483647, 2147483647)", ""),
            "a.npy:1:61: 2147483647 x 2147483647 points need more than the memory"},
        {"npy: a side beyond int", Npy({SIZE_MAX}), NpyFile("<f8", false, "(2147483648, 1)", ""),
            "a.npy:1:61: 2147483648 x 1 points: a side beyond 2147483647"},
        {"png: not a PNG", Png(), "GIF89a", "h.png:1:1: not a PNG file: no PNG signature at the start"},
        {"png: a colour image", Png(), colour, "h.png:1:26: colour type 2: a height map must be grey (type 0)"},
        {"png: 4 bits a sample", Png(), PngSignature + Ihdr(2, 2, 4, 0) + Chunk("IDAT", "x") + iend,
            "h.png:1:25: bit depth 4: a height map has 8 or 16 bits a sample"},
        {"png: a zero width", Png(), PngSignature + Ihdr(0, 2, 8, 0) + iend, "h.png:1:17: a width or height of 0 or beyond 2^31 - 1"},
        {"png: another chunk first", Png(), PngSignature + Chunk("tEXt", "a") + iend, "h.png:1:13: the first chunk must be IHDR"},
        {"png: a damaged CRC", Png(), badCrc,
            "h.png:1:" + std::to_string(idat + 8 + idatLength + 1) + ": the chunk 'IDAT' fails its CRC"},
        {"png: cut inside the image data", Png(), good8.substr(0, idat + 12),
            "h.png:1:" + std::to_string(idat + 1) + ": the chunk 'IDAT' runs past the end of the file"},
        {"png: cut inside a chunk's head", Png(), good8.substr(0, idat + 5), "h.png:1:" + std::to_string(idat + 1) + ": the file ends inside a chunk"},
        {"png: no IEND", Png(), good8.substr(0, good8.size() - 12),
            "h.png:1:" + std::to_string(good8.size() - 11) + ": the file ends without an IEND chunk"},
        {"png: bytes after IEND", Png(), good8 + "abc", "h.png:1:" + std::to_string(good8.size() + 1) + ": 3 bytes after the IEND chunk"},
        {"png: not a chunk type", Png(), PngSignature + Ihdr(1, 1, 8, 0) + Big32(0) + "ID4T" + Big32(0) + iend,
            "h.png:1:38: not a chunk type: \"ID4T\""},
        {"png: no image data", Png(), PngSignature + Ihdr(1, 1, 8, 0) + iend, "h.png:1:34: no image data (IDAT chunk)"},
        {"png: image data that is not zlib", Png(), PngSignature + Ihdr(2, 2, 8, 0) + Chunk("IDAT", "not zlib") + iend,
            "h.png:1:34: the image data cannot be decoded"},
        {"png: a tRNS chunk of another size", Png(), PngSignature + Ihdr(1, 1, 8, 0) + Chunk("tRNS", "abc") + iend,
            "h.png:1:34: a grey image's tRNS chunk has 2 bytes, once, before the image data"},
        {"png: more points than the limit, refused before decoding", Png(), huge,
            "h.png:1:17: 100000 x 100000 points exceed the limit of 268435456"},
        {"png: a lower limit", Png({1, 5}), good8, "h.png:1:17: 2 x 3 points exceed the limit of 5"},
    };
}

TEST(ReadersTest, BadFilesAreRefusedWithTheirPosition)
{
    for (const BadFile& file : BadFiles()) {
        SCOPED_TRACE(file.what);
        // The name is everything before the first colon, so a name in the table cannot contain
        // one. Taking it from the message keeps the two from disagreeing.
        const std::string name = file.message.substr(0, file.message.find(':'));
        try {
            file.parse(file.bytes, name);
            // Reached only if the parser returned. It records the failure without throwing, so the
            // handler below is not involved.
            ADD_FAILURE() << "accepted";
        } catch (const EReadError& error) {
            // Only EReadError is handled: an exception of another type leaves the loop and fails
            // the test as a whole.
            EXPECT_EQ(error.what(), file.message);
            // The same text put together from the error's parts, so that code which uses File,
            // Line, Column or Reason gets what the message says.
            EXPECT_EQ(error.File() + ":" + std::to_string(error.Line()) + ":" + std::to_string(error.Column()) + ": " +
                    error.Reason(), file.message);
        }
    }
}

TEST(ReadersTest, AZScaleThatCannotBeUsedIsTheCallersFault)
{
    // A good image with a single level of 1, so the scale is the only thing that can be refused.
    const std::string png = PngOf(GreyImage(1, {1}, false));
    // The largest Extended is finite and still refused, so a check for infinity and NaN alone is
    // not enough. The type is EInvalidOperation and not EReadError, as the file has nothing wrong
    // at any position.
    for (const Extended scale : {Extended(INFINITY), Extended(NAN), std::numeric_limits<Extended>::max()})
        EXPECT_THROW(ParsePngHeightMap(png, "h.png", {scale}), EInvalidOperation);
}

// ---- Files on disk: round trips, and files that cannot be read.

class ReadersFileTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(folder_.path().toStdString()) / name;
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete when a reader opens the returned path. Binary mode keeps line ends
        // and .npy or PNG bytes unchanged. An existing file of the same name is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Deletes the folder with its contents when destroyed. The fixture is built anew for each
    // test, so files don't carry over from one to the next.
    QTemporaryDir folder_;
};

// Awkward doubles: a sign of zero, a subnormal, the extremes, values with no short decimal form.
const std::vector<double> RoundTripValues = {0.1, -0.0, 4.9406564584124654e-324, 1.7976931348623157e308, -2.2250738585072014e-308,
    1.0 / 3, Hole, 12345678.901234567, -7, 0, Hole, 6.02214076e23};
// Matches the doubles in layout, with the holes at the same two places, but takes the extremes of
// float. A value such as 0.1f differs from 0.1 once widened, so the float files need their own
// expected heights.
const std::vector<float> RoundTripFloats = {0.1f, -0.0f, 1.40129846e-45f, 3.40282347e38f, -1.17549435e-38f, 1.0f / 3,
    float(Hole), 16777215.0f, -7, 0, float(Hole), 6.02214076e23f};
// The product must be the length of both lists above, 12, since the writers below index them by
// row and column.
constexpr int RoundTripColumns = 4, RoundTripRows = 3;

// The shortest text that reads back as the same double, whatever the locale.
std::string Decimal(double value)
{
    // Holes are spelled here so that the text doesn't depend on the NaN's sign or on how the
    // library prints it.
    if (std::isnan(value))
        return "nan";
    // The longest result, such as -2.2250738585072014e-308, has 24 characters. to_chars writes no
    // ending zero, so the string's end comes from the returned pointer.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Writes one set of heights in each format, reads each file back and compares it with the same
// expected points, so a difference lies in that format's path. ExpectGrid compares bits, which
// catches a lost sign of zero or a subnormal rounded away.
TEST_F(ReadersFileTest, AGridWrittenInEveryFormatReadsBackBitForBit)
{
    const std::vector<double>& z = RoundTripValues;
    const int columns = RoundTripColumns, rows = RoundTripRows;
    const std::vector<TPoint3D> heights = Heights(columns, z);

    std::string blanks, commas, xyz;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const double value = z[std::size_t(r * columns + c)];
            blanks += (c ? " " : "") + Decimal(value);
            // Only commas can mark an empty field, so holes are left empty here, while the other
            // two texts must write "nan": between blanks a missing value would simply make the row
            // shorter.
            commas += (c ? "," : "") + (std::isnan(value) ? std::string() : Decimal(value));
            // One point to a line, x being the column and y the row, which are the coordinates
            // that Heights gives the other formats.
            xyz += std::to_string(c) + " " + std::to_string(r) + " " + Decimal(value) + "\n";
        }
        blanks += "\n";
        commas += "\n";
        // For this format the blank line ends a block, and each block becomes a row. The one after
        // the last row starts no further block.
        xyz += "\n";
    }
    ExpectGrid(ReadMatrixFile(Write("blanks.txt", blanks)), rows, columns, heights);
    ExpectGrid(ReadMatrixFile(Write("commas.csv", commas)), rows, columns, heights);
    ExpectGrid(ReadXyzFile(Write("grid.xyz", xyz)), rows, columns, heights);

    // Nonuniform: the same heights on coordinates that are themselves awkward.
    const std::vector<double> xs = {-0.1, 1e-310, 3.0000000000000004, 1e300}, ys = {2.5, -1.0 / 7, 0.30000000000000004};
    // The corner value; any number would do, since it does not appear in the expected points.
    std::string nonuniform = "4";
    std::vector<TPoint3D> placed;
    for (const double x : xs)
        nonuniform += " " + Decimal(x);
    for (int r = 0; r < rows; ++r) {
        // Each row begins with the line end of the one before and its own y, so the file's last
        // line has no end. The y values are neither sorted nor evenly spaced, and must come back
        // in the order given.
        nonuniform += "\n" + Decimal(ys[std::size_t(r)]);
        for (int c = 0; c < columns; ++c) {
            nonuniform += " " + Decimal(z[std::size_t(r * columns + c)]);
            placed.push_back({Extended(xs[std::size_t(c)]), Extended(ys[std::size_t(r)]), Extended(z[std::size_t(r * columns + c)])});
        }
    }
    ExpectGrid(ReadMatrixFile(Write("nonuniform.txt", nonuniform), {TMatrixLayout::Nonuniform}), rows, columns, placed);

    // .npy: both byte orders, both element orders, doubles and floats.
    std::vector<double> transposed;
    // Columns outside, rows inside, which is Fortran order for a (rows, columns) array: with 4
    // columns the list starts with elements 0, 4, 8, 1.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            transposed.push_back(z[std::size_t(r * columns + c)]);
    std::vector<float> floats, floatsTransposed;
    std::vector<double> widened;
    for (const float value : RoundTripFloats) {
        floats.push_back(value);
        // Widening a float to double is exact, so the expected heights can be compared bit for
        // bit, though they differ from the nearest double: 0.1f becomes about 0.10000000149.
        widened.push_back(double(value));
    }
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            floatsTransposed.push_back(floats[std::size_t(r * columns + c)]);
    const std::string shape = "(" + std::to_string(rows) + ", " + std::to_string(columns) + ")";
    for (const bool big : {false, true}) {
        const std::string order = big ? ">" : "<";
        SCOPED_TRACE(order);
        // File names repeat on the second pass and the files are overwritten; each is read before
        // the next one is written.
        ExpectGrid(ReadNpyFile(Write("c8.npy", NpyFile(order + "f8", false, shape, ValueBytes(z, big)))), rows, columns, heights);
        ExpectGrid(ReadNpyFile(Write("f8.npy", NpyFile(order + "f8", true, shape, ValueBytes(transposed, big)))), rows, columns, heights);
        const std::vector<TPoint3D> narrowed = Heights(columns, widened);
        ExpectGrid(ReadNpyFile(Write("c4.npy", NpyFile(order + "f4", false, shape, ValueBytes(floats, big)))), rows, columns, narrowed);
        // The 2 writes format version 2.0, so its 4-byte header length is read from disk as well;
        // the three files before it use version 1.0.
        ExpectGrid(ReadNpyFile(Write("f4.npy", NpyFile(order + "f4", true, shape, ValueBytes(floatsTransposed, big), 2))), rows,
            columns, narrowed);
    }
    // Points (rows, columns, 3), with the nonuniform grid's coordinates.
    std::vector<double> triples;
    // The points are in row order with x, y, z together, which is C order for the
    // three-dimensional shape. They were made from doubles, so the conversion back loses nothing.
    for (const TPoint3D& p : placed)
        for (const Extended v : {p.X, p.Y, p.Z})
            triples.push_back(double(v));
    // Drops the closing bracket to extend the shape: "(3, 4)" becomes "(3, 4, 3)".
    ExpectGrid(ReadNpyFile(Write("points.npy", NpyFile("<f8", false, shape.substr(0, shape.size() - 1) + ", 3)", ValueBytes(triples, false)))),
        rows, columns, placed);

    // PNG: whole levels at 8 and 16 bits.
    std::vector<int> levels;
    std::vector<double> levelHeights;
    for (std::size_t i = 0; i < z.size(); ++i) {
        // Spreads 12 distinct levels over the 16-bit range, from 0 to 11 * 5557 = 61127. Most have
        // two different bytes, as 5557 is 0x15B5, so samples read with their bytes swapped would
        // show.
        levels.push_back(int(i * 5557 % 65536));
        levelHeights.push_back(double(levels.back()));
    }
    ExpectGrid(ReadPngHeightMapFile(Write("h16.png", PngOf(GreyImage(columns, levels, true)))), rows, columns,
        Heights(columns, levelHeights));
    // Reduces the same levels to 8 bits, 5557 becoming 181. The list is changed in place, so this
    // must come after the 16-bit file is written.
    for (int& level : levels)
        level &= 0xFF;
    // The expected heights have to follow the reduced levels, or the 8-bit grid would be compared
    // with the 16-bit one.
    for (std::size_t i = 0; i < z.size(); ++i)
        levelHeights[i] = double(levels[i]);
    ExpectGrid(ReadPngHeightMapFile(Write("h8.png", PngOf(GreyImage(columns, levels, false)))), rows, columns,
        Heights(columns, levelHeights));
}

// A file that cannot be opened has no position to report, so the readers raise EInOutError with
// the path and a reason, without line and column.
TEST_F(ReadersFileTest, FilesThatCannotBeReadRaiseInOutErrors)
{
    // Nothing creates this file, while the folder does exist; the two thus lead to different
    // messages.
    const std::string missing = (std::filesystem::path(folder_.path().toStdString()) / "missing.npy").string();
    const std::string folder = folder_.path().toStdString();
    const struct {
        // The lambdas hold references to the two path strings, which live until the end of the
        // test, after the loop has run them.
        std::function<void()> read;
        std::string message;
    } cases[] = {
        {[&] { ReadMatrixFile(missing); }, missing + ": cannot be opened: "},
        {[&] { ReadXyzFile(missing); }, missing + ": cannot be opened: "},
        {[&] { ReadNpyFile(missing); }, missing + ": cannot be opened: "},
        {[&] { ReadPngHeightMapFile(missing); }, missing + ": cannot be opened: "},
        {[&] { ReadMatrixFile(folder); }, folder + ": is a folder, not a file"},
        {[&] { ReadNpyFile(folder); }, folder + ": is a folder, not a file"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EReadError& error) {
            // This handler comes first so that a failure to open reported as a fault in the
            // contents is recorded as an error of the test.
            ADD_FAILURE() << "a read error: " << error.what();
        } catch (const EInOutError& error) {
            // After "cannot be opened: " the system's reason follows, in the locale's language.
            const std::string what = error.what();
            // A message that ends in ": " is only the fixed beginning; the others are compared
            // whole.
            if (c.message.ends_with(": ")) {
                EXPECT_EQ(what.substr(0, c.message.size()), c.message);
                // Something must follow the prefix, so an error without the system's reason fails
                // even though its beginning matches.
                EXPECT_GT(what.size(), c.message.size());
            } else {
                EXPECT_EQ(what, c.message);
            }
        }
    }
}

TEST_F(ReadersFileTest, AFileRefusedOnDiskNamesItsPath)
{
    // A header with no data behind it: the size alone has it refused, so the file on disk stays
    // tiny.
    const std::filesystem::path path = Write("bad.npy", NpyFile("<f8", false, "(100000, 100000)", ""));
    try {
        ReadNpyFile(path);
        ADD_FAILURE() << "accepted";
    } catch (const EReadError& error) {
        // Shows that the reader passes the full path on as the name, where the table tests use a
        // name of their own, and that the default limit of 2^28 points applies when no options are
        // given.
        EXPECT_EQ(error.what(), path.string() + ":1:61: 100000 x 100000 points exceed the limit of 268435456");
    }
}

}  // namespace
