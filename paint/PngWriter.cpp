/*
 * Turns an image into PNG bytes in memory. The pixels are first brought to premultiplied ARGB32,
 * which the helpers here read as 32-bit values. EncodePng then tries to index them into a palette;
 * if that fails it samples rows to pick one filter for the whole image. Each row, packed or
 * filtered, goes behind its filter byte into one zlib stream, and the finished stream is wrapped
 * in chunks after the header and palette. Rows must be fed from the top, the last one marked as
 * such, before the compressed bytes are read.
 */
#include "PngWriter.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace varnel {

namespace {

// PNG stores its integers with the most significant byte first, whatever the machine's order: 300
// is appended as 00 00 01 2C.
void AppendBigEndian(std::string& out, std::uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    out.append(bytes, 4);
}

// The length field counts the data alone, while the checksum covers the type and the data but not
// the length. That is why the start is noted after the length is written, and the checksum is
// taken over the bytes already in out.
void Chunk(std::string& out, const char* type, std::string_view data)
{
    AppendBigEndian(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    AppendBigEndian(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), uInt(4 + data.size()))));
}

QImage Premultiplied(const QImage& image)
{
    if (image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (converted.isNull())
        throw std::bad_alloc();
    return converted;
}

// The image's colours, if at most 256, and each pixel's index among them.
bool FindPalette(const QImage& image, std::vector<QRgb>& colours, std::vector<std::uint8_t>& indices)
{
    // The table must be a power of two: the hash's shift by 22 leaves the top 10 of 32 bits, a
    // slot from 0 to 1023, and probing wraps with a mask. With 256 entries at most there is always
    // a free slot to end a probe.
    constexpr std::uint32_t Slots = 1024;  // open addressing, at most a quarter full
    std::uint32_t keys[Slots];
    std::int16_t found[Slots];
    // A negative entry marks a free slot. The keys are left uninitialised, so a key may be read
    // only after its slot's entry is known to be taken.
    std::fill(std::begin(found), std::end(found), std::int16_t(-1));
    const int width = image.width(), height = image.height();
    indices.resize(std::size_t(width) * std::size_t(height));
    QRgb last = 0;
    int lastIndex = -1;
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* out = indices.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const QRgb c = in[x];
            // The test of lastIndex forces a lookup for the very first pixel, which may equal the
            // initial value of last, since 0 is a real colour (fully transparent).
            if (c != last || lastIndex < 0) {  // runs of one colour are the rule
                std::uint32_t slot = (c * 0x9E3779B1u) >> 22;
                while (found[slot] >= 0 && keys[slot] != c)
                    slot = (slot + 1) & (Slots - 1);
                if (found[slot] < 0) {
                    // The 257th distinct colour ends the search. The outputs are then only partly
                    // filled and must not be used.
                    if (colours.size() == 256)
                        return false;
                    keys[slot] = c;
                    found[slot] = std::int16_t(colours.size());
                    colours.push_back(c);
                }
                last = c;
                lastIndex = found[slot];
            }
            out[x] = std::uint8_t(lastIndex);
        }
    }
    return true;
}

// A row's pixels are ANDed together, so the top byte stays 0xFF only if every alpha in the row is
// 0xFF. Checking once a row keeps the inner loop simple and still stops early.
bool Opaque(const QImage& image)
{
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xFF000000u;
        for (int x = 0; x < width; ++x)
            all &= in[x];
        if ((all >> 24) != 0xFF)
            return false;
    }
    return true;
}

// A row of colour samples: RGB, or RGBA with straight alpha.
void ColourRow(const QRgb* in, int width, bool alpha, std::uint8_t* out)
{
    // Without alpha every pixel is opaque, where premultiplied and straight colours are the same,
    // so the bytes are copied as they are.
    if (!alpha) {
        for (int x = 0; x < width; ++x, out += 3) {
            const QRgb c = in[x];
            out[0] = std::uint8_t(c >> 16), out[1] = std::uint8_t(c >> 8), out[2] = std::uint8_t(c);
        }
        return;
    }
    for (int x = 0; x < width; ++x, out += 4) {
        const QRgb c = qUnpremultiply(in[x]);
        out[0] = std::uint8_t(c >> 16), out[1] = std::uint8_t(c >> 8), out[2] = std::uint8_t(c),
        out[3] = std::uint8_t(c >> 24);
    }
}

