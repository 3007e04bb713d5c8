// Pictures out of the program: SVG and PDF as true vector pictures in the screen's coordinates,
// raster files with the screen's pixels, and failures that name the path and leave nothing behind.
#include "ExtendedSupport.h"
#include "Pictures.h"

#include "AtomicFile.h"
#include "Files.h"
#include "PictureFile.h"
#include "SvgDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <csignal>
#include <fstream>
#include <sys/resource.h>

using namespace varnel;

namespace {

using pictures::GraphView;

// Ends are whole pixels, and the defaulted comparison takes from with from and to with to, so the
// same line written backwards counts as a different segment.
struct Segment {
    TPoint from, to;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// The demo graph on its control, and its segments as the canvas drew them.
struct Graph {
    std::unique_ptr<PlacedView> placed = GraphView();
    TSurfaceGrid grid;
    // The closure keeps a pointer to this Graph, so the Graph has to stay where it is for as long
    // as the scene may be called. SavePicture and RenderPicture take the closure as the drawing to
    // make.
    std::function<void()> Scene()
    {
        return [this] { DrawGraph(placed->view, grid); };
    }
    // Draws the scene once while a recording listens on the view's canvas, then keeps the Line
    // calls in the order they came, with their first two points as ends. The result is what
    // PathSegments is held against.
    std::vector<Segment> Segments()
    {
        CanvasRecording recording(placed->view.Canvas());
        Scene()();
        std::vector<Segment> segments;
        for (const CanvasRecording::Call& call : recording.Calls())
            if (call.kind == CanvasRecording::Line)
                segments.push_back({call.points[0], call.points[1]});
        return segments;
    }
};

// The segments of every path's data: moves and lines through pixel centres (a pixel's line runs
// through x + 0.5, y + 0.5), as the canvas draws them on a vector target.
std::vector<Segment> PathSegments(const svg::Document& document, QString& problem)
{
    std::vector<Segment> segments;
    for (const svg::Shape& shape : document.shapes) {
        // Shapes with other tags add no segments, so text beside the graph would not disturb the
        // comparison.
        if (shape.tag != "path")
            continue;
        // Beyond the move and line commands the pattern admits digits, spaces, dots, commas and
        // minus signs. A curve command or a number such as 1e-5 is therefore reported through
        // problem, which holds the last trouble found because each one overwrites the one before.
        if (shape.attributes.value("d").contains(QRegularExpression("[^MmLl0-9 .,-]")))
            problem = "path data other than moves and lines: " + shape.attributes.value("d").left(80);
        // A subpath of n points gives n - 1 segments. The test is k + 1 < size() because size() is
        // unsigned: size() - 1 would wrap round to a huge number for an empty subpath.
        for (const std::vector<QPointF>& points : shape.subpaths)
            for (std::size_t k = 0; k + 1 < points.size(); ++k) {
                auto pixel = [&](QPointF p) {
                    // Takes the half pixel off again: 12.5 becomes 12 and passes, while 12.4
                    // becomes 11.9, which differs from its rounding and is reported. The
                    // comparison can be exact, since halves and whole numbers of this size have no
                    // rounding error in a double.
                    const QPointF q = p - QPointF(0.5, 0.5);
                    if (q.x() != std::round(q.x()) || q.y() != std::round(q.y()))
                        problem = QString("a point off the pixel centres: %1, %2").arg(p.x()).arg(p.y());
                    return TPoint{int(std::lround(q.x())), int(std::lround(q.y()))};
                };
                segments.push_back({pixel(points[k]), pixel(points[k + 1])});
            }
    }
    return segments;
}

// A file that cannot be opened reads as an empty text. A check that something is absent would pass
// on that, so each test using this also checks that something is present.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ExportTest, SvgHoldsTheGraphsSegmentsAsPathsAndNoImage)
{
    QTemporaryDir dir;
    Graph graph;
    // Recorded from the control's own canvas before the file is written, so the expected segments
    // do not depend on the SVG code.
    const std::vector<Segment> drawn = graph.Segments();
    // The fixed count stops the test here if the scene drew nothing or something else; two empty
    // lists would otherwise compare equal further down.
    ASSERT_EQ(drawn.size(), 1860u);
    const QString path = dir.filePath("graph.svg");
    SavePicture(graph.placed->view, graph.Scene(), path.toStdString());
    const QString text = ReadText(path);
    EXPECT_FALSE(text.contains("<image")) << "a bitmap in the SVG";
    EXPECT_TRUE(text.contains(R"re(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="383" height="378")re"));
    const svg::Document document = svg::Read(path);
    EXPECT_EQ(document.error, "");
    QString problem;
    const std::vector<Segment> written = PathSegments(document, problem);
    EXPECT_EQ(problem, "");
    // The vectors are compared element by element, so the order of the segments and the direction
    // of each have to survive in the file, not just the set of lines.
    EXPECT_TRUE(written == drawn) << written.size() << " segments written, " << drawn.size() << " drawn";
}

TEST(ExportTest, ProjectionSceneHasItsTextAsText)
{
    QTemporaryDir dir;
    PlacedView placed(171, 150);
    // Both angles are set before the scene is drawn, so the block is seen from the same side on
    // each run.
    placed.view.Viewer().SetLatitude(30);
    placed.view.Viewer().SetLongitude(30);
    const QString path = dir.filePath("block.svg");
    SavePicture(placed.view, [&] { DrawProjectionDemo(placed.view); }, path.toStdString());
    const QString svg = ReadText(path);
    // The two words must stand as one run directly inside a text element, with whatever attributes
    // it has. Text turned into outlines, or split into several elements, would not match.
    EXPECT_TRUE(svg.contains(QRegularExpression(R"re(<text[^>]*>Varnel Demo</text>)re")));
    EXPECT_FALSE(svg.contains("<image"));
}

// The SVG rendered back at the same size has the screen's lines, each within one pixel.
TEST(ExportTest, SvgRenderedBackMatchesTheScreenWithinOnePixel)
{
    QTemporaryDir dir;
    Graph graph;
    graph.Scene()();
    // The copy has pixels of its own, so nothing drawn on the control afterwards, by SavePicture
    // or otherwise, can change the picture to compare with.
    const QImage screen = graph.placed->view.Layer().copy();
    const QString path = dir.filePath("graph.svg");
    SavePicture(graph.placed->view, graph.Scene(), path.toStdString());
    QSvgRenderer renderer(path);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(383, 378));
    QImage back(383, 378, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels and the renderer only paints over them,
    // so without this the comparison would see random ink.
    back.fill(Qt::transparent);
    QPainter painter(&back);
    // The target rectangle equals the document's default size, so one unit of the SVG falls on one
    // pixel and no scaling blurs the lines.
    renderer.render(&painter, QRectF(0, 0, 383, 378));
    // Ends the painting before the image is read.
    painter.end();
    EXPECT_EQ(pictures::LinesWithinOnePixel(screen, back, true), "");
}

// The PDF, rasterised by poppler at one pixel per point, likewise (black lines on its paper).
TEST(ExportTest, PdfRenderedBackMatchesTheScreenWithinOnePixel)
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    QTemporaryDir dir;
    Graph graph;
    // Ink is measured below as darkness against white paper, where a white line could not be seen.
    // The colour is set before both the screen copy and the export, so the two agree.
    graph.placed->view.Pen().SetColor(clBlack);
    graph.Scene()();
    const QImage screen = graph.placed->view.Layer().copy();
    const QString path = dir.filePath("graph.pdf");
    SavePicture(graph.placed->view, graph.Scene(), path.toStdString());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_FALSE(bytes.contains("/Subtype /Image")) << "a bitmap in the PDF";

