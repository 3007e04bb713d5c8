// What the SVG and PDF writers promise their sink alike: bytes handed over while the painting goes
// on, in pieces of bounded size, and a failing sink's error out of Finish, written to no further.
#include "PdfWriter.h"
#include "SvgWriter.h"
#include <gtest/gtest.h>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

using namespace varnel;

// Per writer: how many small polygons make enough bytes to see the streaming (PDF deflates its
// content, so it needs more), how many pieces that gives at least, and the largest piece allowed.
template <class Writer>
struct TSinkCase;
template <>
struct TSinkCase<TSvgWriter> {
    static constexpr int Shapes = 50000;
    static constexpr std::size_t FewestPieces = 20, LargestPiece = std::size_t(1) << 17;
};
template <>
struct TSinkCase<TPdfWriter> {
    static constexpr int Shapes = 100000;
    static constexpr std::size_t FewestPieces = 10, LargestPiece = std::size_t(1) << 18;
};

template <class Writer>
class VectorWriterSinkTest : public testing::Test {};
using Writers = testing::Types<TSvgWriter, TPdfWriter>;
TYPED_TEST_SUITE(VectorWriterSinkTest, Writers);

TYPED_TEST(VectorWriterSinkTest, TheBytesLeaveWhileThePaintingGoesOn)
{
    using Case = TSinkCase<TypeParam>;
    std::vector<std::size_t> pieces;
    std::size_t total = 0;
    TypeParam writer(QSize(400, 300), "many", [&](std::string_view bytes) {
        pieces.push_back(bytes.size());
        total += bytes.size();
    });
    QPainter painter(&writer);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < Case::Shapes; ++k) {
        painter.setBrush(QColor::fromRgb(QRgb(0xFF000000u | std::uint32_t(k) * 2654435761u)));
        const QPointF corners[4] = {{k % 400 + 0.25, k % 300 + 0.5}, {k % 400 + 2.0, k % 300 + 0.75},
                                    {k % 400 + 1.5, k % 300 + 2.25}, {k % 400 + 0.0, k % 300 + 1.5}};
        painter.drawPolygon(corners, 4);
    }
    const std::size_t beforeTheEnd = total;
    painter.end();
    writer.Finish();
    EXPECT_GT(beforeTheEnd, 0.95 * double(total)) << "the bytes waited for the end";
    EXPECT_GT(pieces.size(), Case::FewestPieces);
    EXPECT_LE(*std::max_element(pieces.begin(), pieces.end()), Case::LargestPiece);
}

TYPED_TEST(VectorWriterSinkTest, AFailingSinkStopsTheWritingAndIsReportedByFinish)
{
    int calls = 0;
    TypeParam failing(QSize(10, 10), {}, [&](std::string_view) {
        ++calls;
        throw std::runtime_error("the disk is full");
    });
    QPainter painter(&failing);
    for (int k = 0; k < 20000; ++k)
        painter.drawRect(QRectF(k % 10, 0, 1.5, 1.5));
    painter.end();
    try {
        failing.Finish();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the disk is full");
    }
    EXPECT_EQ(calls, 1) << "written on after the sink failed";
}

}  // namespace
