// The explorer's data files: each format opened from the command line and in the window to the
// same picture, each malformed file refused whole with its message (the previous picture kept),
// the built-in surface read back from a file drawing its very pixels, the window fitted to the
// data, reload keeping the view, drops, recent files and wireframes with holes.
#include "ExtendedSupport.h"
#include "ValueBytes.h"
#include "DataFile.h"
#include "ExplorerWindow.h"
#include "ExportCommand.h"
#include "Files.h"

#include "Export.h"
#include "Navigation.h"
#include "Scenes.h"
#include "Varnel.h"
#include "VarnelWidget.h"
#include "ViewState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The grid every good file holds in its own way: point (row, column) is (column, row, height).
constexpr int Rows = 5, Columns = 6;
// The heights span 0 to 9, with the single 9 at row 2, column 3. The first and last rows differ,
// no row reads the same backwards and there are more columns than rows, so a reader that flips or
// swaps the axes gives another picture.
constexpr int Heights[Rows][Columns] = {
    {0, 1, 3, 4, 3, 1}, {1, 3, 6, 8, 6, 3}, {2, 4, 7, 9, 7, 4}, {1, 3, 5, 6, 5, 3}, {0, 1, 2, 3, 2, 1}};

// Only the heights are written, so a reader has to take x from the column and y from the row. The
// separator stands between values and not at the ends: the first line is "0,1,3,4,3,1" for a
// comma.
std::string Matrix(char separator)
{
    std::string text;
    for (const auto& row : Heights) {
        for (int c = 0; c < Columns; ++c)
            text += (c ? std::string(1, separator) : "") + std::to_string(row[c]);
        text += '\n';
    }
    return text;
}

// The grid with its coordinates spelled out: row 2, column 3 becomes the line "3 2 9". The comment
// at the top also checks that such lines are skipped before the first point.
std::string Blocks()
{
    std::string text = "# x y z, a block a row\n";
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c)
            text += std::to_string(c) + " " + std::to_string(r) + " " + std::to_string(Heights[r][c]) + "\n";
        // The blank line ends a block, and that is how a reader learns where one grid row stops
        // and the next begins. The last block gets one too, which must not count as another, empty
        // row.
        text += "\n";
    }
    return text;
}

// The first line is the number of columns and then their x, "6 0 1 2 3 4 5"; each later line is
// the row's y and then its heights, so row 2 is "2 2 4 7 9 7 4".
std::string Nonuniform()
{
    std::string text = "6";
    for (int c = 0; c < Columns; ++c)
        text += " " + std::to_string(c);
    text += "\n";
    for (int r = 0; r < Rows; ++r) {
        text += std::to_string(r);
        for (int c = 0; c < Columns; ++c)
            text += " " + std::to_string(Heights[r][c]);
        text += "\n";
    }
    return text;
}

// A .npy file as numpy writes it (version 1.0, the header padded to a multiple of 64).
std::string Npy(const std::string& descr, bool fortran, const std::string& shape, const std::string& data)
{
    std::string header = "{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") + ", 'shape': " + shape + ", }";
    // The 10 bytes before the header (6 of magic, 2 of version, 2 of length) and the closing
    // newline count towards the multiple of 64. For '<f8', False and (5, 6) the text is 59
    // characters, so 58 blanks bring 10 + 59 + 1 = 70 up to 128.
    while ((10 + header.size() + 1) % 64 != 0)
        header += ' ';
    header += '\n';
    // The explicit 8 keeps the version's zero byte, at which a plain C string would end. The
    // header's length follows with its low byte first: 118 is written as 0x76 0x00. It counts the
    // blanks and the newline, so it must be taken after the padding.
    return std::string("\x93NUMPY\x01\x00", 8) + char(header.size() & 0xFF) + char(header.size() >> 8) + header + data;
}

// The heights in C order, or in Fortran order (the row index varying fastest).
template <class T>
std::vector<T> HeightValues(bool fortran)
{
    std::vector<T> values;
    // The outer index is the slow one: the row in C order, the column in Fortran order. The values
    // start 0, 1, 3, 4, 3, 1 (the first row) in the one and 0, 1, 2, 1, 0 (the first column) in
    // the other.
    for (int a = 0; a < (fortran ? Columns : Rows); ++a)
        for (int b = 0; b < (fortran ? Rows : Columns); ++b)
            values.push_back(T(fortran ? Heights[b][a] : Heights[a][b]));
    return values;
}

// The x, y, z triples for an array of shape (5, 6, 3) in C order: the coordinate varies fastest,
// then the column, then the row. Row 2, column 3 gives 3, 2, 9.
std::vector<double> PointValues()
{
    std::vector<double> values;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
            values.insert(values.end(), {double(c), double(r), double(Heights[r][c])});
    return values;
}

// A grey image with one pixel a point, its grey level the height times factor. With 8 bits the
// level must stay below 256, so with heights up to 9 the factor can be 28 at most; 16 bits leave
// room for 256 (9 becomes 2304).
std::string Png(QImage::Format format, int factor)
{
    QImage image(Columns, Rows, format);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            const int level = Heights[r][c] * factor;
            // A 16-bit pixel takes two bytes in memory, so the scan line has to be indexed as
            // quint16; indexed as bytes, column c would land in the middle of another pixel.
            if (format == QImage::Format_Grayscale16)
                reinterpret_cast<quint16*>(image.scanLine(r))[c] = quint16(level);
            else
                image.scanLine(r)[c] = uchar(level);
        }
    // The PNG is made in memory, so that the tests can cut it short or write it under a name of
    // their choice.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The function returns void because ASSERT_TRUE needs that. A failed assertion leaves only this
// helper, and the calling test goes on. The file is closed, and so flushed, when the function
// returns, so a reader started afterwards sees all the bytes.
void WriteFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes.data(), qint64(bytes.size()));
}

// As editors and careful writers save: a new file renamed onto the name.
void ReplaceFile(const QString& path, const std::string& bytes)
{
    WriteFile(path + ".new", bytes);
    // std::rename takes the place of an existing file in one step on POSIX systems, whereas
    // QFile::rename refuses when the target exists. A program watching the name thus meets a
    // different file there, never a half-written one.
    ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
}

struct Outcome {
    // Empty when the arguments ask for no command-line run but for a window; otherwise the exit
    // status, 0 for success and 2 for a refused argument or file in the tests here.
    std::optional<int> status;
    QString out, err;
};

// Runs the export command inside the test's process and catches what it prints. With window given,
// arguments that only name data fill it in and leave the status empty; the tests then hand it to
// ExplorerWindow::OpenFile, the way from the command line to the window.
Outcome RunCommand(const QStringList& arguments, DataSource* window = nullptr)
{
    Outcome outcome;
    QTextStream out(&outcome.out), err(&outcome.err);
    // The program's name goes first, as in argv, so the arguments proper start at index 1.
    outcome.status = RunExportCommand(QStringList{"varnel-explorer"} + arguments, out, err, window);
    return outcome;
}