    // At 72 dots per inch a PDF point, 1/72 inch, becomes one pixel. With -singlefile the tool
    // adds no page number to the name, so the result is back.png.
    ASSERT_EQ(QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", path, dir.filePath("back")}), 0);
    const QImage paper(dir.filePath("back.png"));
    ASSERT_EQ(paper.size(), QSize(383, 378));
    QImage back(paper.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x) {
            const QRgb p = paper.pixel(x, y);
            // The darkest channel gives the coverage: white paper (255, 255, 255) gives ink 0,
            // black gives 255 and an antialiased grey of 100 gives 155.
            const int ink = 255 - std::min({qRed(p), qGreen(p), qBlue(p)});
            // Puts the ink into alpha, to be like the screen's transparent layer. With black the
            // colour channels are 0 whether premultiplied or not, so the value suits the
            // premultiplied format as it is.
            back.setPixel(x, y, qRgba(0, 0, 0, ink));
        }
    EXPECT_EQ(pictures::LinesWithinOnePixel(screen, back, true), "");
}

// PNG: the screen's pixels, on the chosen background, at the chosen scale.
TEST(ExportTest, PngHoldsTheScreensPixelsOnItsBackground)
{
    QTemporaryDir dir;
    Graph graph;
    graph.Scene()();
    const QImage screen = graph.placed->view.Layer().copy();
    const QString path = dir.filePath("graph.png");
    SavePicture(graph.placed->view, graph.Scene(), path.toStdString());
    // The file is loaded in whatever format the PNG reader picks, and QImage's comparison is false
    // for different formats, hence the conversion first.
    EXPECT_TRUE(QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied) == screen);

