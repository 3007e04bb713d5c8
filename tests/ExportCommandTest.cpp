// The explorer's command line: each bad argument gives its one-line message and a non-zero exit
// status, and a good one writes the picture.
#include "ExportCommand.h"

#include "ExplorerWindow.h"
#include "Export.h"
#include "Files.h"
#include "Varnel.h"
#include "VarnelWidget.h"
#include "ViewState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// What one run left behind. An empty status means that the command did not act and the window is
// to open, so tests must check for a value before they dereference it.
struct Outcome {
    std::optional<int> status;
    QString out, err;
};

// Runs the overload that takes Qt strings, with the program's name put first as in a real argument
// list. Both streams write into the outcome's own strings, so a test reads the output without
// capturing stdout or stderr. Names that are not UTF-8 go through RunBytes instead, since a
// QString holds characters and not bytes.
Outcome RunCommand(const QStringList& arguments)
{
    Outcome outcome;
    QTextStream out(&outcome.out), err(&outcome.err);
    outcome.status = RunExportCommand(QStringList{"varnel-explorer"} + arguments, out, err);
    return outcome;
}

// The arguments as the system passes them: bytes, the program's name first.
Outcome RunBytes(const std::vector<std::string>& arguments)
{
    // Holds bare pointers into the strings of arguments, which belong to the caller and so outlive
    // the call. No null pointer ends the list, so the count passed beside it is what bounds it.
    std::vector<const char*> argv{"varnel-explorer"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    Outcome outcome;
    QTextStream out(&outcome.out), err(&outcome.err);
    outcome.status = RunExportCommand(int(argv.size()), argv.data(), out, err);
    return outcome;
}

// Works on its own copy of text and puts folder for each %F, so "%F/old.png" in folder /tmp/t/3
// becomes /tmp/t/3/old.png. The search starts again from the front after a replacement, so folder
// must not itself contain %F or the loop would not end.
std::string Replaced(std::string text, const std::string& folder)
{
    for (std::size_t at; (at = text.find("%F")) != std::string::npos;)
        text.replace(at, 2, folder);
    return text;
}

// Each row in a fresh folder of its own (0755, then the row's prepare, if any) under one temporary
// folder, step(row, folder) run with the umask 022.
template <typename Rows, typename Step>
void EachRowInItsFolder(const Rows& rows, Step step)
{
    const files::TemporaryFolder temporary;
    // A failed ASSERT returns from the function it stands in, which is why this helper returns
    // nothing. One that fails inside step ends that step alone, and the rows after it still run.
    ASSERT_FALSE(temporary.Path().empty());
    int index = 0;
    for (const auto& row : rows) {
        // Folders are numbered by the row's place in the table, from 0, so what one row leaves
        // cannot be taken for another row's file.
        const std::string folder = temporary.Path() + "/" + std::to_string(index++);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        // A row written with {} for prepare holds an empty std::function, which tests false here;
        // calling it would throw std::bad_function_call.
        if (row.prepare)
            row.prepare(folder);
        // Set after prepare, so that it governs the files the step makes. A new file asked for
        // with 0666 then ends as 0644, the mode the tables expect, whatever umask the tests were
        // started under.
        const files::Umask mask(022);
        step(row, folder);
    }
}

TEST(ExportCommandTest, EachBadArgumentHasItsMessageAndAFailingStatus)
{
    QTemporaryDir dir;
    // A good path for the rows whose fault lies in another argument, so that the fault under test
    // is the one reported.
    const QString file = dir.filePath("view.png");
    struct Row {
        QStringList arguments;
        // The whole of err, prefix and line end included. %DIR% stands for the temporary folder,
        // whose path is not known until the test runs.
        const char* message;
    };
    // Neighbouring rows tell apart faults that look alike. "640" has no height and fails as a
    // form, while "0x10" reads as width 0 and height 10 and fails as a range. "nan" is refused as
    // no number at all, not as out of range. 16384x16384 and scale 2 are each within their own
    // limits, and the refusal comes from their product, 32768 a side.
    const Row rows[] = {
        {{"--size", "640x480"}, "varnel-explorer: --export FILE is missing (see --help)\n"},
        {{"--export"}, "varnel-explorer: --export needs a value (see --help)\n"},
        {{"--export", file, "--size", "640"}, "varnel-explorer: --size needs WIDTHxHEIGHT in pixels, not '640' (see --help)\n"},
        {{"--export", file, "--size", "0x10"}, "varnel-explorer: --size must lie between 1x1 and 16384x16384, not 0x10 (see --help)\n"},
        {{"--export", file, "--scale", "two"}, "varnel-explorer: --scale needs a number, not 'two' (see --help)\n"},
        {{"--export", file, "--scale", "0"}, "varnel-explorer: --scale must lie between 0.25 and 16, not 0 (see --help)\n"},
        {{"--export", file, "--scale", "nan"}, "varnel-explorer: --scale needs a number, not 'nan' (see --help)\n"},
        {{"--export", file, "--latitude", "91"}, "varnel-explorer: --latitude must lie between -90 and 90, not 91 (see --help)\n"},
        {{"--export", file, "--longitude"}, "varnel-explorer: --longitude needs a value (see --help)\n"},
        {{"--export", file, "--density", "1"}, "varnel-explorer: --density must lie between 2 and 2001, not 1 (see --help)\n"},
        {{"--export", file, "--density", "3.5"}, "varnel-explorer: --density needs a whole number, not '3.5' (see --help)\n"},
        {{"--export", file, "--mesh-style", "solid"},
         "varnel-explorer: --mesh-style must be wireframe, hidden, dashed, filled or filled-wireframe, not 'solid' (see --help)\n"},
        {{"--export", file, "--colour", "red"}, "varnel-explorer: unknown argument '--colour' (see --help)\n"},
        {{"--export", file, "--size", "16384x16384", "--scale", "2"},
         "varnel-explorer: the picture would be too large: 32768x32768 pixels (see --help)\n"},
        {{"--export", dir.filePath("missing/view.png")},
         "varnel-explorer: Cannot write the picture to '" "%DIR%/missing/view.png': no such folder\n"},
        {{"--export", dir.filePath("view.xyz")},
         "varnel-explorer: Cannot write the picture to '%DIR%/view.xyz': unknown picture format 'xyz' (use png, svg, "
         "pdf or another raster format)\n"},
    };
    for (const Row& row : rows) {
        const Outcome outcome = RunCommand(row.arguments);
        // Must be an ASSERT, since the next line dereferences the status and an empty optional has
        // nothing to read.
        ASSERT_TRUE(outcome.status.has_value()) << row.arguments.join(' ').toStdString();
        EXPECT_NE(*outcome.status, 0) << row.arguments.join(' ').toStdString();
        EXPECT_EQ(outcome.err.toStdString(), QString(row.message).replace("%DIR%", dir.path()).toStdString());
        EXPECT_EQ(outcome.err.count('\n'), 1) << "one line";
    }
    // Looked at once after all the rows, so a failure here says that some row left a file but not
    // which one.
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "a failed command left a file";
}

TEST(ExportCommandTest, WritesThePictureOrHelpsAndLeavesTheWindowToPlainArguments)
{
    QTemporaryDir dir;
    // The picture's pixels are the size times the scale: 320 x 1.5 = 480 and 200 x 1.5 = 300,
    // which the size check below expects.
    const Outcome written = RunCommand(QStringList{"--export", dir.filePath("view.png"), "--size", "320x200", "--scale", "1.5",
                                 "--longitude", "40", "--latitude", "25", "--antialias"});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.err, "");
    // An image that cannot be read comes back null with size 0x0, so the size check also catches a
    // missing or broken file.
    const QImage picture(dir.filePath("view.png"));
    EXPECT_EQ(picture.size(), QSize(480, 300));

    // Each style of a denser surface draws a picture of its own.
    QSet<QByteArray> pictures;
    for (const char* style : {"wireframe", "hidden", "dashed", "filled", "filled-wireframe"}) {
        const QString name = dir.filePath(QString(style) + ".png");
        EXPECT_EQ(RunCommand(QStringList{"--export", name, "--size", "160x120", "--density", "41", "--mesh-style", style}).status, 0);
        const QImage image(name);
        // This constructor copies the pixels, which it must, as image dies at the end of the turn.
        // Equal pictures fall together in the set, so two styles drawn alike would leave it with
        // fewer than five entries.
        pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), 5);

    const Outcome help = RunCommand(QStringList{"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: varnel-explorer --export FILE"));

    EXPECT_FALSE(RunCommand(QStringList()).status.has_value()) << "no arguments: the window";
}