// A view's picture at a fixed size, independent of the widget's own. QImage's == compares the
// format as well as the pixels, so everything is brought to ARGB32; the pixel tests below rely on
// that too.
QImage Picture(VarnelWidget& view, QSize size = {320, 240})
{
    ExportOptions options;
    options.size = size;
    options.background = TPictureBackground::Parent;
    return view.renderPicture(options).convertToFormat(QImage::Format_ARGB32);
}

// The name is kept as the file system's bytes, not as a QString. With Auto the reader has to find
// the format itself, and a zScale of 1 leaves the heights as they are.
DataSource Source(const QString& path, DataFormat format = DataFormat::Auto, double zScale = 1)
{
    DataSource source;
    source.file = QFile::encodeName(path);
    source.format = format;
    source.zScale = zScale;
    return source;
}

// The text of the one message box the window shows, closed; "" for none.
std::string TakeMessage(ExplorerWindow& window)
{
    // The boxes are still children of the window after OpenFile has returned, so they can be
    // looked up there. Deleting them means the next call sees only newer ones. For two or more the
    // text is "several boxes", which equals no expected message, so a doubled box fails the test.
    const QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
    std::string text = boxes.size() == 1 ? boxes.front()->text().toStdString() : boxes.empty() ? "" : "several boxes";
    qDeleteAll(boxes);
    return text;
}

// Settings of this test alone, in a folder of its own: recent files neither leak out nor in.
class ExplorerDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no window is made on the
        // user's own settings when the folder could not be created.
        ASSERT_TRUE(settings_.isValid());
        // setPath acts on QSettings objects made later, so it has to come before the first
        // ExplorerWindow. Both formats are redirected because a default QSettings uses the native
        // one while others may ask for INI.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
        QSettings().clear();
        ASSERT_TRUE(dir_.isValid());
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    std::string Dir() const { return dir_.path().toStdString(); }

    // Two folders, so that the settings file never lies among the data files. Both are deleted
    // with their contents when the test ends.
    QTemporaryDir settings_, dir_;
};

// Puts the test's folder, known only at run time, into an expected message. Each search starts
// again at the front, so dir must not contain "%D" itself or the loop would not end.
std::string Replaced(std::string text, const std::string& dir)
{
    for (std::size_t at; (at = text.find("%D")) != std::string::npos;)
        text.replace(at, 2, dir);
    return text;
}

// Each file goes through the command line and through a window, and the two pictures must match
// pixel for pixel. The first row's picture is then the reference for the others, so agreement
// covers the formats among themselves as well as the two ways in.
TEST_F(ExplorerDataTest, EveryFormatGivesTheSamePictureFromTheCommandLineAndInTheWindow)
{
    struct Row {
        const char* file;
        std::string bytes;
        QStringList options;
    };
    // heights.dat and blocks.dat share an ending and give no format, so Auto must tell them apart
    // by their content. The options cover files whose ending does not settle it, such as
    // heights.bin. For grey16.png the scale 0.00390625 is 1/256 and undoes the factor: 9 * 256 =
    // 2304 comes back as 9.
    const Row rows[] = {
        {"heights.csv", Matrix(','), {}},
        {"heights.txt", "# blanks, comments and blank lines\n\n" + Matrix(' '), {}},
        {"heights.dat", Matrix('\t'), {}},
        {"coordinates.txt", Nonuniform(), {"--format", "nonuniform"}},
        {"blocks.xyz", Blocks(), {}},
        {"blocks.dat", Blocks(), {}},
        {"blocks.csv", Blocks(), {"--format", "xyz"}},
        {"heights.npy", Npy("<f8", false, "(5, 6)", ValueBytes(HeightValues<double>(false), false)), {}},
        {"fortran.npy", Npy(">f4", true, "(5, 6)", ValueBytes(HeightValues<float>(true), true)), {}},
        {"points.npy", Npy("<f8", false, "(5, 6, 3)", ValueBytes(PointValues(), false)), {}},
        {"grey8.png", Png(QImage::Format_Grayscale8, 1), {}},
        {"grey16.png", Png(QImage::Format_Grayscale16, 256), {"--z-scale", "0.00390625"}},
        {"heights.bin", Npy("<f8", false, "(5, 6)", ValueBytes(HeightValues<double>(false), false)), {"--format", "npy"}},
        {"doubled.csv", Matrix(','), {"--z-scale", "0.5"}},
    };
    std::optional<QImage> first;
    for (const Row& row : rows) {
        // The ending is added to the whole name, not put in place of the old one: the picture of
        // grey8.png is grey8.png.png and does not overwrite the data.
        const QString file = Path(row.file), picture = Path(QString(row.file) + ".png");
        WriteFile(file, row.bytes);
        QStringList arguments = QStringList{file} + row.options;
        const Outcome outcome = RunCommand(arguments + QStringList{"--export", picture, "--size", "320x240"});
        EXPECT_EQ(outcome.status, 0) << row.file;
        EXPECT_EQ(outcome.err.toStdString(), "") << row.file;
        const QImage exported = QImage(picture).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(exported.size(), QSize(320, 240)) << row.file;

        DataSource source;
        // The same arguments without --export: no status comes back, and source now holds what the
        // window is to open.
        EXPECT_FALSE(RunCommand(arguments, &source).status.has_value()) << row.file << ": the window's arguments";
        ExplorerWindow window;
        ASSERT_TRUE(window.OpenFile(source)) << row.file << ": " << TakeMessage(window);
        EXPECT_EQ(window.windowTitle(), QString(row.file) + " — Varnel Explorer");
        EXPECT_EQ(Picture(window.MainView()), exported) << row.file << ": the window and the command line differ";
        // The one row meant to differ: its heights are those of heights.csv, but halved by the
        // scale. It shows that --z-scale has an effect and that equal pictures are no accident. It
        // must not be the first row, since it reads *first.
        if (QString(row.file) == "doubled.csv") {
            EXPECT_NE(exported, *first) << "halving the heights changed nothing";
            continue;
        }
        if (!first)
            first = exported;
        else
            EXPECT_EQ(exported, *first) << row.file << " gives another picture than " << rows[0].file;
    }
    ASSERT_TRUE(first);
    // The data is there, not an empty view: the mesh's white.
    int white = 0;
    // Without this count, fourteen equally empty pictures would pass the comparisons above. The
    // axes have a colour of their own and are not counted as white.
    for (int y = 0; y < first->height(); ++y)
        for (int x = 0; x < first->width(); ++x)
            white += first->pixel(x, y) == 0xFFFFFFFFu;
    EXPECT_GT(white, 300);
}