    TPictureOptions options;
    options.scale = 2;
    options.background = TPictureBackground::White;
    const QImage twice = RenderPicture(graph.placed->view, graph.Scene(), options);
    // Twice the control's 383 x 378.
    ASSERT_EQ(twice.size(), QSize(766, 756));
    EXPECT_EQ(twice.pixel(0, 0), qRgb(255, 255, 255));
    const TPoint corner = graph.placed->view.Project(graph.grid(0, 0));
    // At scale 2 the control's pixel X covers columns 2X and 2X + 1, so X = 10 covers 20 and 21.
    // The sample is the second of the two in each direction, on the grid's first corner, where a
    // line runs.
    EXPECT_EQ(twice.pixel(2 * corner.X + 1, 2 * corner.Y + 1), qRgb(255, 255, 255)) << "white line on white";
    EXPECT_TRUE(graph.placed->view.Layer() == screen) << "exporting changed the screen";
}

// A file that cannot be written raises an error naming its path, and nothing is left under that
// name or beside it.
TEST(ExportTest, AnUnwritablePathNamesItselfAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    Graph graph;
    // The temporary QFile closes at the end of the statement and leaves an empty file, which the
    // second row then uses as if it were a folder.
    QFile(dir.filePath("a-file")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("a-folder");
    struct Row {
        const char* name;
        QString path;
        const char* reason;
    };
    // A missing parent and a parent that is a plain file get the same reason. The name of the
    // existing folder has no extension, so its message is about the format and not about the
    // folder.
    const Row rows[] = {
        {"no such folder", dir.filePath("missing/graph.png"), "no such folder"},
        {"folder is a file", dir.filePath("a-file/graph.svg"), "no such folder"},
        {"a folder's name", dir.filePath("a-folder"), "unknown picture format"},
        {"unknown format", dir.filePath("graph.xyz"), "unknown picture format 'xyz'"},
    };
    for (const Row& row : rows) {
        try {
            SavePicture(graph.placed->view, graph.Scene(), row.path.toStdString());
            // Reached only when SavePicture returns normally. An exception of another type is not
            // caught here and fails the test by itself.
            ADD_FAILURE() << row.name << ": no error";
        } catch (const EInOutError& error) {
            const std::string message = error.what();
            // The quotes are part of the search, so the message must hold the complete path
            // between them and not merely a part of it.
            EXPECT_NE(message.find("'" + row.path.toStdString() + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(row.reason), std::string::npos) << message;
        }
    }
    // Just the two entries made above may remain: no picture, no temporary file, and no folder
    // called missing created on the way.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"a-file", "a-folder"}));
    EXPECT_TRUE(QDir(dir.filePath("a-folder")).isEmpty());
}

// A full disk, as a file size limit: the write fails part way, and neither the final name nor a
// temporary file remains.
TEST(ExportTest, AFullDiskLeavesNothingBehind)
{
    QTemporaryDir dir;
    Graph graph;
    // One vector format, one raster format and the PDF, so that each way of producing bytes meets
    // the failing write.
    for (const char* name : {"graph.svg", "graph.png", "graph.pdf"}) {
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond
        // the limit fails with an error code instead, as on a full disk, and the writer can report
        // it.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Lowers only the soft limit. The hard limit stays as it was, so the saved value can be
        // put back without special rights.
        small.rlim_cur = 1000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool failed = false;
        try {
            SavePicture(graph.placed->view, graph.Scene(), dir.filePath(name).toStdString());
        } catch (const EInOutError& error) {
            // Stays false when nothing was thrown as well as when the message lacks the path, so
            // the one flag covers both failures.
            failed = std::string(error.what()).find(dir.filePath(name).toStdString()) != std::string::npos;
        }
        // The limit holds for every file the process writes, including a log the test output may
        // be sent to, so it is lifted before the expectations can print.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_TRUE(failed) << name;
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << name << ": " << QDir(dir.path()).entryList().join(", ").toStdString();
    }
}

// Files written as careful tools write them, each row in a folder of its own: what the folder
// holds afterwards (contents, modes, links, and no temporary file) and the whole message.
TEST(ExportTest, FilesAreWrittenThroughLinksKeepingModesAndRefusingReadOnlyOnes)
{
    const files::TemporaryFolder temporary;
    const std::string& root = temporary.Path();
    // With an empty root the row folders would become /0, /1 and so on, in the root of the file
    // system.
    ASSERT_FALSE(root.empty());
    Graph graph;
    using files::Expected;
    const std::string old = "the old picture";
    // Returns a step to be run later, once the row's folder exists. The captures are copies, so
    // the step does not depend on the arguments still being there.
    auto file = [](const char* name, const std::string& bytes, mode_t mode) {
        return [=](const std::string& folder) { files::Write(folder + "/" + name, bytes, mode); };
    };
    auto link = [](const char* name, const char* target) {
        // The assertion returns from this step alone. A failed symlink marks the test as failed,
        // but the row still goes on.
        return [=](const std::string& folder) { ASSERT_EQ(::symlink(target, (folder + "/" + name).c_str()), 0); };
    };
    // One byte is left below the limit, so a temporary name made by appending a longer suffix to
    // this one could not be created.
    const std::string longest = std::string(250, 'n') + ".png";  // 254 bytes: NAME_MAX is 255
    // 252 + 4 = 256 bytes, one more than the limit allows.
    const std::string tooLong = std::string(252, 'n') + ".png";
    struct Row {
        const char* name;
        std::string file;  // in the row's folder
        // Run in the order listed, and later steps may need earlier ones: the folder "in" has to
        // exist before a file or link is put into it.
        std::vector<std::function<void(const std::string&)>> prepare;
        std::string message;  // "" when written; %F: the row's folder
        std::vector<Expected> after;
        // The default gives a new file 0666 less 022, which is 0644; the first two rows use 027
        // for 0640 and 077 for 0600.
        mode_t umask = 022;
    };
    // An existing file keeps its mode whatever the umask: 0751 stays 0751 under 022. Read-only
    // files need a refusal of their own, because a rename over them asks for rights to the folder
    // only. In messages a newline becomes \n, and bytes outside UTF-8, the delete character and
    // the line separator U+2028 appear as \x and two hex digits per byte, while the names on disk
    // keep their bytes.
    const Row rows[] = {
        {"a new file: 0666 less the umask", "new.png", {}, "", {{"new.png", "<png>", 0640}}, 027},
        {"a new file: another umask", "new.png", {}, "", {{"new.png", "<png>", 0600}}, 077},
        {"an old private file stays private", "old.png", {file("old.png", old, 0600)}, "", {{"old.png", "<png>", 0600}}},
        {"an old file keeps other modes too", "old.png", {file("old.png", old, 0751)}, "", {{"old.png", "<png>", 0751}}},
        {"a link is written through to its target", "link.png", {file("target.png", old, 0640), link("link.png", "target.png")},
         "", {files::Link("link.png", "target.png"), {"target.png", "<png>", 0640}}},
        {"a dangling link creates its target", "link.png", {link("link.png", "made.png")}, "",
         {files::Link("link.png", "made.png"), {"made.png", "<png>", 0644}}},
        {"links in a chain, relative to their folders", "hop.png",
         {[](const std::string& f) { ::mkdir((f + "/in").c_str(), 0755); }, file("in/end.png", old, 0604),
          link("hop.png", "in/next.png"), link("in/next.png", "end.png")},
         "",
         {files::Link("hop.png", "in/next.png"), files::Link("in/next.png", "end.png"), {"in/end.png", "<png>", 0604}}},
        {"a read-only file is refused, unchanged", "old.png", {file("old.png", old, 0444)},
         "Cannot write the picture to '%F/old.png': the file is read-only", {{"old.png", old, 0444}}},
        {"a link to a read-only file likewise", "link.png", {file("old.png", old, 0400), link("link.png", "old.png")},
         "Cannot write the picture to '%F/link.png': the file is read-only",
         {files::Link("link.png", "old.png"), {"old.png", old, 0400}}},
        {"a folder of that name", "shown.png", {[](const std::string& f) { ::mkdir((f + "/shown.png").c_str(), 0755); }},
         "Cannot write the picture to '%F/shown.png': a folder has that name", {{"shown.png", "<dir>"}}},
        {"a name of 254 bytes", longest, {}, "", {{longest, "<png>", 0644}}},
        {"a name beyond NAME_MAX: the system's reason", tooLong, {},
         "Cannot write the picture to '%F/" + tooLong + "': File name too long", {}},
        {"a full disk: the system's reason", "full.png", {link("full.png", "/dev/full")},
         "Cannot write the picture to '%F/full.png': No space left on device", {files::Link("full.png", "/dev/full")}},
        {"a loop of links", "a.png", {link("a.png", "b.png"), link("b.png", "a.png")},
         "Cannot write the picture to '%F/a.png': Too many levels of symbolic links",
         {files::Link("a.png", "b.png"), files::Link("b.png", "a.png")}},
        {"a newline in a name is kept in the name", "two\nlines.png", {}, "", {{"two\nlines.png", "<png>", 0644}}},
        {"and escaped in a message", "gone\n/x.png", {}, "Cannot write the picture to '%F/gone\\n/x.png': no such folder", {}},
        {"a name that is not UTF-8 is written under its bytes", "view\xff\xfe.png", {}, "",
         {{"view\xff\xfe.png", "<png>", 0644}}},
        {"and escaped in a message", "gone\xff\x7f/\xe2\x80\xa8.png", {},
         "Cannot write the picture to '%F/gone\\xFF\\x7F/\\xE2\\x80\\xA8.png': no such folder", {}},
    };
    int index = 0;
    for (const Row& row : rows) {
        // Numbered folders keep the rows apart, so nothing a row leaves behind can be taken for
        // the work of the next.
        const std::string folder = root + "/" + std::to_string(index++);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (const auto& step : row.prepare)
            step(folder);
        std::string message;
        {
            // The inner scope holds the row's umask to the write. Under 077 the mkdir of the next
            // row would make 0700 instead of 0755.
            const files::Umask mask(row.umask);
            try {
                SavePicture(graph.placed->view, graph.Scene(), folder + "/" + row.file);
            } catch (const EInOutError& error) {
                message = error.what();
            }
        }
        std::string expected = row.message;
        // A row expecting success has an empty message and no marker, so the search fails and
        // nothing is replaced.
        if (const std::size_t at = expected.find("%F"); at != std::string::npos)
            expected.replace(at, 2, folder);
        // The whole message is compared, and an empty one on both sides means that the file was
        // written without an error.
        EXPECT_EQ(message, expected) << row.name;
        EXPECT_EQ(files::Check(folder, row.after), "") << row.name;
    }
}

// Where root would pass, a user who is not: as root, each row is written by "nobody" in a child
// process (permissions the writer must respect, not just check); files of another user cannot be
// made otherwise.
TEST(ExportTest, PermissionsHoldForAUserOtherThanRoot)
{
    const files::User nobody = files::Nobody();
    if (::geteuid() != 0 || nobody.uid == uid_t(-1))
        GTEST_SKIP() << "files of another user need root to make, and a user 'nobody' to write them";
    const files::TemporaryFolder temporary;
    const std::string& root = temporary.Path();
    // The other user has to pass through this folder to reach the row folders, so it needs search
    // permission for all.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    using files::Expected;
    const std::string old = "root's own";
    struct Row {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;  // 0: no file before
        std::string reason;  // "" when written
        Expected after;
        uid_t owner;
    };
    // In the fourth row the old mode 0646 cannot be kept by a file in another group: its group
    // bits become the 6 that others have, giving 0666. In the first row the open folder would
    // allow a rename, but the file's own 0644 denies this user writing, and that decides.
    const Row rows[] = {
        {"another user's file in an open folder: refused, though a rename would replace it", 0777, 0644,
         "Permission denied", {"f", old, 0644}, 0},
        {"a file this user may write in a folder it may not: no temporary file, nothing changed", 0755, 0666,
         "cannot create a temporary file in its folder: Permission denied", {"f", old, 0666}, 0},
        {"a new file: this user's, 0666 less the umask", 0777, 0, "", {"f", "new", 0644}, nobody.uid},
        {"a group the user is not in cannot be kept: the group gets what others have", 0777, 0646, "",
         {"f", "new", 0666}, nobody.uid},
        {"a folder the user may not enter", 0700, 0644, "Permission denied", {"f", old, 0644}, 0},
    };
    int index = 0;
    for (const Row& row : rows) {
        const std::string folder = root + "/" + std::to_string(index++);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        if (row.fileMode)
            files::Write(folder + "/f", old, row.fileMode);
        // mkdir loses the bits of the umask, so 0777 could come out as 0755; chmod sets the row's
        // mode exactly. It comes after the old file is written, while the folder still belongs to
        // root alone.
        ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
        // An exception cannot cross from the child process to this one, so the child turns it into
        // text, and an empty string says that the write succeeded.
        const std::string message = files::AsUser(nobody, [&] {
            try {
                WriteFileAtomically(folder + "/f", "new", "the file");
                return std::string();
            } catch (const EInOutError& error) {
                return std::string(error.what());
            }
        });
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(message, row.reason.empty() ? "" : "Cannot write the file to '" + folder + "/f': " + row.reason) << row.name;
        EXPECT_EQ(files::Check(folder, {row.after}), "") << row.name;
        // A refused file still belongs to root, user 0. A replaced one belongs to the other user,
        // which shows that a new file took the name rather than the old one being written in
        // place.
        EXPECT_EQ(files::Owner(folder + "/f"), row.owner) << row.name;
    }
}

// A line from the window's corner to the far one, on a control of the given size.
struct LineScene {
    PlacedView placed{64, 48};
    // Set as the scene's first act and never cleared, so a row that wants to know whether its
    // scene ran needs a LineScene of its own.
    bool ran = false;
    std::function<void()> Scene()
    {
        return [this] {
            ran = true;
            placed.view.Clear();
            placed.view.MoveTo3D(Point3D(-5, -5, 0));
            placed.view.LineTo3D(Point3D(5, 5, 0));
        };
    }
};

// A small mesh in the given style, with or without the depth test.
struct MeshScene {
    std::unique_ptr<PlacedView> placed = GraphView();
    std::vector<TPoint3D> points;
    MeshScene()
    {
        // A 5 x 5 grid centred on the origin, x and y running from -2 to 2. The heights are 0, 0.3
        // or 0.6: i = 2 and j = 4 give 8 % 3 = 2 and so 0.6. The point for i and j lies at index 5
        // * i + j.
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                points.push_back(Point3D(i - 2, j - 2, 0.3_x * (i * j % 3)));
    }
    std::function<void()> Scene(TMeshStyle style, bool depthTest)
    {
        // Style and depth test are copied into the closure, but the points are reached through
        // this, so the MeshScene must outlive the scene.
        return [=, this] {
            placed->view.Clear();
            placed->view.SetDepthTest(depthTest);
            placed->view.Mesh3D(TMeshView::Packed(points.data(), 5, 5), style);
        };
    }
};

// Every buffer sized from the picture has its cap: the picture itself at a layer's 2^28 pixels,
// refused before the scene runs, and the depth and shading beside the layer at 2^26, refused
// before they are drawn. Nothing half made comes back.
TEST(ExportTest, BuffersSizedFromThePictureAreCapped)
{
    struct Row {
        const char* name;
        QSize size;
        double scale;
        bool highResolution;
        std::optional<TMeshStyle> mesh;  // none: a line; with the depth test when depthTest
        bool depthTest;
        const char* message;
    };
    // 1448 * 16 = 23168, and its square, 536,756,224, is beyond 2^28 = 268,435,456. The mesh rows
    // stay below that and pass 2^26 = 67,108,864 instead: 8193 x 8192 is 67,117,056. The fourth
    // row's width, 1073741823 * 4 = 4294967292, does not fit an int, so it must be worked out and
    // printed in a wider type.
    const Row rows[] = {
        {"1448 squared at scale 16", {1448, 1448}, 16, false, {}, false, "Not enough memory for a picture of 23168 x 23168 pixels"},
        {"the same drawn in device pixels", {1448, 1448}, 16, true, {}, false, "Not enough memory for a picture of 23168 x 23168 pixels"},
        {"one row past 2^28 pixels", {16384, 16385}, 1, false, {}, false, "Not enough memory for a picture of 16384 x 16385 pixels"},
        {"a side beyond int", {INT_MAX / 2, 1}, 4, false, {}, false, "Not enough memory for a picture of 4294967292 x 4 pixels"},
        {"a depth-tested wireframe", {8193, 8192}, 1, false, TMeshStyle::Wireframe, true,
         "Not enough memory for the depth of a picture of 8193 x 8192 pixels"},
        {"hidden lines", {8193, 8192}, 1, false, TMeshStyle::HiddenLine, false,
         "Not enough memory for the depth of a picture of 8193 x 8192 pixels"},
        {"a filled mesh", {8193, 8192}, 1, false, TMeshStyle::Filled, false,
         "Not enough memory for the depth of a picture of 8193 x 8192 pixels"},
        {"depth in device pixels", {4097, 4096}, 2, true, TMeshStyle::FilledWireframe, false,
         "Not enough memory for the depth of a picture of 8194 x 8192 pixels"},
    };
    for (const Row& row : rows) {
        LineScene line;
        MeshScene mesh;
        // The two views have different types; casting one branch to the base class gives the
        // conditional a common type and lets the reference bind to the object itself without a
        // copy.
        TGraphicControl& control = row.mesh ? static_cast<TGraphicControl&>(mesh.placed->view) : line.placed.view;
        control.SetHighResolution(row.highResolution);
        TPictureOptions options;
        options.size = row.size;
        options.scale = row.scale;
        std::string message;
        try {
            const QImage picture =
                RenderPicture(control, row.mesh ? mesh.Scene(*row.mesh, row.depthTest) : line.Scene(), options);
            ADD_FAILURE() << row.name << ": a picture of " << picture.width() << " x " << picture.height();
        } catch (const EOutOfResources& error) {
            message = error.what();
        }
        EXPECT_EQ(message, row.message) << row.name;
        // Only the line rows can ask for this. A mesh scene has to start before it is known that
        // depth is needed, so its refusal comes from within the scene.
        if (!row.mesh) {
            EXPECT_FALSE(line.ran) << row.name << ": the scene ran";
        }
    }

    // Written to a file, the same: refused, and no file.
    QTemporaryDir dir;
    LineScene line;
    TPictureOptions options;
    options.size = {1448, 1448};
    options.scale = 16;
    EXPECT_THROW(SavePicture(line.placed.view, line.Scene(), dir.filePath("big.png").toStdString(), options), EOutOfResources);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// A scene that draws nothing is a transparent picture of its size, never an empty image that a
// file then refuses ("Image is empty").
TEST(ExportTest, ASceneThatDrawsNothingIsATransparentPicture)
{
    QTemporaryDir dir;
    PlacedView placed(40, 30);
    // 40 x 30 at 2.5 is 100 x 75, whole numbers again, so the rounding in QSize's multiplication
    // plays no part.
    for (const double scale : {1.0, 2.5}) {
        TPictureOptions options;
        options.scale = scale;
        const QImage picture = RenderPicture(placed.view, [&] { placed.view.Clear(); }, options);
        ASSERT_EQ(picture.size(), QSize(40, 30) * scale) << scale;
        // A pixel value of 0 has alpha 0 as well as no colour, so the background is transparent
        // and not black.
        EXPECT_EQ(picture.pixel(7, 7), 0u) << scale;
        EXPECT_EQ(picture.devicePixelRatio(), scale);
        // The scale is part of the name, so the second round cannot be satisfied by the file of
        // the first.
        const QString path = dir.filePath(QString("clear-%1.png").arg(scale));
        SavePicture(placed.view, [&] { placed.view.Clear(); }, path.toStdString(), options);
        EXPECT_EQ(QImage(path).size(), QSize(40, 30) * scale) << scale;
    }
}

// Memory the system refuses, here under an address-space limit a little above what the process
// uses, is an error naming what was refused: never a null picture that a file calls empty.
TEST(ExportTest, MemoryTheSystemRefusesIsAnError)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator stops the program when memory is refused rather than "
                    "returning nothing, so an address-space limit cannot stand for a full memory there";
#else
    if (std::getenv("VARNEL_UNDER_EMULATOR"))
        GTEST_SKIP() << "under a user-mode emulator the address-space limit counts the emulator's own "
                        "reservations, so it cannot stand for a full memory there";
    struct Row {
        const char* name;
        QSize size;
        double scale;
        TPictureBackground background;
        std::optional<TMeshStyle> mesh;
        long headroomMiB;
        const char* message;
    };
    // 16384 x 16384 is exactly 2^28 pixels and 8192 x 8192 exactly 2^26, so the caps let these
    // through and the system does the refusing. At 4 bytes a pixel the second row's layer takes
    // 256 MiB and the scaled picture 1024, which fit into 1536, but another 1024 for the
    // background does not. In the first row the 1024 MiB picture alone exceeds 512.
    const Row rows[] = {
        {"the picture scaled from the layer", {4096, 4096}, 4, TPictureBackground::Transparent, {}, 512,
         "Not enough memory for a picture of 16384 x 16384 pixels"},
        {"the background under the picture", {8192, 8192}, 2, TPictureBackground::White, {}, 1536,
         "Not enough memory for a picture of 16384 x 16384 pixels"},
        {"the depth", {8192, 8192}, 1, TPictureBackground::Transparent, TMeshStyle::HiddenLine, 512,
         "Not enough memory for the depth of a picture of 8192 x 8192 pixels"},
        {"the shading", {8192, 8192}, 1, TPictureBackground::Transparent, TMeshStyle::Filled, 1280,
         "Not enough memory for the shading of a picture of 8192 x 8192 pixels"},
    };
    for (const Row& row : rows) {
        LineScene line;
        MeshScene mesh;
        TGraphicControl& control = row.mesh ? static_cast<TGraphicControl&>(mesh.placed->view) : line.placed.view;
        const std::function<void()> scene = row.mesh ? mesh.Scene(*row.mesh, false) : line.Scene();
        TPictureOptions options;
        options.size = row.size;
        options.scale = row.scale;
        options.background = row.background;
        std::string message;
        {
            long pages = 0;
            // The first number in statm is the size of the process's address space in pages, the
            // same quantity RLIMIT_AS limits.
            std::ifstream("/proc/self/statm") >> pages;
            rlimit saved{};
            ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
            rlimit limited = saved;
            // Pages times page size is what is in use now, and the shift by 20 turns MiB into
            // bytes. The casts come first so that the products are formed in rlim_t and not in a
            // narrower type.
            limited.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(row.headroomMiB) << 20);
            ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
            try {
                const QImage picture = RenderPicture(control, scene, options);
                // A null picture gets words of its own, so the failed comparison tells an
                // unreported refusal from a picture that fitted after all.
                message = picture.isNull() ? "a null picture" : "a picture";
            } catch (const EOutOfResources& error) {
                message = error.what();
            }
            // Lifted before the expectation, which needs memory itself to build a failure message.
            setrlimit(RLIMIT_AS, &saved);
        }
        EXPECT_EQ(message, row.message) << row.name;
    }
#endif
}

}  // namespace