// Files from the command line: FILE is the bytes typed, each message one line, and what the
// folder holds afterwards (contents, modes, links, no temporary file) as careful tools leave it.
TEST(ExportCommandTest, FilesAreTheBytesTypedAndFailuresOneLineWithStatus2)
{
    using files::Expected;
    // Contents no export could produce, so a file that still equals this was not written to.
    const std::string old = "an old picture";
    struct Row {
        const char* name;
        // Plain bytes and not QString, so that a lone \xe9 or \xff reaches the command just as
        // typed.
        std::vector<std::string> arguments;  // %F: the row's folder
        std::function<void(const std::string&)> prepare;
        int status;
        std::string message;  // err, without the program's prefix and the line's end
        std::vector<Expected> after;
    };
    // The name of 254 bytes is 250 letters and ".png", one short of the 255 that Linux file
    // systems commonly allow, so a temporary name made by lengthening it would be refused. Writes
    // to /dev/full fail with "No space left on device" without filling a real disk. 8200x8200 lies
    // within the limit for --size, so those rows get past the arguments and fail on the depth,
    // whether --depth asks for it or the mesh style needs it. In the messages "\\n" is a backslash
    // and an n, two characters, which keeps the message on one line.
    const Row rows[] = {
        {"a name that is not UTF-8, written under exactly its bytes", {"--export", "%F/caf\xe9.png", "--size", "20x10"}, {}, 0,
         "", {{"caf\xe9.png", "<png>", 0644}}},
        {"a name with a newline", {"--export", "%F/a\nb.png", "--size", "20x10"}, {}, 0, "", {{"a\nb.png", "<png>", 0644}}},
        {"a newline in a name that fails, escaped", {"--export", "%F/no\nne/x.png"}, {}, 2,
         "Cannot write the picture to '%F/no\\nne/x.png': no such folder", {}},
        {"bytes that are not UTF-8 in a message", {"--export", "%F/caf\xe9/x.png"}, {}, 2,
         "Cannot write the picture to '%F/caf\\xE9/x.png': no such folder", {}},
        {"a read-only file: refused, unchanged", {"--export", "%F/old.png"},
         [&](const std::string& f) { files::Write(f + "/old.png", old, 0444); }, 2,
         "Cannot write the picture to '%F/old.png': the file is read-only", {{"old.png", old, 0444}}},
        {"an old file's mode kept", {"--export", "%F/old.png", "--size", "20x10"},
         [&](const std::string& f) { files::Write(f + "/old.png", old, 0600); }, 0, "", {{"old.png", "<png>", 0600}}},
        {"through a link", {"--export", "%F/link.png", "--size", "20x10"},
         [&](const std::string& f) { ::symlink("real.png", (f + "/link.png").c_str()); }, 0, "",
         {files::Link("link.png", "real.png"), {"real.png", "<png>", 0644}}},
        {"a full disk: the system's reason", {"--export", "%F/full.png", "--size", "20x10"},
         [&](const std::string& f) { ::symlink("/dev/full", (f + "/full.png").c_str()); }, 2,
         "Cannot write the picture to '%F/full.png': No space left on device", {files::Link("full.png", "/dev/full")}},
        {"a name of 254 bytes", {"--export", "%F/" + std::string(250, 'v') + ".png", "--size", "20x10"}, {}, 0, "",
         {{std::string(250, 'v') + ".png", "<png>", 0644}}},
        {"a newline in an unknown argument", {"--export", "%F/x.png", "--col\nour"}, {}, 2,
         "unknown argument '--col\\nour' (see --help)", {}},
        {"a value that is not UTF-8", {"--export", "%F/x.png", "--scale", "\xff"}, {}, 2,
         "--scale needs a number, not '\\xFF' (see --help)", {}},
        {"a depth test beyond the depth's cap", {"--export", "%F/x.png", "--size", "8200x8200", "--depth"}, {}, 2,
         "Not enough memory for the depth of a picture of 8200 x 8200 pixels", {}},
        {"hidden lines likewise", {"--export", "%F/x.png", "--size", "8200x8200", "--mesh-style", "hidden"}, {}, 2,
         "Not enough memory for the depth of a picture of 8200 x 8200 pixels", {}},
        {"a filled mesh likewise", {"--export", "%F/x.png", "--size", "8200x8200", "--mesh-style", "filled"}, {}, 2,
         "Not enough memory for the depth of a picture of 8200 x 8200 pixels", {}},
    };
    EachRowInItsFolder(rows, [](const Row& row, const std::string& folder) {
        std::vector<std::string> arguments;
        for (const std::string& argument : row.arguments)
            arguments.push_back(Replaced(argument, folder));
        const Outcome outcome = RunBytes(arguments);
        // An optional compares with a plain int directly, and an empty one equals none, so a run
        // that left the work to the window fails here without a dereference.
        EXPECT_EQ(outcome.status, row.status) << row.name;
        // A row with no message demands that err be wholly empty; otherwise the prefix and the
        // line end are added here, so the table need not repeat them.
        EXPECT_EQ(outcome.err.toStdString(), row.message.empty() ? "" : "varnel-explorer: " + Replaced(row.message, folder) + "\n")
            << row.name;
        // An empty answer means that the folder matches the row.
        EXPECT_EQ(files::Check(folder, row.after), "") << row.name;
    });
}