// A refusal must leave no trace: no picture file from the command line, and in the window the
// title, source, picture and recent files of the file opened before. Both ways must give the same
// message, each with its own words in front.
TEST_F(ExplorerDataTest, AMalformedFileIsRefusedWholeWithItsMessageAndThePreviousPictureStays)
{
    struct Row {
        const char* file;
        std::optional<std::string> bytes;  // none: no such file
        QStringList options;
        const char* message;  // %D: the folder
    };
    const Row rows[] = {
        {"ragged.csv", "1,2,3\n4,5,6\n7,8\n", {}, "%D/ragged.csv:3:1: 2 values, but line 1 has 3"},
        {"word.txt", "1 2\n3 four\n", {}, "%D/word.txt:2:3: not a number: \"four\""},
        {"infinite.csv", "1,2\n3,inf\n", {}, "%D/infinite.csv:2:3: an infinite value: \"inf\""},
        {"ragged.xyz", "0 0 1\n1 0 2\n\n0 1 3\n", {}, "%D/ragged.xyz:4:1: a block of 1 point, but the first (line 1) has 2"},
        {"pairs.xyz", "0 0 1\n1 0\n", {}, "%D/pairs.xyz:2:1: 3 values (x y z) expected, found 2"},
        {"matrix.csv", Matrix(','), {"--format", "xyz"}, "%D/matrix.csv:1:1: 3 values (x y z) expected, found 6"},
        {"hole.txt", "9 0 1\nnan 1 2\n", {"--format", "nonuniform"}, "%D/hole.txt:2:1: a coordinate cannot be a hole"},
        {"text.npy", "1,2\n3,4\n", {}, "%D/text.npy:1:1: not a NumPy file: no \\x93NUMPY at the start"},
        {"integers.npy", Npy("<i4", false, "(1, 2)", std::string(8, '\0')), {},
         "%D/integers.npy:1:21: the type \"<i4\" is not float32 or float64 ('<f4', '>f4', '<f8', '>f8')"},
        {"short.npy", Npy("<f8", false, "(2, 2)", std::string(24, '\0')), {},
         "%D/short.npy:1:153: the data ends after 24 of 32 bytes"},
        {"colour.png", [] {
             // An opaque colour image is stored with colour type 2. That byte follows the 8 of the
             // signature, 8 of chunk length and type, 8 of width and height and 1 of bit depth, so
             // it is byte 26. In cut.png the first chunk ends after 33 bytes, so the next starts
             // at 34, and a cut at 40 leaves it incomplete.
             QImage image(2, 2, QImage::Format_RGB32);
             image.fill(Qt::red);
             QByteArray bytes;
             QBuffer buffer(&bytes);
             buffer.open(QIODevice::WriteOnly);
             image.save(&buffer, "PNG");
             return bytes.toStdString();
         }(),
         {}, "%D/colour.png:1:26: colour type 2: a height map must be grey (type 0)"},
        {"cut.png", Png(QImage::Format_Grayscale8, 1).substr(0, 40), {}, "%D/cut.png:1:34: the file ends inside a chunk"},
        {"holes.csv", "nan,nan\n,\n", {}, "%D/holes.csv: every point is a hole, so there is nothing to show"},
        {"far.xyz", "0 0 0\n1e17 0 0\n", {}, "%D/far.xyz: the data reach 5e+16 from their centre, more than the views show (1e+15)"},
        {"empty.csv", "# nothing\n\n", {}, "%D/empty.csv:1:1: no data"},
        {"missing.csv", std::nullopt, {}, "%D/missing.csv: cannot be opened: No such file or directory"},
    };
    const std::string dir = Dir();
    const QString good = Path("good.csv");
    WriteFile(good, Matrix(','));
    for (const Row& row : rows) {
        const QString file = Path(row.file), picture = Path(QString(row.file) + ".png");
        // missing.csv has no bytes and is not created, so opening it fails in the file system and
        // not in a parser.
        if (row.bytes)
            WriteFile(file, *row.bytes);
        const std::string message = Replaced(row.message, dir);

        const Outcome outcome = RunCommand(QStringList{file} + row.options + QStringList{"--export", picture});
        EXPECT_EQ(outcome.status, 2) << row.file;
        EXPECT_EQ(outcome.err.toStdString(), "varnel-explorer: " + message + "\n") << row.file;
        EXPECT_FALSE(QFile::exists(picture)) << row.file << ": a picture of a refused file";

        DataSource source;
        // Only the arguments are judged here, not the file: even missing.csv passes, and the
        // refusal comes from OpenFile below.
        ASSERT_FALSE(RunCommand(QStringList{file} + row.options, &source).status.has_value());
        ExplorerWindow window;
        // The good file must be open before the bad one is tried, or there would be no previous
        // picture, title or source to keep.
        ASSERT_TRUE(window.OpenFile(Source(good))) << TakeMessage(window);
        const QImage before = Picture(window.MainView());
        EXPECT_FALSE(window.OpenFile(source)) << row.file;
        EXPECT_EQ(TakeMessage(window), "The file was not opened:\n" + message) << row.file;
        EXPECT_EQ(window.Source().file, QFile::encodeName(good)) << row.file;
        EXPECT_EQ(window.windowTitle(), "good.csv — Varnel Explorer") << row.file;
        EXPECT_EQ(Picture(window.MainView()), before) << row.file << ": the previous data did not stay";
        // The settings outlive each row's window, so good.csv has been opened once per row by now.
        // The list still holds one entry, because a file opened again is not listed twice.
        EXPECT_EQ(window.RecentFiles().size(), 1u) << row.file << ": a refused file among the recent ones";
    }
}

