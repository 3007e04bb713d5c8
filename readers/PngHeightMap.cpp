/*
 * Turns a grey PNG into a grid of points whose heights are scaled grey levels. ReadChunks walks
 * the chunks, refuses what does not fit, and collects a TPngLayout with the size, the bit depth,
 * the transparent level and a copy of the file without tRNS. ParsePngHeightMap makes the grid from
 * that size, and then has Qt decode the copy. The transparency that was taken out is applied again
 * while the samples become points.
 */
#include "PngHeightMap.h"

#include "Exceptions.h"
#include "ReaderSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace varnel {

namespace {

// The caller makes sure that 4 bytes exist from at on. The cast keeps a byte above 0x7F from being
// sign-extended into the higher bits; 00 00 01 00 gives 256.
std::uint32_t BigEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The CRC-32 of PNG (and zlib), polynomial 0xEDB88320 reflected.
std::uint32_t Crc32(std::string_view bytes)
{
    // Built once, on the first call: entry n is the remainder after the 8 bits of n have been
    // shifted out, so the loop below can take a whole byte at a time.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts with its bits set and is inverted at the end, as PNG requires; the type
    // IEND with no data gives 0xAE426082.
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Letters are compared by range, independent of the locale. What passes can stand unescaped in the
// later messages.
bool IsChunkType(std::string_view type)
{
    for (const char c : type)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

struct TPngLayout {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0;
    std::optional<std::uint32_t> transparent;  // the grey level that tRNS makes transparent
    // 0 means none yet, as offset 0 belongs to the signature and no chunk can start there.
    std::size_t firstData = 0;                 // the first IDAT chunk's offset
    QByteArray decodable;                      // the file without its tRNS chunk
};

// Here at is the offset of the current chunk and stays within bytes.size(), so the subtractions
// below cannot wrap. Chunks of other types are checked in the same way and copied through.
TPngLayout ReadChunks(std::string_view bytes, const std::string& name)
{
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.starts_with(signature))
        Refuse(name, 1, 1, "not a PNG file: no PNG signature at the start");
    TPngLayout layout;
    layout.decodable.reserve(static_cast<qsizetype>(bytes.size()));
    layout.decodable.append(bytes.data(), 8);
    std::size_t at = 8;
    bool ended = false;
    while (!ended) {
        // A chunk without data takes 12 bytes: 4 of length, 4 of type and 4 of CRC.
        if (bytes.size() - at < 12)
            Refuse(name, 1, at + 1, at == bytes.size() ? "the file ends without an IEND chunk" : "the file ends inside a chunk");
        const std::uint32_t length = BigEndian32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (!IsChunkType(type))
            Refuse(name, 1, at + 5, "not a chunk type: " + Quoted(type));
        const std::string quotedType = "'" + std::string(type) + "'";
        if (length > 0x7FFFFFFFu)
            Refuse(name, 1, at + 1, "the chunk " + quotedType + " has a length beyond 2^31 - 1");
        if (bytes.size() - at - 12 < length)
            Refuse(name, 1, at + 1, "the chunk " + quotedType + " runs past the end of the file");
        const std::string_view data = bytes.substr(at + 8, length);
        // The CRC covers the type and the data but not the length, and is stored right after the
        // data. It is tested before a field of the chunk is used.
        if (Crc32(bytes.substr(at + 4, 4 + length)) != BigEndian32(bytes, at + 8 + length))
            Refuse(name, 1, at + 9 + length, "the chunk " + quotedType + " fails its CRC");
        const bool first = at == 8;
        // One comparison catches both cases: a first chunk that is not IHDR, and an IHDR that is
        // not first.
        if (first != (type == "IHDR"))
            Refuse(name, 1, at + 5, first ? "the first chunk must be IHDR" : "a second IHDR chunk");
        bool keep = true;
        if (type == "IHDR") {
            if (length != 13)
                Refuse(name, 1, at + 1, "IHDR must have 13 bytes of data");
            layout.width = BigEndian32(data, 0);
            layout.height = BigEndian32(data, 4);
            // Data byte n lies at file offset at + 8 + n, so its column is at + 9 + n: 17 past at
            // for the depth, 18 for the colour type.
            const int depth = static_cast<unsigned char>(data[8]), colour = static_cast<unsigned char>(data[9]);
            if (layout.width == 0 || layout.height == 0 || layout.width > 0x7FFFFFFFu || layout.height > 0x7FFFFFFFu)
                Refuse(name, 1, at + 9, "a width or height of 0 or beyond 2^31 - 1");
            if (colour != 0)
                Refuse(name, 1, at + 18, "colour type " + std::to_string(colour) + ": a height map must be grey (type 0)");
            if (depth != 8 && depth != 16)
                Refuse(name, 1, at + 17, "bit depth " + std::to_string(depth) + ": a height map has 8 or 16 bits a sample");
            if (data[10] != 0 || data[11] != 0)
                Refuse(name, 1, at + 19, "an unknown compression or filter method");
            if (data[12] != 0 && data[12] != 1)
                Refuse(name, 1, at + 21, "an unknown interlace method");
            layout.bitDepth = depth;
        } else if (type == "tRNS") {
            if (length != 2 || layout.firstData != 0 || layout.transparent)
                Refuse(name, 1, at + 1, "a grey image's tRNS chunk has 2 bytes, once, before the image data");
            // The level is stored as two bytes, high byte first, even for 8-bit images: 0x00 0xC8
            // is level 200.
            layout.transparent = static_cast<std::uint32_t>(static_cast<unsigned char>(data[0]) << 8 |
                static_cast<unsigned char>(data[1]));
            keep = false;
        } else if (type == "IDAT") {
            if (layout.firstData == 0)
                layout.firstData = at;
        } else if (type == "IEND") {
            ended = true;
        }
        // Without tRNS the decoder is given a plain grey image, which the format check after
        // decoding relies on.
        if (keep)
            layout.decodable.append(bytes.data() + at, static_cast<qsizetype>(12 + length));
        at += 12 + length;
    }
    if (at != bytes.size())
        Refuse(name, 1, at + 1, std::to_string(bytes.size() - at) + " bytes after the IEND chunk");
    // An IEND chunk without data is 12 bytes long, so at - 11 is the column of its first byte.
    if (layout.firstData == 0)
        Refuse(name, 1, at - 11, "no image data (IDAT chunk)");
    return layout;
}

}  // namespace

TGrid ReadPngHeightMapFile(const std::filesystem::path& file, const TPngHeightOptions& options)
{
    // The string from ReadWholeFile lives until the call returns, so the view of it stays valid
    // throughout the parsing.
    return ParsePngHeightMap(ReadWholeFile(file), FileName(file), options);
}

TGrid ParsePngHeightMap(std::string_view bytes, const std::string& name, const TPngHeightOptions& options)
{
    // 65535 is the highest 16-bit level; the test is the same for 8-bit maps and comes before the
    // bytes are looked at.
    if (!Math::IsFinite(options.zScale) || !Math::IsFinite(options.zScale * 65535))
        throw EInvalidOperation("zScale must be a finite number whose product with 65535 is finite");
    TPngLayout layout = ReadChunks(bytes, name);
    // Comes before decoding, so a small file that declares a huge image is refused by its header.
    // Column 17 is where IHDR's width begins.
    TGrid grid = MakeGrid(name, 1, 17, layout.height, layout.width, options.maxPoints);

    QBuffer device(&layout.decodable);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "png");
    reader.setAutoTransform(false);
    // Our own limit has been applied; Qt's default would refuse large 16-bit maps.
    const std::uint64_t bytesNeeded = std::uint64_t{layout.width} * layout.height * (layout.bitDepth / 8);
    // The limit is in MiB. An 8192 x 8192 map of 16 bits needs 128, so 130 is set; the added 2
    // makes up for the rounding down and keeps a small map from giving 0, which Qt takes as no
    // limit.
    reader.setAllocationLimit(static_cast<int>(std::min<std::uint64_t>(bytesNeeded / (1 << 20) + 2, INT_MAX)));
    const QImage image = reader.read();
    const QImage::Format expected = layout.bitDepth == 8 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16;
    // The loops below read raw samples up to the grid's size, so the format and both sides must
    // match exactly. firstData is an offset in the caller's bytes, not in the copy.
    if (image.isNull() || image.format() != expected || image.width() != grid.columns || image.height() != grid.rows)
        Refuse(name, 1, layout.firstData + 1, "the image data cannot be decoded");

    const Extended scale = options.zScale;
    const Extended hole = std::numeric_limits<Extended>::quiet_NaN();
    for (int r = 0; r < grid.rows; ++r) {
        // Rows are fetched one by one because Qt pads scan lines to 4 bytes: a row of 5 one-byte
        // samples takes 8.
        const uchar* line = image.constScanLine(r);
        TPoint3D* points = grid.points.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns);
        for (int c = 0; c < grid.columns; ++c) {
            std::uint32_t level;
            if (layout.bitDepth == 8) {
                level = line[c];
            } else {
                std::uint16_t sample;
                std::memcpy(&sample, line + 2 * c, 2);
                level = sample;
            }
            // An empty optional equals no level, so an image without tRNS has no holes. A hole
            // keeps its x and y and has NaN as z.
            const Extended z = layout.transparent == level ? hole : Extended(level) * scale;
            points[c] = {Extended(c), Extended(r), z};
        }
    }
    return grid;
}

}  // namespace varnel