// Save View writes as the export does: whole or not at all, through links, keeping modes; a
// failure part way leaves the old file as it was (it was cut short and then failed before).
TEST(ExportCommandTest, SaveViewReplacesTheFileWholeOrNotAtAll)
{
    ExplorerWindow window;
    // Turns the view to -37.5 degrees, dividing in Extended.
    window.MainView().control().Viewer().SetLongitude(Extended(-75) / 2);
    // Taken once before the rows, so the view must not change between them: every row that saves
    // is compared with this same text.
    const std::string text = ViewState::Of(window.MainView().control()).ToText();
    const std::string old(400, '#');
    using files::Expected;
    struct Row {
        const char* name;
        const char* file;
        std::function<void(const std::string&)> prepare;
        // In bytes. It becomes the process's soft limit on file size while the row saves.
        rlim_t sizeLimit;  // of any file written, 0: none
        std::string message;  // "" when saved
        std::vector<Expected> after;
    };
    const Row rows[] = {
        {"a new file, 0666 less the umask", "view.varnel", {}, 0, "", {{"view.varnel", text, 0644}}},
        {"an old file: its mode kept", "view.varnel", [&](const std::string& f) { files::Write(f + "/view.varnel", old, 0600); },
         0, "", {{"view.varnel", text, 0600}}},
        {"a write that fails part way: the old file whole", "view.varnel",
         [&](const std::string& f) { files::Write(f + "/view.varnel", old, 0644); }, 16,
         "Cannot write the view to '%F/view.varnel': File too large", {{"view.varnel", old, 0644}}},
        {"a full disk", "full.varnel", [&](const std::string& f) { ::symlink("/dev/full", (f + "/full.varnel").c_str()); }, 0,
         "Cannot write the view to '%F/full.varnel': No space left on device", {files::Link("full.varnel", "/dev/full")}},
        {"a read-only file", "view.varnel", [&](const std::string& f) { files::Write(f + "/view.varnel", old, 0440); }, 0,
         "Cannot write the view to '%F/view.varnel': the file is read-only", {{"view.varnel", old, 0440}}},
        {"through a link", "link.varnel", [&](const std::string& f) { ::symlink("real.varnel", (f + "/link.varnel").c_str()); },
         0, "", {files::Link("link.varnel", "real.varnel"), {"real.varnel", text, 0644}}},
    };
    EachRowInItsFolder(rows, [&](const Row& row, const std::string& folder) {
        std::string message;
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going past the file size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored the write fails with EFBIG instead, whose text is the "File too
        // large" that the row expects.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        if (row.sizeLimit) {
            rlimit small = saved;
            // Lowers the soft limit alone. The hard limit stays as it was, so an unprivileged
            // process may raise the soft one again afterwards.
            small.rlim_cur = row.sizeLimit;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        // Catching here lets the limit and the signal handler be put back after a failed save too.
        // The message stays empty when nothing is thrown, which is how a row says "saved".
        try {
            window.SaveView(QFile::decodeName(QByteArray::fromStdString(folder + "/" + row.file)));
        } catch (const std::exception& error) {
            message = error.what();
        }
        // Restored before the checks, because the limit covers the whole process and could
        // otherwise cut short a test log written to a file.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(message, Replaced(row.message, folder)) << row.name;
        EXPECT_EQ(files::Check(folder, row.after), "") << row.name;
    });
}