// Checks the two decisions about the arguments separately: IsExportCommand says whether they
// belong to the command line at all, and RunExportCommand either fills in the window's source or
// reports a mistake.
TEST_F(ExplorerDataTest, TheWindowsArgumentsAndTheirMistakes)
{
    struct Row {
        QStringList arguments;
        bool commandLine;  // IsExportCommand
        std::optional<DataSource> window;  // what the window opens; none: the command line ran
        const char* message;  // err, when the command line ran
    };
    // With no arguments the source is empty, which means the built-in surface. The -1 after
    // --z-scale must be read as its value and not as an option. "auto" is refused like an unknown
    // format, although DataFormat has an Auto. A lone --depth already counts as a command line,
    // hence the complaint about the missing --export.
    const Row rows[] = {
        {{}, false, DataSource(), ""},
        {{"data.csv"}, false, Source("data.csv"), ""},
        {{"data.txt", "--format", "nonuniform", "--z-scale", "2"}, false, Source("data.txt", DataFormat::Nonuniform, 2), ""},
        {{"--z-scale", "-1", "map.png", "--format", "png"}, false, Source("map.png", DataFormat::Png, -1), ""},
        {{"a.csv", "b.csv"}, false, std::nullopt, "varnel-explorer: one data file at a time: 'a.csv', then 'b.csv' (see --help)\n"},
        {{"--format", "xyz"}, false, std::nullopt, "varnel-explorer: --format and --z-scale need a data file to read (see --help)\n"},
        {{"a.csv", "--format", "hdf5"}, false, std::nullopt,
         "varnel-explorer: --format must be matrix, nonuniform, xyz, npy or png, not 'hdf5' (see --help)\n"},
        {{"a.csv", "--format", "auto"}, false, std::nullopt,
         "varnel-explorer: --format must be matrix, nonuniform, xyz, npy or png, not 'auto' (see --help)\n"},
        {{"a.csv", "--z-scale", "inf"}, false, std::nullopt, "varnel-explorer: --z-scale needs a number, not 'inf' (see --help)\n"},
        {{"a.csv", "--format"}, false, std::nullopt, "varnel-explorer: --format needs a value (see --help)\n"},
        {{"a.csv", "--depth"}, true, std::nullopt, "varnel-explorer: --export FILE is missing (see --help)\n"},
        {{"a.csv", "--export", "a.png", "--density", "41"}, true, std::nullopt,
         "varnel-explorer: --density is the built-in surface's, not a data file's (see --help)\n"},
    };
    for (const Row& row : rows) {
        const std::string shown = row.arguments.join(' ').toStdString();
        // argv wants writable char pointers, so bytes owns the characters and has to live as long
        // as argv is used.
        std::vector<QByteArray> bytes{"varnel-explorer"};
        for (const QString& argument : row.arguments)
            bytes.push_back(argument.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& argument : bytes)
            argv.push_back(argument.data());
        EXPECT_EQ(IsExportCommand(int(argv.size()), argv.data()), row.commandLine) << shown;

        DataSource window;
        // A marker that tells whether the source was written to. A mistake must leave it alone;
        // success must replace it, and with no arguments that means by an empty name.
        window.file = "untouched";
        const Outcome outcome = RunCommand(row.arguments, &window);
        if (row.window) {
            EXPECT_FALSE(outcome.status.has_value()) << shown;
            EXPECT_TRUE(window == *row.window) << shown << ": " << window.file.toStdString();
        } else {
            EXPECT_EQ(outcome.status, 2) << shown;
            EXPECT_EQ(outcome.err.toStdString(), row.message) << shown;
            EXPECT_EQ(window.file, "untouched") << shown;
        }
    }
}

// The built-in surface as the explorer makes it, density points a side.
std::vector<TPoint3D> BuiltInSurface(int density)
{
    std::vector<TPoint3D> points;
    for (int i = 0; i < density; ++i)
        for (int j = 0; j < density; ++j) {
            // Both run from -3 to 3 in steps of 6 / (density - 1): 0.25 for 25 points, 0.2 for 31.
            // The sum is done in Extended, as the comparison is with heights of that precision.
            // The outer loop is x, so each run of density points shares one x and becomes one row
            // of the file.
            const Extended x = -3 + 6 * Extended(i) / (density - 1), y = -3 + 6 * Extended(j) / (density - 1);
            points.push_back(Point3D(x, y, 0.4_x * SurfaceHeight(x, y)));
        }
    return points;
}

// A file holds doubles, the built-in surface extended reals. At densities whose steps are binary
// fractions (25, 49, 97 points a side: steps of 1/4, 1/8, 1/16) its x and y are doubles; its
// heights rounded to double move no pixel. At other densities (31: steps of 0.2) its grid lines lie
// on pixel boundaries in the views along the axes, where the last bit decides: there only the
// oblique main view is the same.
TEST_F(ExplorerDataTest, TheBuiltInSurfaceReadBackFromAFileDrawsItsVeryPixelsInEveryView)
{
    struct Row {
        const char* file;
        int density;
        TMeshStyle style;
        bool everyView;
    };
    const Row rows[] = {
        {"surface.xyz", 25, TMeshStyle::Wireframe, true},
        {"surface.npy", 49, TMeshStyle::Wireframe, true},
        {"surface.xyz", 49, TMeshStyle::Filled, true},
        {"surface.npy", 97, TMeshStyle::HiddenLine, true},
        {"surface.npy", 25, TMeshStyle::FilledWireframe, true},
        {"surface.xyz", 31, TMeshStyle::Wireframe, false},
        {"surface.npy", 101, TMeshStyle::Filled, false},
    };
    for (const Row& row : rows) {
        const std::vector<TPoint3D> points = BuiltInSurface(row.density);
        const QString file = Path(row.file);
        if (QString(row.file).endsWith(".npy")) {
            // The coordinates are narrowed to double here, the precision '<f8' can hold. The shape
            // (density, density, 3) carries the grid, so no separators are needed.
            std::vector<double> values;
            for (const TPoint3D& p : points)
                values.insert(values.end(), {double(p.X), double(p.Y), double(p.Z)});
            const std::string side = std::to_string(row.density);
            WriteFile(file, Npy("<f8", false, "(" + side + ", " + side + ", 3)", ValueBytes(values, false)));
        } else {
            std::string text;
            char line[100];
            for (std::size_t k = 0; k < points.size(); ++k) {
                // 17 significant digits bring every double back exactly, so the text file loses no
                // more than the .npy one. Three numbers of at most 24 characters with blanks,
                // newline and terminator take 76 bytes, which fits the 100 of line.
                std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", double(points[k].X), double(points[k].Y), double(points[k].Z));
                text += line;
                // A blank line after every density points closes the block: at 25 points a side,
                // after points 25, 50 and so on.
                if ((k + 1) % std::size_t(row.density) == 0)
                    text += "\n";
            }
            WriteFile(file, text);
        }
        ExplorerWindow builtIn, read;
        builtIn.SetSurface(row.density, row.style, false);
        // Only the style counts for this window: its grid comes from the file, so the 31 need not
        // match the row's density.
        read.SetSurface(31, row.style, false);
        read.LoadFile(Source(file));
        for (ExplorerWindow* window : {&builtIn, &read})
            window->SetAxesShown(false);  // the data's axes run along its box
        // View -1 is the large main view and 0 to 2 are the axis views, a numbering the tests
        // below share. Without everyView the loop stops before 0 and compares the main view alone.
        for (int k = -1; k < (row.everyView ? 3 : 0); ++k) {
            VarnelWidget& a = k < 0 ? builtIn.MainView() : builtIn.AxisView(k);
            VarnelWidget& b = k < 0 ? read.MainView() : read.AxisView(k);
            // A window fits its views to the data it loads, so the two may frame the surface
            // differently. Copying the view's state leaves the points themselves as the only
            // possible difference.
            ViewState::Of(a.control()).ApplyTo(b.control());
            const QImage expected = Picture(a, {400, 300});
            EXPECT_EQ(Picture(b, {400, 300}), expected) << row.file << " at " << row.density << ", view " << k;
        }
    }
}

