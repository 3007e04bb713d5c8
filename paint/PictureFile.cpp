/*
 * Turns a scene into a picture file, with the format chosen by the path's suffix. SavePicture
 * sends svg and pdf to WriteVector, which paints the scene straight into a writer that streams to
 * the file, and the rest through RenderPicture and WriteRaster, which encode a finished image in
 * memory first. Both ways end in WriteFileAtomically. The scene takes no argument, so it has to
 * run while the target made for the surface is alive.
 */
#include "PictureFile.h"

#include "AtomicFile.h"
#include "Surface.h"
#include "ImageTarget.h"
#include "PainterTarget.h"
#include "PdfWriter.h"
#include "PngWriter.h"
#include "SvgWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel {

namespace {

// Paths are the bytes the system takes; Qt sees them decoded, for titles only.
QString ToQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Never returns, so callers need no value or branch after it.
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
    // Without a slash rfind gives npos, and npos + 1 is 0: the whole path is the name. Cutting the
    // folders off first keeps a dot in "a.b/plot" from counting. "Plot.PNG" gives "png"; "plot"
    // and "plot." give nothing.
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
    // A size with either side below 1 counts as not given.
    return options.size.isEmpty() ? surface.SurfaceSize() : options.size;
}

std::optional<QColor> BackgroundColour(const TSurface& surface, TPictureBackground background)
{
    // No value means that nothing is painted under the scene.
    switch (background) {
    case TPictureBackground::Transparent: return std::nullopt;
    case TPictureBackground::White: return QColor(Qt::white);
    case TPictureBackground::Parent:
        return surface.Backdrop();
    }
    return std::nullopt;
}

void WriteRaster(const QImage& image, const std::string& path, const QByteArray& format)
{
    if (image.isNull())
        Fail(path, "the picture has no pixels");
    // Encoding ends before the file is touched, so a failure there costs no disk write. The errors
    // Fail throws inside this block pass the handler by, which takes only a lack of memory.
    try {
        if (format == "png") {
            const std::string png = EncodePng(image);
            return WriteFileAtomically(path, png, "the picture");
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (!writer.write(image))
            Fail(path, writer.errorString().toStdString());
        WriteAtomically(path, buffer.data());
    } catch (const std::bad_alloc&) {
        Fail(path, "not enough memory to encode it");
    }
}

// The scene painted on a Writer (TSvgWriter or TPdfWriter) that streams into the file.
template <class Writer>
void WriteVector(TSurface& surface, const std::function<void()>& scene, const std::string& path,
                 const TPictureOptions& options, const char* format)
{
    const QSize size = PictureSize(surface, options);
    // Errors from the scene, the writer or Fail leave through WriteFileAtomically, whose callback
    // this is.
    WriteFileAtomically(path, [&](const TFileSink& sink) {
        // One unit per logical pixel: the picture in the screen's coordinates.
        Writer writer(size, QFileInfo(ToQString(path)).completeBaseName(), sink);
        // Declared after the writer, so that on an exception the painter goes first, while the
        // device it paints on still exists.
        QPainter painter;
        if (!painter.begin(&writer))
            Fail(path, std::string("the ") + format + " writer did not start");
        {
            // The inner block ends the target before painter.end(), as it works on that painter.
            TPainterTarget target(surface, painter, size, BackgroundColour(surface, options.background));
            scene();
        }
        painter.end();
        // Only now is the file complete: Finish writes what remains and throws a failure kept back
        // during the painting, which must happen inside this callback.
        writer.Finish();
    }, "the picture");
}

void WriteSvg(TSurface& surface, const std::function<void()>& scene, const std::string& path,
              const TPictureOptions& options)
{
    WriteVector<TSvgWriter>(surface, scene, path, options, "SVG");
}

void WritePdf(TSurface& surface, const std::function<void()>& scene, const std::string& path,
              const TPictureOptions& options)
{
    WriteVector<TPdfWriter>(surface, scene, path, options, "PDF");
}

}  // namespace

QImage RenderPicture(TSurface& surface, const std::function<void()>& scene, const TPictureOptions& options)
{
    const QSize size = PictureSize(surface, options);
    QImage drawn;
    {
        // The picture is fetched before the block ends and the target with it.
        TImageTarget target(surface, size, options.scale);
        scene();
        drawn = target.Picture();
    }
    // In real pixels: 300 x 200 at a scale of 2 gives 600 x 400. Negative sides count as 0, so an
    // empty size gives a null image rather than an error.
    const QSize device = size.expandedTo(QSize(0, 0)) * options.scale;
    if (drawn.isNull() && !device.isEmpty()) {  // a scene that drew nothing: a transparent picture
        drawn = QImage(device, QImage::Format_ARGB32_Premultiplied);
        // QImage reports a failed allocation by being null, not by throwing.
        if (drawn.isNull())
            NoMemoryForPicture(device);
        drawn.fill(Qt::transparent);
        drawn.setDevicePixelRatio(options.scale);
    }
    const std::optional<QColor> background = BackgroundColour(surface, options.background);
    if (!background || drawn.isNull())
        return drawn;
    // The scene was drawn on a transparent ground, so the background goes into a second image and
    // the scene over it.
    QImage picture(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        NoMemoryForPicture(drawn.size());
    // Needed before painting: with a ratio of 2 on the drawn image alone, it would cover only half
    // of each side.
    picture.setDevicePixelRatio(drawn.devicePixelRatio());
    picture.fill(*background);
    // The painter is a temporary and ends with this statement, before the picture is returned.
    QPainter(&picture).drawImage(0, 0, drawn);
    return picture;
}

void WritePng(const QImage& image, const std::string& path) { WriteRaster(image, path, "png"); }

void SavePicture(TSurface& surface, const std::function<void()>& scene, const std::string& path,
                 const TPictureOptions& options)
{
    const QByteArray suffix = QByteArray::fromStdString(Suffix(path));
    // The vector formats use the size and the background but not the scale, and keep a transparent
    // background.
    if (suffix == "svg")
        return WriteSvg(surface, scene, path, options);
    if (suffix == "pdf")
        return WritePdf(surface, scene, path, options);
    // PNG needs no look for Qt's image plugins, which loads them all.
    if (suffix != "png" && (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix)))
        Fail(path, "unknown picture format '" + PrintableName(suffix.toStdString())
                       + "' (use png, svg, pdf or another raster format)");
    // A copy, as the caller's options must not change.
    TPictureOptions raster = options;
    // Formats without transparency get white rather than black under the picture.
    if (raster.background == TPictureBackground::Transparent && suffix != "png" && suffix != "tif"
        && suffix != "tiff" && suffix != "webp")
        raster.background = TPictureBackground::White;
    // An empty size arrives here as a null image, which WriteRaster refuses.
    WriteRaster(RenderPicture(surface, scene, raster), path, suffix);
}

}  // namespace varnel