// Paeth's residues from byte b on, eight at a time in 16-bit lanes, as far as whole blocks go;
// where the scalar loop goes on.
std::size_t PaethBlocks(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, std::size_t b,
                        std::uint8_t* out)
{
    // Starts at b because the block reads the pixel to the left, b bytes back. Without SSE2 this
    // is returned unchanged and the scalar loop does the whole row.
    std::size_t i = b;
#if defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](const std::uint8_t* p) {
        // Bytes are widened to 16 bits because the differences below run from -510 to 510 and need
        // a sign.
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    auto magnitude = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    for (; i + 8 <= n; i += 8) {
        const __m128i a = load(row + i - b), up = load(above + i), c = load(above + i - b);
        // The predictor's estimate is a + up - c, so its distance to a is |up - c|, to up |a - c|,
        // and to c |a + up - 2c|.
        const __m128i pa = magnitude(_mm_sub_epi16(up, c)), pb = magnitude(_mm_sub_epi16(a, c));
        const __m128i pc = magnitude(_mm_sub_epi16(_mm_add_epi16(a, up), _mm_add_epi16(c, c)));
        // a where pa <= pb and pa <= pc, else up where pb <= pc, else c.
        const __m128i takeA = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                               _mm_set1_epi16(-1));
        const __m128i takeUp = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
        const __m128i upOrC = _mm_or_si128(_mm_and_si128(takeUp, up), _mm_andnot_si128(takeUp, c));
        const __m128i predicted = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, upOrC));
        const __m128i residue = _mm_sub_epi16(load(row + i), predicted);
        // The low byte of each lane, which is the residue modulo 256.
        const __m128i bytes = _mm_packus_epi16(_mm_and_si128(residue, _mm_set1_epi16(0xFF)), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
    }
#else
    (void)row, (void)above, (void)n, (void)out;
#endif
    return i;
}

// Row's samples under the filter, the row above being above (zeros for the first row).
void Filter(TPngFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t n, int bpp,
            std::uint8_t* out)
{
    const std::size_t b = std::size_t(bpp);
    switch (filter) {
    case TPngFilter::None: std::memcpy(out, row, n); return;
    case TPngFilter::Sub:
        // The first pixel has no left neighbour; it counts as zero, so its bytes are stored
        // unchanged.
        std::memcpy(out, row, std::min(b, n));
        for (std::size_t i = b; i < n; ++i)
            out[i] = std::uint8_t(row[i] - row[i - b]);
        return;
    case TPngFilter::Up:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = std::uint8_t(row[i] - above[i]);
        return;
    case TPngFilter::Average:
        // With a left neighbour of zero, the average is just half the byte above.
        for (std::size_t i = 0; i < std::min(b, n); ++i)
            out[i] = std::uint8_t(row[i] - (above[i] >> 1));
        for (std::size_t i = b; i < n; ++i)
            out[i] = std::uint8_t(row[i] - ((row[i - b] + above[i]) >> 1));
        return;
    case TPngFilter::Paeth:
        // For the first pixel left and upper left are zero, which makes the Paeth predictor choose
        // the byte above.
        for (std::size_t i = 0; i < std::min(b, n); ++i)
            out[i] = std::uint8_t(row[i] - above[i]);
        // Without branches: the predictor's choice is as unpredictable as the picture.
        for (std::size_t i = PaethBlocks(row, above, n, b, out); i < n; ++i) {
            const int a = row[i - b], up = above[i], c = above[i - b];
            // Ties go to a, then up, then c, an order the decoder relies on. With a = 100, up =
            // 110 and c = 105 the distances are 5, 5 and 0, so c is predicted; with a = 50, up =
            // 60 and c = 50 they are 10, 0 and 10, so up is.
            const int pa = std::abs(up - c), pb = std::abs(a - c), pc = std::abs(a + up - 2 * c);
            const int upOrC = pb <= pc ? up : c;
            out[i] = std::uint8_t(row[i] - (pa <= pb && pa <= pc ? a : upOrC));
        }
        return;
    }
}