TEST_F(ExplorerDataTest, EachViewHoldsTheWholeGridFromEveryDirection)
{
    // Far from the origin and not square: x 1000..1040, y -500..-490, z 3..8.
    std::string text;
    // 11 rows of 41 points. The heights 3 + (r * c) % 6 stay within 3 to 8 and vary enough to give
    // the grid relief.
    for (int r = 0; r <= 10; ++r) {
        for (int c = 0; c <= 40; ++c)
            text += std::to_string(1000 + c) + " " + std::to_string(-500 + r) + " " + std::to_string(3 + (r * c) % 6) + "\n";
        text += "\n";
    }
    const QString file = Path("far.xyz");
    WriteFile(file, text);
    ExplorerWindow window;
    window.LoadFile(Source(file));
    // The axes' numbers stand outside the data's box, so with axes shown a pixel at the border
    // would not prove that the grid is cut off.
    window.SetAxesShown(false);
    const QRgb background = qRgb(0x10, 0x20, 0x4A);
    // The list takes in the directions straight along the axes and oblique ones between them,
    // where the grid's outline is widest across its diagonal. That makes 9 * 6 = 54 directions
    // with four pictures each.
    for (const Extended longitude : {-180, -135, -90, -30, 0, 21, 60, 90, 150})
        for (const Extended latitude : {-90, -45, 0, 18, 60, 90}) {
            window.MainView().control().Viewer().SetLongitude(longitude);
            window.MainView().control().Viewer().SetLatitude(latitude);
            for (int k = -1; k < 3; ++k) {
                const QImage picture = Picture(k < 0 ? window.MainView() : window.AxisView(k), {300, 300});
                int drawn = 0, onEdge = 0;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        if (picture.pixel(x, y) != background) {
                            ++drawn;
                            // A grid that runs past the picture leaves drawn pixels in its
                            // outermost row or column, so a single one there counts as cut off.
                            onEdge += x == 0 || y == 0 || x == picture.width() - 1 || y == picture.height() - 1;
                        }
                // An empty picture has no pixel on the edge either, so this count is what gives
                // the next check its meaning.
                EXPECT_GT(drawn, 100) << "longitude " << double(longitude) << ", latitude " << double(latitude) << ", view " << k;
                EXPECT_EQ(onEdge, 0) << "cut off at longitude " << double(longitude) << ", latitude " << double(latitude)
                                     << ", view " << k;
            }
        }
}

// A grid point-symmetric about its centre, far from the origin: moved to its centre, its picture
// is point-symmetric too, so the drawn pixels' box shows where the frame puts the data.
TEST_F(ExplorerDataTest, TheViewsAreCentredAtEveryAspectAndKeepTheirWindowWhileTheMainOneTurns)
{
    std::string text;
    for (int r = 0; r <= 20; ++r) {
        for (int c = 0; c <= 40; ++c) {
            // Swapping c for 40 - c and r for 20 - r turns z - 7 into its negative, which is the
            // symmetry needed. The corners are 7 - 8 - 5 = -6 and 7 + 8 + 5 = 20, with 7 halfway.
            // The values have at most three decimals, so the six that to_string writes lose
            // nothing.
            const double z = 7 + (c - 20) * (c - 20) * (c - 20) / 1000.0 + (r - 10) / 2.0;
            text += std::to_string(500 + c) + " " + std::to_string(-300 + r) + " " + std::to_string(z) + "\n";
        }
        text += "\n";
    }
    const QString file = Path("symmetric.xyz");
    WriteFile(file, text);
    ExplorerWindow window;
    window.LoadFile(Source(file));
    window.SetAxesShown(false);
    window.show();
    VarnelWidget& main = window.MainView();
    const QRgb background = qRgb(0x10, 0x20, 0x4A);
    // The main view's window before the first drag. Turning may change the direction but not these
    // bounds, so they are compared exactly after each drag.
    const Extended home[] = {main.control().MinX(), main.control().MaxX(), main.control().MinY(), main.control().MaxY()};
    const QSize sizes[] = {{400, 300}, {300, 400}, {600, 150}, {150, 600}, {257, 257}};
    // The view is not reset between drags, so each one starts from the direction the last one
    // left. The first has no length and so checks the starting direction itself.
    const QPoint drags[] = {{0, 0}, {37, 0}, {-90, 25}, {120, -70}, {-200, 110}};
    for (const QPoint& drag : drags) {
        QTest::mousePress(&main, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(&main, QPoint(100, 100) + drag);
        QTest::mouseRelease(&main, Qt::LeftButton, {}, QPoint(100, 100) + drag);
        const std::string turned = "longitude " + std::to_string(main.longitude()) + ", latitude " + std::to_string(main.latitude());
        EXPECT_EQ(main.control().MinX(), home[0]) << turned;
        EXPECT_EQ(main.control().MaxX(), home[1]) << turned;
        EXPECT_EQ(main.control().MinY(), home[2]) << turned;
        EXPECT_EQ(main.control().MaxY(), home[3]) << turned;
        for (const QSize& size : sizes)
            for (int k = -1; k < 3; ++k) {
                const QImage picture = Picture(k < 0 ? main : window.AxisView(k), size);
                // The box starts inside out. A picture with nothing drawn leaves right at -1,
                // below left, and the assertion below catches that before the centring is judged.
                int left = size.width(), right = -1, top = size.height(), bottom = -1;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        if (picture.pixel(x, y) != background) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                            top = std::min(top, y);
                            bottom = std::max(bottom, y);
                        }
                const std::string where = turned + ", view " + std::to_string(k) + " at " + std::to_string(size.width()) + " x "
                                          + std::to_string(size.height());
                ASSERT_GE(right, left) << where << ": nothing drawn";
                // The left margin is left and the right one is width - 1 - right; their difference
                // is the value tested. In a picture 400 wide, columns 50 to 348 give 50 + 348 -
                // 399 = -1, which passes. Two pixels are allowed for rounding at the two ends.
                EXPECT_LE(std::abs(left + right - (size.width() - 1)), 2) << where << ": columns " << left << " to " << right;
                EXPECT_LE(std::abs(top + bottom - (size.height() - 1)), 2) << where << ": rows " << top << " to " << bottom;
                EXPECT_GT(left, 0) << where;
                EXPECT_GT(top, 0) << where;
                EXPECT_LT(right, size.width() - 1) << where;
                EXPECT_LT(bottom, size.height() - 1) << where;
            }
    }
    // Had the drags not reached the view, the unchanged bounds above would prove nothing.
    EXPECT_NE(main.longitude(), 21) << "the drags turned the view";
}