// The widget's picture past a layer's size: refused before its scene runs, as the library does.
TEST(ExportCommandTest, TheWidgetsPictureIsCappedLikeTheLayer)
{
    ExplorerWindow window;
    bool ran = false;
    window.MainView().setScene([&](TVarnel& v) {
        ran = true;
        v.Clear();
    });
    ExportOptions options;
    // With scale 16 this makes 1448 x 16 = 23168 pixels a side. At four bytes a pixel that is
    // 2,147,024,896 bytes, just under 2^31, so the refusal expected here is not a matter of a
    // 32-bit byte count overflowing.
    options.size = {1448, 1448};
    options.scale = 16;
    try {
        window.MainView().renderPicture(options);
        ADD_FAILURE() << "no error";
    } catch (const EOutOfResources& error) {
        EXPECT_STREQ(error.what(), "Not enough memory for a picture of 23168 x 23168 pixels");
    }
    // The scene sets ran, so false shows that the refusal came before any drawing.
    EXPECT_FALSE(ran);
}

// The command draws the window's large view without building the window: the same bytes (a PDF's
// but for its creation date) in each style, with and without a data file.
TEST(ExportCommandTest, TheFileIsTheWindowsLargeView)
{
    // One view described for both routes. The command gets style as text and the window gets
    // meshStyle, so the two must name the same style in a row. Rows with data give density 0,
    // which is then not used. smoothShading comes last with a default, so rows with flat shading
    // leave it out.
    struct Row {
        const char* suffix;
        int density;
        const char* style;
        TMeshStyle meshStyle;
        bool depth, antialias, data;
        double longitude, latitude;
        QSize size;
        bool smoothShading = false;
    };
    const Row rows[] = {
        {"png", 31, "wireframe", TMeshStyle::Wireframe, false, false, false, 21, 18, {800, 600}},
        {"svg", 31, "wireframe", TMeshStyle::Wireframe, false, true, false, -70, 60, {320, 200}},
        {"png", 41, "hidden", TMeshStyle::HiddenLine, false, true, false, 40, 25, {200, 150}},
        {"svg", 41, "dashed", TMeshStyle::HiddenDashed, false, false, false, 21, 18, {200, 150}},
        {"png", 41, "filled", TMeshStyle::Filled, true, false, false, 21, 18, {300, 200}},
        {"pdf", 41, "filled-wireframe", TMeshStyle::FilledWireframe, false, false, false, 10, 30, {300, 200}},
        {"png", 0, "hidden", TMeshStyle::HiddenLine, false, false, true, 21, 18, {300, 200}},
        {"svg", 0, "filled", TMeshStyle::Filled, true, false, true, 120, 40, {300, 200}},
        {"png", 41, "filled", TMeshStyle::Filled, true, true, false, 21, 18, {300, 200}, true},
        {"png", 0, "filled-wireframe", TMeshStyle::FilledWireframe, true, false, true, 120, 40, {300, 200}, true},
    };
    QTemporaryDir dir;
    // Both folders must be there first, as an export into a missing folder is refused and not
    // helped.
    ASSERT_TRUE(QDir(dir.path()).mkpath("command") && QDir(dir.path()).mkpath("window"));
    // Far from the origin, with holes: the view turns about the data's centre.
    QString text;
    // A grid of 11 by 21 points, x from 1000 to 1020 and y from -500 to -490, with a blank line
    // after each row of points. Heights run from 3 to 8. A point is a hole where r * c leaves 5
    // over 17: r = 1, c = 5 gives 5, and r = 2, c = 11 gives 22, so both are nan.
    for (int r = 0; r <= 10; ++r) {
        for (int c = 0; c <= 20; ++c)
            text += (r * c) % 17 == 5 ? QString("%1 %2 nan\n").arg(1000 + c).arg(-500 + r)
                                      : QString("%1 %2 %3\n").arg(1000 + c).arg(-500 + r).arg(3 + (r * c) % 6);
        text += "\n";
    }
    const QString data = dir.filePath("far.xyz");
    QFile file(data);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Closing flushes the text to disk, which must happen before the command opens the file by
    // name.
    file.close();
    // Latin-1 turns each byte into one character, so comparing the strings compares the bytes. The
    // creation date is cut out because the two files may be written in different seconds. The
    // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    auto read = [](const QString& name) {
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return QString::fromLatin1(f.readAll()).replace(QRegularExpression("/CreationDate \\(D:\\d+Z\\)"), "");
    };
    int k = 0;
    for (const Row& row : rows) {
        const QString what = QString("row %1 (%2, %3)").arg(k).arg(row.style, row.suffix);
        // The same name in two folders: a vector file's title is its name's.
        const QString name = QString("%1.%2").arg(k++).arg(row.suffix);
        const QString command = dir.filePath("command/" + name), shown = dir.filePath("window/" + name);
        // QString::number keeps six significant digits, enough for the whole angles in the table.
        // An angle with more digits would reach the window exactly but the command rounded, and
        // the files could differ.
        QStringList arguments{"--export", command, "--mesh-style", row.style, "--longitude", QString::number(row.longitude),
                              "--latitude", QString::number(row.latitude), "--size",
                              QString("%1x%2").arg(row.size.width()).arg(row.size.height())};
        if (row.data)
            arguments << data;
        else
            arguments << "--density" << QString::number(row.density);
        if (row.depth)
            arguments << "--depth";
        if (row.antialias)
            arguments << "--antialias";
        if (row.smoothShading)
            arguments << "--smooth-shading";
        const Outcome outcome = RunCommand(arguments);
        // Stops the test at the first failure, since without the command's file there is nothing
        // to compare.
        ASSERT_EQ(outcome.status, 0) << what.toStdString() << ": " << outcome.err.toStdString();

        // A new window for each row, so no style, data or angle carries over from the row before.
        ExplorerWindow window;
        // Data rows need this call too, for the mesh style and depth; their 31 is just a valid
        // density, as the table holds 0.
        window.SetSurface(row.data ? 31 : row.density, row.meshStyle, row.depth);
        if (row.data) {
            DataSource source;
            source.file = QFile::encodeName(data);
            window.LoadFile(source);
        }
        VarnelWidget& view = window.MainView();
        // The angles follow SetSurface and LoadFile, so neither of those can alter them before the
        // picture is drawn.
        view.control().Viewer().SetLongitude(row.longitude);
        view.control().Viewer().SetLatitude(row.latitude);
        view.control().SetAntialiasing(row.antialias);
        view.setShading(row.smoothShading ? VarnelWidget::Shading::Smooth : VarnelWidget::Shading::Flat);
        // The scale is left at its default here, and the command is given no --scale, so the bytes
        // match as long as both defaults agree. The background is set by hand to be the one the
        // command uses.
        ExportOptions options;
        options.size = row.size;
        options.background = TPictureBackground::Parent;
        view.exportPicture(shown, options);
        const QString written = read(command);
        // Guards the comparison below, which two empty files would pass.
        EXPECT_GT(written.size(), 100) << what.toStdString();
        // Compared inside EXPECT_TRUE, so a mismatch prints the row and not two whole files.
        EXPECT_TRUE(written == read(shown)) << what.toStdString();
    }
}

}  // namespace
