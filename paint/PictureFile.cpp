#include "PictureFile.h"

#include "AtomicFile.h"
#include "Surface.h"
#include "ImageTarget.h"
#include "PainterTarget.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel {

namespace {

// Paths are the bytes the system takes; Qt sees them decoded, for titles only.
QString ToQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

[[noreturn]] void Fail(const std::string& path, const std::string& reason)
{
    throw EInOutError("Cannot write the picture to '" + PrintableName(path) + "': " + reason);
}

void WriteAtomically(const std::string& path, const QByteArray& bytes)
{
    WriteFileAtomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())), "the picture");
}

// The file name's suffix after its last dot, in lower case ASCII.
std::string Suffix(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return suffix;
}

[[noreturn]] void NoMemoryForPicture(QSize size)
{
    throw EOutOfResources("Not enough memory for a picture of " + std::to_string(size.width()) + " x "
                          + std::to_string(size.height()) + " pixels");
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
    if (image.isNull())
        Fail(path, "the picture has no pixels");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    const bool png = format == "png";
    // For PNG, quality sets zlib's level: 80 is level 1, several times faster than the default
    // for a file a little larger.
    if (png)
        writer.setQuality(80);
    try {
        const std::optional<QImage> indexed = png ? WithPalette(image) : std::nullopt;
        if (!writer.write(indexed ? *indexed : image))
            Fail(path, writer.errorString().toStdString());
    } catch (const std::bad_alloc&) {
        Fail(path, "not enough memory to encode it");
    }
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
    const QSize device = size.expandedTo(QSize(0, 0)) * options.scale;
    if (drawn.isNull() && !device.isEmpty()) {  // a scene that drew nothing: a transparent picture
        drawn = QImage(device, QImage::Format_ARGB32_Premultiplied);
        if (drawn.isNull())
            NoMemoryForPicture(device);
        drawn.fill(Qt::transparent);
        drawn.setDevicePixelRatio(options.scale);
    }
    const std::optional<QColor> background = BackgroundColour(surface, options.background);
    if (!background || drawn.isNull())
        return drawn;
    QImage picture(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        NoMemoryForPicture(drawn.size());
    picture.setDevicePixelRatio(drawn.devicePixelRatio());
    picture.fill(*background);
    QPainter(&picture).drawImage(0, 0, drawn);
    return picture;
}

void WritePng(const QImage& image, const std::string& path) { WriteRaster(image, path, "png"); }

void SavePicture(TSurface& surface, const std::function<void()>& scene, const std::string& path,
                 const TPictureOptions& options)
{
    const QByteArray suffix = QByteArray::fromStdString(Suffix(path));
    if (suffix == "svg")
        return WriteSvg(surface, scene, path, options);
    if (suffix == "pdf")
        return WritePdf(surface, scene, path, options);
    if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix))
        Fail(path, "unknown picture format '" + PrintableName(suffix.toStdString())
                       + "' (use png, svg, pdf or another raster format)");
    TPictureOptions raster = options;
    // Formats without transparency get white rather than black under the picture.
    if (raster.background == TPictureBackground::Transparent && suffix != "png" && suffix != "tif"
        && suffix != "tiff" && suffix != "webp")
        raster.background = TPictureBackground::White;
    WriteRaster(RenderPicture(surface, scene, raster), path, suffix);
}

}  // namespace varnel