TEST_F(ExplorerDataTest, AReloadKeepsTheViewAndAFailedOneTheData)
{
    // Two grids over the same box, so that each shows as a fresh window would show it.
    auto grid = [](bool flipped) {
        std::string text;
        for (const auto& row : Heights) {
            for (int c = 0; c < Columns; ++c)
                text += (c ? " " : "") + std::to_string(flipped ? 9 - row[c] : row[c]);
            text += "\n";
        }
        return text;
    };
    const QString file = Path("watched.txt");
    WriteFile(file, grid(false));
    ExplorerWindow window;
    window.LoadFile(Source(file));
    window.show();
    VarnelWidget& main = window.MainView();
    // Moves the view away from its starting state in direction, scale and position, so that a
    // reload which fits or resets it would show.
    main.navigation().Orbit(-40, 25);
    main.navigation().Zoom(1.7_x);
    main.navigation().Pan(12, -7);
    // The state of all four views as text, main view first, so view k is found at index k + 1.
    auto states = [&] {
        std::vector<std::string> texts;
        for (int k = -1; k < 3; ++k)
            texts.push_back(ViewState::Of((k < 0 ? main : window.AxisView(k)).control()).ToText());
        return texts;
    };
    const std::vector<std::string> view = states();
    const QImage first = Picture(main);
    // What a window that opened the file fresh shows in the same view.
    auto fresh = [&] {
        ExplorerWindow other;
        other.LoadFile(Source(file));
        for (int k = -1; k < 3; ++k)
            ViewState::Parse(view[std::size_t(k + 1)]).ApplyTo((k < 0 ? other.MainView() : other.AxisView(k)).control());
        return Picture(other.MainView());
    };
    // Tests the yardstick first: before any change, a new window in the saved view must draw
    // exactly this picture.
    ASSERT_EQ(fresh(), first);

    // Made after the first load, so it records only the readings that the watching of the file
    // sets off.
    QSignalSpy reads(&window, &ExplorerWindow::fileRead);
    struct Step {
        const char* name;
        std::function<void()> change;
        bool ok;
        std::string status;  // the status bar's message afterwards
    };
    const std::string shown = file.toStdString();
    // The steps build on each other, and each change runs only when its turn comes. The good
    // contents alternate between flipped and plain, so every successful reading has to change the
    // picture, including the one after the malformed file.
    const Step steps[] = {
        {"replaced by a rename", [&] { ReplaceFile(file, grid(true)); }, true, "Read watched.txt again"},
        {"a malformed file, renamed", [&] { ReplaceFile(file, "1 2 3\n4 5\n"); }, false,
         "Not read again: " + shown + ":2:1: 2 values, but line 1 has 3"},
        {"written in place", [&] { WriteFile(file, grid(false)); }, true, "Read watched.txt again"},
        {"removed, then written again", [&] {
             // The pause runs the event loop while the file is gone, so its removal can be noticed
             // on its own. The first report must still be a good reading: a failure reported
             // during the pause would be at the front of the spy and fail the step.
             QFile::remove(file);
             QTest::qWait(300);
             WriteFile(file, grid(true) + "# back\n");
         }, true, "Read watched.txt again"},
    };
    QImage last = first;
    for (const Step& step : steps) {
        // Drops the reports of the step before, so that front() below belongs to this one.
        reads.clear();
        step.change();
        ASSERT_TRUE(reads.wait(10000)) << step.name << ": no reload";
        EXPECT_EQ(reads.front().front().toBool(), step.ok) << step.name;
        EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), step.status) << step.name;
        EXPECT_EQ(states(), view) << step.name << ": the view moved";
        const QImage now = Picture(main);
        if (step.ok) {
            // fresh() reads the file again, so it is called only where the file is good; after a
            // failed reading the comparison is with the picture from before.
            EXPECT_EQ(now, fresh()) << step.name;
            EXPECT_NE(now, last) << step.name << ": the picture did not change";
        } else {
            EXPECT_EQ(now, last) << step.name << ": the last good data did not stay";
        }
        last = now;
        // The user did not ask for this reading, so its failure goes to the status bar and must
        // not interrupt with a box.
        EXPECT_EQ(TakeMessage(window), "") << step.name << ": a reload is no reason for a box";
    }
}

TEST_F(ExplorerDataTest, AFileDroppedOnTheWindowOpens)
{
    const QString good = Path("dropped.xyz"), bad = Path("bad.csv"), other = Path("other.csv");
    WriteFile(good, Blocks());
    WriteFile(bad, "1,2\n3\n");
    WriteFile(other, Matrix(','));
    // Shows the dropped file opened in the ordinary way: what the window must look like after a
    // successful drop.
    ExplorerWindow expected;
    expected.LoadFile(Source(good));
    struct Row {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool accepted;
        const char* opened;  // the file shown afterwards: the dropped one or the one before
        std::string message;
    };
    // Acceptance is decided when the drag enters, from the kind and number of the things dragged:
    // exactly one local file. The contents are read only on the drop, so the malformed file is
    // accepted and then refused with a message, and other.csv stays.
    const Row rows[] = {
        {"a data file", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(good)}); }, true, "dropped.xyz", ""},
        {"two files", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(good), QUrl::fromLocalFile(other)}); }, false,
         "other.csv", ""},
        {"a web address", [&](QMimeData& m) { m.setUrls({QUrl("https://example.org/data.csv")}); }, false, "other.csv", ""},
        {"text", [&](QMimeData& m) { m.setText(good); }, false, "other.csv", ""},
        {"a malformed file", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(bad)}); }, true, "other.csv",
         "The file was not opened:\n" + bad.toStdString() + ":2:1: 1 value, but line 1 has 2"},
    };
    // Over the main view, which covers part of the window, a drop must have the same result as on
    // the window itself.
    for (const Row& row : rows)
        for (const bool ontoView : {false, true}) {
            ExplorerWindow window;
            window.resize(800, 600);
            window.show();
            ASSERT_TRUE(window.OpenFile(Source(other)));
            const QImage before = Picture(window.MainView());
            QWidget& target = ontoView ? static_cast<QWidget&>(window.MainView()) : window;
            // The events only point to the mime data, so it has to outlive both of them.
            QMimeData mime;
            row.fill(mime);
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&target, &enter);
            EXPECT_EQ(enter.isAccepted(), row.accepted) << row.name;
            // A real drag that is refused on entering is never followed by a drop, so none is sent
            // then either.
            if (enter.isAccepted()) {
                QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&target, &drop);
            }
            EXPECT_EQ(window.windowTitle(), QString(row.opened) + " — Varnel Explorer") << row.name;
            EXPECT_EQ(TakeMessage(window), row.message) << row.name;
            EXPECT_EQ(Picture(window.MainView()), QString(row.opened) == "dropped.xyz" ? Picture(expected.MainView()) : before)
                << row.name;
        }
}

