// The tutorial (docs/tutorial.md) and its program (examples/tutorial/main.cpp): every C++ block of
// the page is a run of the program's lines, and the program, run by the fixture TutorialRun with
// three file names, writes the turning surface's picture to each.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// An unreadable file counts as a failure but does not stop the test: the result is then empty. An
// empty page fails the count of blocks in the test below, and an empty program matches no block,
// so neither can pass unnoticed.
std::vector<std::string> LinesOf(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct Block {
    int line;  // of the opening fence, from 1
    std::vector<std::string> lines;
};

// A fence must be the whole line, without indentation or trailing spaces. Blocks of other
// languages are passed over, since only "```cpp" opens a block and a bare "```" counts only inside
// one.
std::vector<Block> CppBlocks(const std::vector<std::string>& page)
{
    std::vector<Block> blocks;
    bool inside = false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (!inside && page[i] == "```cpp") {
            blocks.push_back({int(i) + 1, {}});
            inside = true;
        } else if (inside && page[i] == "```") {
            inside = false;
        } else if (inside) {
            blocks.back().lines.push_back(page[i]);
        }
    }
    EXPECT_FALSE(inside) << "a C++ block of the page is not closed";
    return blocks;
}

// Leading spaces are ignored but nothing may follow the dots: "    // ..." is a gap, "// ... and
// so on" is an ordinary line that must match.
bool IsGap(const std::string& line)
{
    const auto text = line.find_first_not_of(' ');
    return text != std::string::npos && line.compare(text, std::string::npos, "// ...") == 0;
}

// Whether block[b...] stands at program[p...], every line shifted right by indent; a "// ..." line
// stands for any number of program lines.
bool MatchesFrom(const std::vector<std::string>& block, std::size_t b, const std::vector<std::string>& program,
                 std::size_t p, const std::string& indent)
{
    // The block is used up, so it matches whatever program lines are left.
    if (b == block.size())
        return true;
    // Tries the rest of the block after skipping no line, then one, and so on. The bound includes
    // program.size(), so a gap that ends a block also matches at the program's end.
    if (IsGap(block[b])) {
        for (std::size_t skip = p; skip <= program.size(); ++skip)
            if (MatchesFrom(block, b + 1, program, skip, indent))
                return true;
        return false;
    }
    // Must come after the gap test, which may still succeed here, and before program[p] is read.
    if (p == program.size())
        return false;
    // Blank lines of the program carry no indentation, so an empty block line is compared without
    // the indent; otherwise it would ask for a line of four spaces.
    const bool same = block[b].empty() ? program[p].empty() : program[p] == indent + block[b];
    return same && MatchesFrom(block, b + 1, program, p + 1, indent);
}

// One indent holds for the whole block, also beyond its gaps. With four spaces, a block's "x;"
// matches the program's "    x;", but a block whose lines need different shifts fails.
bool StandsIn(const std::vector<std::string>& block, const std::vector<std::string>& program)
{
    for (std::size_t p = 0; p < program.size(); ++p)
        for (const std::string indent : {"", "    ", "        "})
            if (MatchesFrom(block, 0, program, p, indent))
                return true;
    return false;
}

TEST(TutorialTest, EveryCodeBlockIsARunOfTheProgramsLines)
{
    const auto program = LinesOf(VARNEL_TUTORIAL_PROGRAM);
    const auto blocks = CppBlocks(LinesOf(VARNEL_TUTORIAL_PAGE));
    // Without this a page with no recognised block would pass, as the loop would have nothing to
    // check.
    ASSERT_GE(blocks.size(), 4u) << "the page's steps are C++ blocks";
    for (const Block& block : blocks)
        EXPECT_TRUE(StandsIn(block.lines, program))
            << "docs/tutorial.md:" << block.line << ": the block is not a run of examples/tutorial/main.cpp's lines";
}

QString Picture(const char* name) { return QString(VARNEL_TUTORIAL_PICTURES) + "/" + name; }

// Alpha over the image: transparent corners (nothing drawn there), the surface opaque across the
// centre, and how much of the picture it covers.
void ExpectTheSurface(const QImage& image, const char* what)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width(), h = argb.height();
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_EQ(qAlpha(argb.pixel(corner)), 0) << what << ": corner " << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(argb.pixel(w / 2, h / 2)), 255) << what << ": the centre";
    // Only alpha 255 counts, so half-transparent edge pixels are left out.
    long opaque = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            opaque += qAlpha(argb.pixel(x, y)) == 255;
    // A share of the area, so the same limits serve both sizes: 518400 to 1296000 pixels of 2400 x
    // 1800, and 32400 to 81000 of 600 x 450.
    const double covered = double(opaque) / (double(w) * h);
    EXPECT_GT(covered, 0.12) << what << ": about a fifth of the picture is the filled surface";
    EXPECT_LT(covered, 0.3) << what << ": about a fifth of the picture is the filled surface";
}

TEST(TutorialTest, TheProgramWritesTheSurfaceToPngSvgAndPdf)
{
    const QImage png(Picture("surface.png"));
    ASSERT_FALSE(png.isNull()) << "no picture " << Picture("surface.png").toStdString();
    EXPECT_EQ(png.size(), QSize(2400, 1800)) << "1200 x 900 logical pixels at scale 2";
    ExpectTheSurface(png, "surface.png");

    QSvgRenderer svg(Picture("surface.svg"));
    ASSERT_TRUE(svg.isValid()) << "no SVG picture " << Picture("surface.svg").toStdString();
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 1200, 900));
    // Half the view box in each direction, so the 4:3 picture fills the image undistorted.
    QImage drawn(600, 450, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; the corners are transparent only because of this fill.
    drawn.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&drawn);
        svg.render(&painter);
    }
    ExpectTheSurface(drawn, "surface.svg");

    QFile pdf(Picture("surface.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << "no PDF picture " << pdf.fileName().toStdString();
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // Trimmed because a line break may follow the end marker.
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF")) << "written whole";
    static const QRegularExpression page(R"(/MediaBox\s*\[\s*0\s+0\s+1200(\.0*)?\s+900(\.0*)?\s*\])");
    // Latin-1 turns each byte into one character, so compressed streams in the file cannot spoil
    // the search.
    EXPECT_TRUE(QString::fromLatin1(bytes).contains(page)) << "one point a logical pixel";
}

}  // namespace