// The sum of a filtered row's residues taken as signed bytes: small residues pack well.
std::uint64_t Residue(const std::uint8_t* filtered, std::size_t n)
{
    std::uint64_t sum = 0;
    // A byte of 250 stands for -6 and counts as 6.
    for (std::size_t i = 0; i < n; ++i)
        sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
    return sum;
}

TPngFilter ChooseFilter(const QImage& image, bool alpha)
{
    const int width = image.width(), height = image.height(), bpp = alpha ? 4 : 3;
    const std::size_t n = std::size_t(width) * std::size_t(bpp);
    std::vector<std::uint8_t> row(n), above(n), filtered(n);
    constexpr TPngFilter Filters[] = {TPngFilter::None, TPngFilter::Sub, TPngFilter::Up, TPngFilter::Average,
                                      TPngFilter::Paeth};
    std::uint64_t sums[5] = {};
    // About 32 rows spread over the image, each with the row above it; an odd step, so that a
    // pattern of even period is not sampled at one phase only.
    const int step = std::max(1, height / 32) | 1;
    // Starts at row 1 so that each sampled row has a real one above it; an image of one row uses
    // row 0 against zeros. At a height of 640 the step is 20 | 1 = 21, giving rows 1, 22, 43 and
    // so on.
    for (int y = std::min(1, height - 1); y < height; y += step) {
        ColourRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)), width, alpha, row.data());
        if (y > 0)
            ColourRow(reinterpret_cast<const QRgb*>(image.constScanLine(y - 1)), width, alpha, above.data());
        for (int k = 0; k < 5; ++k) {
            Filter(Filters[k], row.data(), above.data(), n, bpp, filtered.data());
            sums[k] += Residue(filtered.data(), n);
        }
    }
    // On equal sums the earlier filter wins, so a flat tie ends in the cheaper one.
    return Filters[std::min_element(std::begin(sums), std::end(sums)) - std::begin(sums)];
}

// Deflates rows as they come, into a buffer as large as zlib's bound for the whole.
class Deflater {
public:
    // The total must cover every byte later passed to Add, filter bytes included: the output
    // buffer is sized once from it and is never grown or drained.
    Deflater(std::size_t total, int strategy)
    {
        if (deflateInit2(&stream_, 1, Z_DEFLATED, 15, 8, strategy) != Z_OK)
            throw std::bad_alloc();
        capacity_ = deflateBound(&stream_, uLong(total));
        out_.reset(new std::uint8_t[capacity_]);
        stream_.next_out = out_.get();
        stream_.avail_out = uInt(capacity_);
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Takes in all of data before returning, so the caller may reuse its row buffer at once. The
    // last flag finishes the stream and belongs on the final call only.
    void Add(const std::uint8_t* data, std::size_t n, bool last)
    {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = uInt(n);
        const int result = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
        // The bound leaves room for everything: anything short of that is zlib refusing memory.
        if (result == Z_STREAM_ERROR || stream_.avail_in != 0 || (last && result != Z_STREAM_END))
            throw std::bad_alloc();
    }
    // A view into this object's buffer, valid while the object lives; the stream is complete only
    // after the last Add.
    std::string_view Bytes() const
    {
        return {reinterpret_cast<const char*>(out_.get()), std::size_t(capacity_ - stream_.avail_out)};
    }

private:
    // Zeroed so that zlib finds null allocator hooks and uses its own.
    z_stream stream_{};
    uLong capacity_ = 0;
    std::unique_ptr<std::uint8_t[]> out_;
};

}  // namespace

// Settles alpha by the same test as EncodePng, so that both sample the same bytes and arrive at
// the same filter.
TPngFilter ChoosePngFilter(const QImage& image)
{
    const QImage source = Premultiplied(image);
    return source.isNull() ? TPngFilter::None : ChooseFilter(source, !Opaque(source));
}