TEST_F(ExplorerDataTest, RecentFilesKeepTheTenNewestAndReopen)
{
    std::vector<QString> files;
    // Twelve files for a list of ten, so two must fall out.
    for (int k = 0; k < 12; ++k) {
        files.push_back(Path(QString("grid%1.csv").arg(k)));
        std::string text = Matrix(',');
        // Adds a line of k number signs, a comment or, for k = 0, a blank line. The files differ
        // in their bytes but hold the same grid.
        text += std::string(std::size_t(k), '#') + "\n";
        WriteFile(files.back(), text);
    }
    // The file names without folders, marked where the format Matrix was given, which shows that
    // the list keeps the format and not just the name.
    auto names = [](const std::vector<DataSource>& sources) {
        std::vector<std::string> list;
        for (const DataSource& s : sources)
            list.push_back(QFileInfo(QFile::decodeName(s.file)).fileName().toStdString() + (s.format == DataFormat::Matrix ? "/matrix" : ""));
        return list;
    };
    {
        ExplorerWindow window;
        for (int k = 0; k < 12; ++k)
            ASSERT_TRUE(window.OpenFile(Source(files[std::size_t(k)], k == 11 ? DataFormat::Matrix : DataFormat::Auto)));
        // After the twelve, the list runs from 11 down to 2, with 0 and 1 dropped. Opening 5 again
        // moves it to the front and pushes nothing out: 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
        ASSERT_TRUE(window.OpenFile(Source(files[5])));  // again: first, and only once
        // The failed opening must leave the list as it was; its message box is then taken away.
        ASSERT_FALSE(window.OpenFile(Source(Path("missing.csv"))));
        TakeMessage(window);
        EXPECT_EQ(names(window.RecentFiles()),
                  (std::vector<std::string>{"grid5.csv", "grid11.csv/matrix", "grid10.csv", "grid9.csv", "grid8.csv", "grid7.csv",
                                            "grid6.csv", "grid4.csv", "grid3.csv", "grid2.csv"}));
    }
    // Another window, as the next start: the list is kept, and its menu opens an entry.
    ExplorerWindow window;
    QMenu* recent = nullptr;
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        if (menu->title() == "Open &Recent")
            recent = menu;
    ASSERT_NE(recent, nullptr);
    QStringList texts;
    for (QAction* action : recent->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts.size(), 11);  // and Clear
    // Entries carry a digit as their shortcut, with 0 for the tenth, and the full path; a format
    // that was asked for follows in brackets.
    EXPECT_EQ(texts.value(0).toStdString(), "&1 " + files[5].toStdString());
    EXPECT_EQ(texts.value(1).toStdString(), "&2 " + files[11].toStdString() + " (matrix)");
    EXPECT_EQ(texts.value(9).toStdString(), "&0 " + files[2].toStdString());
    // The third entry is grid10.csv. Opening it from the menu must also move it to the front of
    // the list.
    recent->actions().at(2)->trigger();
    EXPECT_EQ(window.windowTitle(), "grid10.csv — Varnel Explorer");
    EXPECT_EQ(names(window.RecentFiles()).front(), "grid10.csv");
}

// Compares the window's wireframe of a grid with holes with the same lines drawn one by one. An
// empty field and "nan" both stand for a hole. Six rows or columns of points are not needed for a
// break: a segment goes as soon as one of its ends is missing.
TEST_F(ExplorerDataTest, AWireframeWithHolesIsItsLinesBetweenTheHoles)
{
    // Holes inside, at an edge and at a corner; one row broken twice.
    const std::string text = "0,1,3,4,3,1\n"
                             "1,,6,8,,3\n"
                             "2,4,7,9,7,4\n"
                             "nan,3,5,,5,3\n"
                             "0,1,2,3,2,\n";
    const QString file = Path("holes.csv");
    WriteFile(file, text);
    // The points the reader gives, by hand: x the column, y the row.
    std::vector<std::vector<std::optional<TPoint3D>>> points(Rows, std::vector<std::optional<TPoint3D>>(Columns));
    {
        // A small parser of the test's own, so that the expected points do not come from the
        // reader under test. A comma or newline ends a field; an empty one or "nan" leaves its
        // point unset. std::stoi is enough because the other fields are whole numbers.
        int r = 0, c = 0;
        std::string field;
        for (const char ch : text) {
            if (ch == ',' || ch == '\n') {
                if (!field.empty() && field != "nan")
                    points[std::size_t(r)][std::size_t(c)] = Point3D(c, r, std::stoi(field));
                field.clear();
                ++c;
                if (ch == '\n')
                    ++r, c = 0;
            } else {
                field += ch;
            }
        }
    }
    ExplorerWindow window;
    window.LoadFile(Source(file));
    window.SetAxesShown(false);
    // Collects drawing errors from every picture of the main view from here on; the list is
    // checked once, at the end.
    QStringList failures;
    QObject::connect(&window.MainView(), &VarnelWidget::drawFailed, [&](const QString& m) { failures << m; });
    for (const TMeshStyle style : {TMeshStyle::Wireframe, TMeshStyle::HiddenLine, TMeshStyle::HiddenDashed, TMeshStyle::Filled,
                                   TMeshStyle::FilledWireframe}) {
        window.SetSurface(31, style, false);
        const QImage picture = Picture(window.MainView());
        // ARGB32 takes four bytes a pixel, so the rows follow each other without padding and can
        // be counted as one run.
        const QRgb* pixels = reinterpret_cast<const QRgb*>(picture.constBits());
        EXPECT_GT(std::count_if(pixels, pixels + picture.width() * picture.height(), [](QRgb p) { return p != qRgb(0x10, 0x20, 0x4A); }),
                  500)
            << "style " << int(style);
    }
    // The same wireframe with the last argument of SetSurface on and off: the holes must not make
    // the depth test hide any of the lines.
    window.SetSurface(31, TMeshStyle::Wireframe, true);
    const QImage depthTested = Picture(window.MainView());
    window.SetSurface(31, TMeshStyle::Wireframe, false);
    const QImage drawn = Picture(window.MainView());
    EXPECT_EQ(depthTested, drawn) << "a wireframe hides nothing of itself";
    // Every segment whose ends are both points, rows first, with the data moved to its centre
    // as the window moves it (the box 0..5 x 0..4 x 0..9).
    const TPoint3D centre = Point3D(2.5_x, 2, 4.5_x);
    // Replaces only what the view draws and keeps its frame and direction, so the hand-made lines
    // can be compared pixel for pixel with the picture taken before.
    window.MainView().setScene([&](TVarnel& v) {
        v.Clear();
        v.Pen().SetColor(clWhite);
        auto segment = [&](const std::optional<TPoint3D>& a, const std::optional<TPoint3D>& b) {
            // Both ends must exist. That leaves 17 of the 25 segments along the rows and 15 of the
            // 24 along the columns; a line is not carried across a hole.
            if (!a || !b)
                return;
            v.MoveTo3D(Point3D(a->X - centre.X, a->Y - centre.Y, a->Z - centre.Z));
            v.LineTo3D(Point3D(b->X - centre.X, b->Y - centre.Y, b->Z - centre.Z));
        };
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c + 1 < Columns; ++c)
                segment(points[std::size_t(r)][std::size_t(c)], points[std::size_t(r)][std::size_t(c + 1)]);
        for (int c = 0; c < Columns; ++c)
            for (int r = 0; r + 1 < Rows; ++r)
                segment(points[std::size_t(r)][std::size_t(c)], points[std::size_t(r + 1)][std::size_t(c)]);
    });
    EXPECT_EQ(drawn, Picture(window.MainView()));
    EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
}

