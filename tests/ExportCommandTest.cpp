// The explorer's command line: each bad argument gives its one-line message and a non-zero exit
// status, and a good one writes the picture.
#include "ExportCommand.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

namespace {

struct Outcome {
    std::optional<int> status;
    QString out, err;
};

Outcome RunCommand(const QStringList& arguments)
{
    Outcome outcome;
    QTextStream out(&outcome.out), err(&outcome.err);
    outcome.status = RunExportCommand(QStringList{"varnel-explorer"} + arguments, out, err);
    return outcome;
}

TEST(ExportCommandTest, EachBadArgumentHasItsMessageAndAFailingStatus)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("view.png");
    struct Row {
        QStringList arguments;
        const char* message;
    };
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
        ASSERT_TRUE(outcome.status.has_value()) << row.arguments.join(' ').toStdString();
        EXPECT_NE(*outcome.status, 0) << row.arguments.join(' ').toStdString();
        EXPECT_EQ(outcome.err.toStdString(), QString(row.message).replace("%DIR%", dir.path()).toStdString());
        EXPECT_EQ(outcome.err.count('\n'), 1) << "one line";
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "a failed command left a file";
}

TEST(ExportCommandTest, WritesThePictureOrHelpsAndLeavesTheWindowToPlainArguments)
{
    QTemporaryDir dir;
    const Outcome written = RunCommand(QStringList{"--export", dir.filePath("view.png"), "--size", "320x200", "--scale", "1.5",
                                 "--longitude", "40", "--latitude", "25", "--antialias"});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.err, "");
    const QImage picture(dir.filePath("view.png"));
    EXPECT_EQ(picture.size(), QSize(480, 300));

    // Each style of a denser surface draws a picture of its own.
    QSet<QByteArray> pictures;
    for (const char* style : {"wireframe", "hidden", "dashed", "filled", "filled-wireframe"}) {
        const QString name = dir.filePath(QString(style) + ".png");
        EXPECT_EQ(RunCommand(QStringList{"--export", name, "--size", "160x120", "--density", "41", "--mesh-style", style}).status, 0);
        const QImage image(name);
        pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), 5);

    const Outcome help = RunCommand(QStringList{"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: varnel-explorer --export FILE"));

    EXPECT_FALSE(RunCommand(QStringList()).status.has_value()) << "no arguments: the window";
}

}  // namespace
