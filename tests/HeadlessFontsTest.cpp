// The explorer run as a program draws its labels with the fonts it sets up before the application
// starts (HeadlessFonts.h): its files must be the bytes this process, on the system's own fonts,
// writes for the same arguments.
#include "ExportCommand.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QByteArray Read(const QString& name)
{
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

TEST(HeadlessFontsTest, TheProgramsFilesAreTheOnesDrawnOnTheSystemsFonts)
{
    if (std::getenv("VARNEL_UNDER_EMULATOR"))
        GTEST_SKIP() << "under a user-mode emulator a child program of the emulated machine cannot be started "
                        "(the host runs its own programs only); the host's run checks the program's fonts";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid() && QDir(dir.path()).mkpath("program") && QDir(dir.path()).mkpath("here"));
    // A matrix of heights: the labels of a data file's ranges.
    QFile data(dir.filePath("heights.txt"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 15; ++c)
            data.write(QByteArray::number(-40.5 + (r * 7 + c * 3) % 23) + ' ');
        data.write("\n");
    }
    data.close();
    // Glyphs at several sizes (--scale), greyscale and antialiased, as pixels, text and outlines.
    const QStringList rows[] = {
        {"png"},
        {"png", "--antialias", "--size", "320x200", "--scale", "1.5"},
        {"png", "--scale", "0.5", "--mesh-style", "filled"},
        {"png", "--size", "160x120", "--scale", "3", "--mesh-style", "hidden", "--antialias"},
        {"svg"},
        {"svg", "--mesh-style", "filled-wireframe", "--size", "1000x400"},
        {"pdf", "--mesh-style", "dashed"},
        {"pdf", "--antialias", "--size", "640x480", "--latitude", "60"},
        {"png", dir.filePath("heights.txt"), "--z-scale", "3"},
        {"pdf", dir.filePath("heights.txt"), "--mesh-style", "hidden"},
    };
    int k = 0;
    for (const QStringList& row : rows) {
        const QString what = QString("row %1 (%2)").arg(k).arg(row.join(' '));
        // The same name in two folders: a vector file's title is its name's.
        const QString name = QString("%1.%2").arg(k++).arg(row[0]);
        const QString program = dir.filePath("program/" + name), here = dir.filePath("here/" + name);
        const QStringList options = row.mid(1);

        QProcess process;
        process.start(VARNEL_EXPLORER_PROGRAM, QStringList{"--export", program} + options);
        ASSERT_TRUE(process.waitForFinished(60000)) << what.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << what.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << what.toStdString() << ": " << process.readAllStandardError().toStdString();

        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunExportCommand(QStringList{"varnel-explorer", "--export", here} + options, outStream, errStream), 0)
            << what.toStdString() << ": " << err.toStdString();

        const QByteArray drawn = Read(program);
        EXPECT_FALSE(drawn.isEmpty()) << what.toStdString();
        EXPECT_TRUE(drawn == Read(here)) << what.toStdString();
    }
}

}  // namespace