TEST_F(ExplorerDataTest, ClosingTheFileBringsBackTheBuiltInSurface)
{
    const QString file = Path("closed.csv");
    WriteFile(file, Matrix(','));
    // builtIn never opens a file, so it shows what window must come back to.
    ExplorerWindow builtIn, window;
    // The menu entry is found by its text; it serves to check that the density cannot be chosen
    // while a file supplies the grid.
    QAction* density = nullptr;
    for (QAction* action : window.menuBar()->findChildren<QAction*>())
        if (action->text() == "101 × 101 points")
            density = action;
    ASSERT_NE(density, nullptr);
    ASSERT_TRUE(window.OpenFile(Source(file)));
    EXPECT_FALSE(density->isEnabled()) << "the built-in surface's density, while a file shows";
    // Turns the view first, so that the comparison below also requires closing to bring back the
    // original view and not just the surface.
    window.MainView().navigation().Orbit(30, -10);
    window.CloseFile();
    EXPECT_EQ(window.windowTitle(), "Varnel Explorer");
    EXPECT_TRUE(window.Source().file.isEmpty());
    EXPECT_TRUE(density->isEnabled());
    for (int k = -1; k < 3; ++k)
        EXPECT_EQ(Picture(k < 0 ? window.MainView() : window.AxisView(k)), Picture(k < 0 ? builtIn.MainView() : builtIn.AxisView(k)))
            << "view " << k;
}

// Names are the bytes typed, as for the pictures: a name that is not UTF-8 is read as it is and
// shown escaped on one line.
TEST_F(ExplorerDataTest, ADataFileIsNamedByTheBytesTyped)
{
    const files::TemporaryFolder temporary;
    ASSERT_FALSE(temporary.Path().empty());
    // Names are handled as std::string throughout, since the single byte E9 is not valid UTF-8 and
    // would not survive a trip through QString.
    const std::string folder = temporary.Path();
    files::Write(folder + "/caf\xe9.csv", Matrix(','), 0644);
    files::Write(folder + "/a\nb.csv", "1,2\n3\n", 0644);
    struct Row {
        std::string data;
        int status;
        std::string message;
    };
    // Messages show a newline as \n and the odd byte as \xE9, which keeps them on one line. In the
    // last row the folder does not exist, so the escaping is also checked in a path that cannot be
    // opened.
    const Row rows[] = {
        {"caf\xe9.csv", 0, ""},
        {"a\nb.csv", 2, "%D/a\\nb.csv:2:1: 1 value, but line 1 has 2"},
        {"caf\xe9/x.csv", 2, "%D/caf\\xE9/x.csv: cannot be opened: No such file or directory"},
    };
    for (const Row& row : rows) {
        const std::string data = folder + "/" + row.data, picture = folder + "/out.png";
        // All rows share one picture name, so an earlier success has to be removed before the
        // check whether this row wrote one.
        std::remove(picture.c_str());
        // The arguments are passed as raw bytes here, not through RunCommand, whose QStringList
        // would already have decoded the names.
        const char* argv[] = {"varnel-explorer", data.c_str(), "--export", picture.c_str(), "--size", "80x60"};
        Outcome outcome;
        QTextStream out(&outcome.out), err(&outcome.err);
        outcome.status = RunExportCommand(int(std::size(argv)), argv, out, err);
        EXPECT_EQ(outcome.status, row.status) << row.data;
        const std::string message = Replaced(row.message, folder);
        EXPECT_EQ(outcome.err.toStdString(), message.empty() ? "" : "varnel-explorer: " + message + "\n") << row.data;
        // A mode of 0 or more shows that the picture exists, which must be so exactly when the
        // export succeeded.
        EXPECT_EQ(files::Mode(picture) >= 0, row.status == 0) << row.data;

        ExplorerWindow window;
        DataSource source;
        source.file = QByteArray::fromStdString(data);
        EXPECT_EQ(window.OpenFile(source), row.status == 0) << row.data;
        EXPECT_EQ(TakeMessage(window), message.empty() ? "" : "The file was not opened:\n" + message) << row.data;
    }
}

}  // namespace

// Every view shows the axes (box, ticks, numbers in the axes' colour) by default and the large one
// the heights' colour bar in the filled styles, viridis from its lowest entry at the bottom to
// its highest at the top; hidden, neither shows.
TEST(ExplorerAxesTest, AxesEverywhereAndTheColourBarInTheFilledStyles)
{
    // Full ARGB values, compared exactly with the pixels. The bar's two end colours are enough to
    // show that it is there and the right way up.
    constexpr QRgb axisColour = 0xFFFFD040, viridisTop = 0xFFFDE725, viridisBottom = 0xFF440154;
    struct Row {
        TMeshStyle style;
        bool shown;
    };
    const Row rows[] = {{TMeshStyle::Wireframe, true}, {TMeshStyle::Filled, true}, {TMeshStyle::FilledWireframe, true},
                        {TMeshStyle::Wireframe, false}, {TMeshStyle::Filled, false}};
    for (const Row& row : rows) {
        ExplorerWindow window;
        window.SetSurface(31, row.style, false);
        // Called only to hide the axes, so the other rows check that they are shown without being
        // asked for.
        if (!row.shown)
            window.SetAxesShown(false);
        for (int k = -1; k < 3; ++k) {
            const QImage picture = Picture(k < 0 ? window.MainView() : window.AxisView(k), {400, 300});
            int axis = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    axis += picture.pixel(x, y) == axisColour;
            const std::string what = "style " + std::to_string(int(row.style)) + (row.shown ? "" : ", hidden") + ", view " + std::to_string(k);
            if (row.shown)  // from above the mesh's border lies over the box's edges: numbers remain
                EXPECT_GT(axis, k < 2 ? 300 : 30) << what;
            else
                EXPECT_EQ(axis, 0) << what;
            // The strip: 100 rows from y = 100, at x = 338..349 of a 400 x 300 picture.
            const bool bar = k < 0 && row.shown && row.style != TMeshStyle::Wireframe;
            // The column 344 lies inside the strip, and 100 and 199 are its first and last rows.
            // Comparing with bar tests both directions: the two colours must be there in the main
            // view of a filled style with axes shown, and must not both be there anywhere else.
            EXPECT_EQ(picture.pixel(344, 100) == viridisTop && picture.pixel(344, 199) == viridisBottom, bar) << what;
        }
    }
}
