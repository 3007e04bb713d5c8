// PNG as our encoder writes it: any reader gives back the image's very pixels, whatever its
// colours, transparency and width; a row filter that fits the image.
#include "PngWriter.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

using namespace varnel;

namespace {

QImage Made(int width, int height, const std::function<QRgb(int, int)>& colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qPremultiply(colour(x, y)));
    return image;
}

// A fixed stream of numbers that look random.
std::uint32_t Noise(int x, int y)
{
    std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    return h ^ h >> 13;
}

TEST(PngWriterTest, AnyReaderGivesBackThePixels)
{
    struct Row {
        const char* name;
        QImage image;
        int colourType, depth;  // what the header says
    };
    const Row rows[] = {
        {"two colours, 13 wide", Made(13, 5, [](int x, int y) { return (x + y) % 3 ? 0xFF102030u : 0xFFFFFFFFu; }), 3, 1},
        {"four colours, 7 wide", Made(7, 9, [](int x, int y) { return 0xFF000000u | std::uint32_t((x * y) % 4) * 0x405060u; }), 3, 2},
        {"sixteen colours, translucent", Made(31, 4, [](int x, int) { return qRgba(x % 16 * 16, 0, 255, x % 2 ? 255 : 100); }), 3, 4},
        {"200 colours", Made(50, 40, [](int x, int y) { return 0xFF000000u | std::uint32_t((x * 40 + y) % 200) * 0x010203u; }), 3, 8},
        {"transparent and clear", Made(9, 9, [](int x, int) { return x < 4 ? 0u : 0xFF00FF00u; }), 3, 1},
        {"many colours, opaque", Made(64, 48, [](int x, int y) { return 0xFF000000u | (Noise(x, y) & 0xFFFFFFu); }), 2, 8},
        {"many colours, translucent", Made(64, 48, [](int x, int y) { return Noise(x, y); }), 6, 8},
        {"one pixel", Made(1, 1, [](int, int) { return 0x80402010u; }), 3, 1},
        // Paeth (see below) over an odd width, opaque and not: its eight-at-a-time part and the rest.
        {"blocks, 61 wide", Made(61, 40, [](int x, int y) { return 0xFF000000u | (Noise(x / 2, y / 2) & 0xFFFFFFu); }), 2, 8},
        {"translucent blocks", Made(61, 40, [](int x, int y) { return Noise(x / 2, y / 2) | 0x20000000u; }), 6, 8},
        {"slopes", Made(70, 30, [](int x, int y) { return 0xFF000000u | std::uint32_t(3 * x | 5 * y << 8 | (x + y) << 16); }), 2, 8},
    };
    for (const Row& row : rows) {
        const std::string png = EncodePng(row.image);
        ASSERT_GT(png.size(), 33u) << row.name;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8)) << row.name;
        EXPECT_EQ(int(static_cast<unsigned char>(png[24])), row.depth) << row.name;
        EXPECT_EQ(int(static_cast<unsigned char>(png[25])), row.colourType) << row.name;
        QImage back;
        ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "png")) << row.name;
        back = back.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(back.size(), row.image.size()) << row.name;
        int wrong = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x)
                wrong += back.pixel(x, y) != row.image.pixel(x, y);
        EXPECT_EQ(wrong, 0) << row.name;
    }
}

// The filter whose residues are smallest for the image: zeros where it predicts every sample (Paeth
// takes a block's edge from the side that continues it).
TEST(PngWriterTest, TheFilterFitsTheImage)
{
    struct Row {
        const char* name;
        QImage image;
        TPngFilter filter;
    };
    const Row rows[] = {
        {"faint, sparse noise", Made(120, 90, [](int x, int y) { return Noise(x, y) % 8 ? 0xFF000000u : 0xFF010101u; }), TPngFilter::None},
        {"bands across", Made(120, 90, [](int, int y) { return y % 2 ? 0xFF010101u : 0xFF808080u; }), TPngFilter::Sub},
        {"bands down", Made(120, 90, [](int x, int) { return 0xFF000000u | (Noise(x, 0) & 0xFFFFFFu); }), TPngFilter::Up},
        {"blocks", Made(120, 90, [](int x, int y) { return 0xFF000000u | (Noise(x / 8, y / 8) & 0xFFFFFFu); }), TPngFilter::Paeth},
    };
    for (const Row& row : rows)
        EXPECT_EQ(int(ChoosePngFilter(row.image)), int(row.filter)) << row.name;
}

}  // namespace
