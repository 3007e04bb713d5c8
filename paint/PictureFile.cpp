#include "PictureFile.h"

#include "Surface.h"
#include "ImageTarget.h"
#include "PainterTarget.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QSvgGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace varnel {

namespace {

QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

[[noreturn]] void Fail(const std::string& path, const QString& reason)
{
    throw EInOutError("Cannot write the picture to '" + path + "': " + reason.toStdString());
}

QSize PictureSize(const TSurface& surface, const TPictureOptions& options)
{
    return options.size.isEmpty() ? surface.SurfaceSize() : options.size;
}

std::optional<QColor> BackgroundColour(const TSurface& surface, TPictureBackground background)
{
    switch (background) {
    case TPictureBackground::Transparent: return std::nullopt;
    case TPictureBackground::White: return QColor(Qt::white);
    case TPictureBackground::Parent:
        return surface.Backdrop();
    }
    return std::nullopt;
}

// Writes bytes under a temporary name in the target's folder and renames the file into place
// once every byte is written; on any failure the temporary file goes and the final name is never
// touched. Pictures are made in memory first, so that every write error is seen here. No sync to
// disk (QSaveFile's, which costs more than making the picture): the rename keeps the file whole
// or absent for every reader, which is what a picture needs.
void WriteAtomically(const std::string& path, const QByteArray& bytes)
{
    const QFileInfo target(ToQString(path));
    if (!QFileInfo(target.absolutePath()).isDir())
        Fail(path, "no such folder");
    if (target.isDir())
        Fail(path, "a folder has that name");
    QTemporaryFile file(target.absolutePath() + "/." + target.fileName() + ".XXXXXX");
    if (!file.open())
        Fail(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        Fail(path, file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        Fail(path, file.errorString());
    // Owner read and write plus what others may read, as for any new file (the temporary file
    // is private to its owner).
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        Fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    file.setAutoRemove(false);
}

// The image with a palette when it has at most 256 colours (premultiplied colours unpremultiplied
// into the table), else nothing.
std::optional<QImage> WithPalette(const QImage& image)
{
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage indexed(source.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return std::nullopt;
    std::vector<QRgb> colours;
    QRgb last = 0;
    int lastIndex = -1;
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            if (in[x] != last || lastIndex < 0) {  // runs of one colour are the rule
                auto found = std::find(colours.begin(), colours.end(), in[x]);
                if (found == colours.end()) {
                    if (colours.size() == 256)
                        return std::nullopt;
                    found = colours.insert(colours.end(), in[x]);
                }
                last = in[x];
                lastIndex = int(found - colours.begin());
            }
            out[x] = uchar(lastIndex);
        }
    }
    QList<QRgb> table;
    for (const QRgb colour : colours)
        table.push_back(qUnpremultiply(colour));
    indexed.setColorTable(table);
    indexed.setDevicePixelRatio(image.devicePixelRatio());
    return indexed;
}

void WriteRaster(const QImage& image, const std::string& path, const QByteArray& format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    const bool png = format == "png";
    // For PNG, quality sets zlib's level: 80 is level 1, several times faster than the default
    // for a file a little larger.
    if (png)
        writer.setQuality(80);
    const std::optional<QImage> indexed = png ? WithPalette(image) : std::nullopt;
    if (!writer.write(indexed ? *indexed : image))
        Fail(path, writer.errorString());
    WriteAtomically(path, buffer.data());
}

void WriteSvg(TSurface& surface, const std::function<void()>& scene, const std::string& path,
              const TPictureOptions& options)
{
    const QSize size = PictureSize(surface, options);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(96);
    svg.setTitle(QFileInfo(ToQString(path)).completeBaseName());
    QPainter painter;
    if (!painter.begin(&svg))
        Fail(path, "the SVG writer did not start");
    {
        TPainterTarget target(surface, painter, size, BackgroundColour(surface, options.background));
        scene();
    }
    painter.end();
    // The generator gives the size in millimetres, which readers turn into pixels at 90 or 96
    // dots per inch; in pixels it is the picture's own size everywhere.
    QByteArray text = buffer.data();
    const qsizetype start = text.indexOf("<svg width=\""), end = text.indexOf("viewBox=", start);
    if (start >= 0 && end > start)
        text.replace(start, end - start,
                     QByteArray("<svg width=\"") + QByteArray::number(size.width()) + "\" height=\""
                         + QByteArray::number(size.height()) + "\"\n ");
    WriteAtomically(path, text);
}

void WritePdf(TSurface& surface, const std::function<void()>& scene, const std::string& path,
              const TPictureOptions& options)
{
    const QSize size = PictureSize(surface, options);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::optional<QPdfWriter> pdf(&buffer);
    // One point per logical pixel: the page is the picture, in the screen's coordinates.
    pdf->setResolution(72);
    pdf->setPageSize(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf->setTitle(QFileInfo(ToQString(path)).completeBaseName());
    pdf->setCreator("Varnel");
    QPainter painter;
    if (!painter.begin(&*pdf))
        Fail(path, "the PDF writer did not start");
    {
        TPainterTarget target(surface, painter, size, BackgroundColour(surface, options.background));
        scene();
    }
    painter.end();
    pdf.reset();
    WriteAtomically(path, buffer.data());
}

}  // namespace

QImage RenderPicture(TSurface& surface, const std::function<void()>& scene, const TPictureOptions& options)
{
    const QSize size = PictureSize(surface, options);
    QImage drawn;
    {
        TImageTarget target(surface, size, options.scale);
        scene();
        drawn = target.Picture();
    }
    const std::optional<QColor> background = BackgroundColour(surface, options.background);
    if (!background || drawn.isNull())
        return drawn;
    QImage picture(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(drawn.devicePixelRatio());
    picture.fill(*background);
    QPainter(&picture).drawImage(0, 0, drawn);
    return picture;
}

void WritePng(const QImage& image, const std::string& path) { WriteRaster(image, path, "png"); }

void SavePicture(TSurface& surface, const std::function<void()>& scene, const std::string& path,
                 const TPictureOptions& options)
{
    const QByteArray suffix = QFileInfo(ToQString(path)).suffix().toLower().toUtf8();
    if (suffix == "svg")
        return WriteSvg(surface, scene, path, options);
    if (suffix == "pdf")
        return WritePdf(surface, scene, path, options);
    if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix))
        throw EInOutError("Cannot write the picture to '" + path + "': unknown picture format '"
                          + suffix.toStdString() + "' (use png, svg, pdf or another raster format)");
    TPictureOptions raster = options;
    // Formats without transparency get white rather than black under the picture.
    if (raster.background == TPictureBackground::Transparent && suffix != "png" && suffix != "tif"
        && suffix != "tiff" && suffix != "webp")
        raster.background = TPictureBackground::White;
    WriteRaster(RenderPicture(surface, scene, raster), path, suffix);
}

}  // namespace varnel