std::string EncodePng(const QImage& image)
{
    const QImage source = Premultiplied(image);
    const int width = source.width(), height = source.height();
    std::vector<QRgb> colours;
    std::vector<std::uint8_t> indices;
    const bool palette = FindPalette(source, colours, indices);
    const bool alpha = !palette && !Opaque(source);
    // The smallest depth PNG allows that can hold the largest index: 3 colours need 2 bits, 5 need
    // 4, and 17 need 8.
    const int depth = !palette ? 8 : colours.size() <= 2 ? 1 : colours.size() <= 4 ? 2 : colours.size() <= 16 ? 4 : 8;
    const int bpp = palette ? 1 : alpha ? 4 : 3;
    // Packed rows are rounded up to whole bytes, as each row starts on a new byte: 10 pixels at 2
    // bits are 20 bits, so 3 bytes.
    const std::size_t rowBytes = palette ? (std::size_t(width) * std::size_t(depth) + 7) / 8
                                         : std::size_t(width) * std::size_t(bpp);
    const TPngFilter filter = palette ? TPngFilter::None : ChooseFilter(source, alpha);

    Deflater deflater((rowBytes + 1) * std::size_t(height), palette ? Z_DEFAULT_STRATEGY : Z_RLE);
    std::vector<std::uint8_t> row(rowBytes), above(rowBytes), line(rowBytes + 1);
    // Set once for all rows; the loop writes only from the second byte of line on.
    line[0] = std::uint8_t(filter);
    for (int y = 0; y < height; ++y) {
        if (palette) {
            const std::uint8_t* in = indices.data() + std::size_t(y) * std::size_t(width);
            if (depth == 8) {
                std::memcpy(line.data() + 1, in, rowBytes);
            } else {
                // The indices are ORed in, so the previous row's bits have to be cleared first.
                std::fill(line.begin() + 1, line.end(), std::uint8_t(0));
                // The leftmost pixel takes the highest bits. At depth 2, pixel 5 falls in byte 5 /
                // 4 = 1 and is shifted by 8 - 2 * 2 = 4.
                const int perByte = 8 / depth;
                for (int x = 0; x < width; ++x)
                    line[1 + std::size_t(x / perByte)] |= std::uint8_t(in[x] << (8 - depth * (x % perByte + 1)));
            }
        } else {
            // The row just encoded becomes the one above without a copy. Filters work on the
            // unfiltered samples of the row above, so those are what is kept.
            std::swap(row, above);
            ColourRow(reinterpret_cast<const QRgb*>(source.constScanLine(y)), width, alpha, row.data());
            if (y == 0)
                std::fill(above.begin(), above.end(), std::uint8_t(0));
            Filter(filter, row.data(), above.data(), rowBytes, bpp, line.data() + 1);
        }
        deflater.Add(line.data(), line.size(), y + 1 == height);
    }
    // With no rows the loop never finished the stream, so it is ended here.
    if (height == 0)
        deflater.Add(nullptr, 0, true);

    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    AppendBigEndian(header, std::uint32_t(width));
    AppendBigEndian(header, std::uint32_t(height));
    header += char(depth);
    // PNG's colour types: 3 is palette, 6 is RGBA and 2 is RGB.
    header += char(palette ? 3 : alpha ? 6 : 2);
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace
    Chunk(png, "IHDR", header);
    if (palette) {
        std::string entries, opacity;
        // One past the last palette entry that is not opaque. PNG takes entries missing from tRNS
        // as opaque, so the tail can be dropped: alphas 255, 128, 255, 255 give 2, and two bytes
        // are written.
        std::size_t translucent = 0;
        for (std::size_t k = 0; k < colours.size(); ++k) {
            const QRgb c = qUnpremultiply(colours[k]);
            entries += {char(qRed(c)), char(qGreen(c)), char(qBlue(c))};
            opacity += char(qAlpha(c));
            if (qAlpha(c) != 255)
                translucent = k + 1;
        }
        // The order is fixed by PNG: the palette before its transparency, and both before the
        // image data.
        Chunk(png, "PLTE", entries);
        if (translucent)
            Chunk(png, "tRNS", std::string_view(opacity).substr(0, translucent));
    }
    const std::string_view data = deflater.Bytes();
    png.reserve(png.size() + data.size() + 64);
    // A PNG chunk's length may not pass 2^31 - 1. Larger data is split over several IDAT chunks,
    // which readers join into one stream.
    constexpr std::size_t LargestChunk = std::size_t(1) << 30;
    for (std::size_t start = 0; start < data.size() || start == 0; start += LargestChunk) {
        Chunk(png, "IDAT", data.substr(start, LargestChunk));
        if (data.empty())
            break;
    }
    Chunk(png, "IEND", {});
    return png;
}

}  // namespace varnel
