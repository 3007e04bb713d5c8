/*
 * Turns the program's arguments into a picture file, or into a data request handed back for the
 * window. IsExportCommand takes a quick look at argv without judging it; both RunExportCommand
 * overloads bring the arguments to bytes and pass them to Run. Run answers --help, has Parse check
 * the rest into a Request, then either returns std::nullopt with the data source filled in or
 * builds a scene and a widget and exports them. Faults travel as exceptions up to Run, which makes
 * them one line on err and status 2.
 */
#include "ExportCommand.h"

#include "AtomicFile.h"
#include "DataFile.h"
#include "Export.h"
#include "ExplorerScene.h"
#include "Varnel.h"
#include "VarnelWidget.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace varnel;

namespace {

// The defaults and limits quoted here are copies of those in Request and Parse: change them
// together.
constexpr const char* Usage =
    "Usage: varnel-explorer --export FILE [--size WxH] [--scale S] [--longitude L] [--latitude B] [--antialias]\n"
    "                       [--density N] [--mesh-style STYLE] [--smooth-shading] [--depth]\n"
    "                       [DATA [--format F] [--z-scale S]]\n"
    "       varnel-explorer [DATA [--format F] [--z-scale S]]\n"
    "The first form writes the explorer's main view of DATA, or of the built-in surface, to FILE (PNG or\n"
    "another raster format, SVG or PDF, by its suffix) and exits; the second opens the window, showing\n"
    "DATA if given. DATA is read by its suffix: .npy (NumPy), .png (grey height map), .xyz (x y z\n"
    "blocks); other files are text, x y z blocks when the first line of values has three and a blank\n"
    "line separates two later ones, else a matrix of heights. --format matrix, nonuniform, xyz, npy or\n"
    "png reads it as that; --z-scale multiplies every height (default 1). --size in pixels (default\n"
    "800x600), --scale the device pixels per pixel for raster files (default 1), --longitude and\n"
    "--latitude in degrees (default 21 and 18), --antialias for smooth lines, --density the built-in\n"
    "surface's points a side (2 to 2001, default 31), --mesh-style one of wireframe, hidden, dashed,\n"
    "filled, filled-wireframe (default wireframe), --smooth-shading to blend the filled styles' colours\n"
    "across each cell, --depth for depth testing.\n";

struct StyleName {
    const char* name;
    TMeshStyle style;
};
// Parse's error message and Usage spell these names out again, so a new style has to be added
// there too.
constexpr StyleName StyleNames[] = {{"wireframe", TMeshStyle::Wireframe},
                                    {"hidden", TMeshStyle::HiddenLine},
                                    {"dashed", TMeshStyle::HiddenDashed},
                                    {"filled", TMeshStyle::Filled},
                                    {"filled-wireframe", TMeshStyle::FilledWireframe}};

// The initial values are what an absent option means; the picture's size gets its default in
// Parse.
struct Request {
    QByteArray file;  // the bytes as given
    DataSource data;
    bool exporting = false;
    QByteArray exportOnly;  // the first option given that only the export takes
    ExportOptions options;
    double longitude = 21, latitude = 18;
    bool antialias = false;
    int density = 31;
    TMeshStyle style = TMeshStyle::Wireframe;
    bool smoothShading = false;
    bool depthTest = false;
};

// Not derived from std::exception, so Run needs a handler of its own for it, which also adds the
// pointer to --help.
struct BadArguments {
    std::string message;
};

// An argument as it may stand in a one-line message: the bytes given, control characters and
// bytes that are not UTF-8 escaped.
std::string Shown(const QByteArray& argument) { return PrintableName(argument.toStdString()); }

// Reads a finite number with both bounds allowed: 90 passes as a latitude, 90.5 does not.
double Number(const QByteArray& option, const QByteArray& text, double low, double high)
{
    bool ok = false;
    const double value = QString::fromUtf8(text).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw BadArguments{Shown(option) + " needs a number, not '" + Shown(text) + "'"};
    if (value < low || value > high)
        throw BadArguments{Shown(option) + " must lie between " + QString::number(low).toStdString() + " and "
                           + QString::number(high).toStdString() + ", not " + Shown(text)};
    return value;
}

Request Parse(const std::vector<QByteArray>& arguments)
{
    Request request;
    request.options.size = QSize(800, 600);
    request.options.background = TPictureBackground::Parent;
    bool densityGiven = false;
    // Starts past the program's name. The value lambda moves k on as well, so an option's value is
    // never looked at as an argument itself.
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        const QByteArray& option = arguments[k];
        // Takes the next argument whatever it looks like: "--latitude -30" works, and "--export
        // --depth" names a file "--depth". The reference points into arguments, which stays
        // unchanged throughout.
        auto value = [&]() -> const QByteArray& {
            if (k + 1 >= arguments.size())
                throw BadArguments{Shown(option) + " needs a value"};
            return arguments[++k];
        };
        // Sorts the option before it is recognised. With "--depth surface.npy", exportOnly becomes
        // "--depth", and the missing --export is reported once the loop is done. IsExportCommand
        // draws the same line between options, so keep the two in step.
        const bool dataOption = !option.startsWith("--") || option == "--format" || option == "--z-scale";
        if (!dataOption && request.exportOnly.isEmpty() && option != "--export")
            request.exportOnly = option;
        // Only two dashes make an option; an argument such as "-x" is taken as the data file.
        if (!option.startsWith("--")) {
            // A second data file is refused, whereas a repeated option simply replaces the earlier
            // value.
            if (!request.data.file.isEmpty())
                throw BadArguments{"one data file at a time: '" + Shown(request.data.file) + "', then '" + Shown(option) + "'"};
            if (option.isEmpty())
                throw BadArguments{"a data file's name cannot be empty"};
            request.data.file = option;
        } else if (option == "--format") {
            const QByteArray& text = value();
            const std::optional<DataFormat> format = FormatNamed(text);
            // Auto is refused as a spelled-out choice, so that after the loop it can only mean
            // that no --format was given.
            if (!format || *format == DataFormat::Auto)
                throw BadArguments{"--format must be matrix, nonuniform, xyz, npy or png, not '" + Shown(text) + "'"};
            request.data.format = *format;
        } else if (option == "--z-scale") {
            request.data.zScale = Number(option, value(), -1e12, 1e12);
        } else if (option == "--export") {
            request.file = value();
            request.exporting = true;
        } else if (option == "--size") {
            const QByteArray& text = value();
            // Five digits at most keep toInt within range. "99999x1" has the right form and fails
            // on the limits below; "123456x1" fails on the form.
            const auto m = QRegularExpression(R"(^(\d{1,5})x(\d{1,5})$)").match(QString::fromUtf8(text));
            const int width = m.hasMatch() ? m.captured(1).toInt() : 0, height = m.hasMatch() ? m.captured(2).toInt() : 0;
            if (!m.hasMatch())
                throw BadArguments{"--size needs WIDTHxHEIGHT in pixels, not '" + Shown(text) + "'"};
            if (width < 1 || height < 1 || width > 16384 || height > 16384)
                throw BadArguments{"--size must lie between 1x1 and 16384x16384, not " + Shown(text)};
            request.options.size = QSize(width, height);
        } else if (option == "--scale") {
            request.options.scale = Number(option, value(), 0.25, 16);
        } else if (option == "--longitude") {
            request.longitude = Number(option, value(), -1e6, 1e6);
        } else if (option == "--latitude") {
            request.latitude = Number(option, value(), -90, 90);
        } else if (option == "--antialias") {
            request.antialias = true;
        } else if (option == "--density") {
            const QByteArray& text = value();
            bool ok = false;
            const int density = QString::fromUtf8(text).toInt(&ok);
            if (!ok)
                throw BadArguments{"--density needs a whole number, not '" + Shown(text) + "'"};
            if (density < 2 || density > 2001)
                throw BadArguments{"--density must lie between 2 and 2001, not " + Shown(text)};
            request.density = density;
            // Remembered apart from the value, since an explicit "--density 31" looks the same as
            // the default.
            densityGiven = true;
        } else if (option == "--mesh-style") {
            const QByteArray& text = value();
            const auto known = std::find_if(std::begin(StyleNames), std::end(StyleNames),
                                            [&](const StyleName& s) { return text == s.name; });
            if (known == std::end(StyleNames))
                throw BadArguments{"--mesh-style must be wireframe, hidden, dashed, filled or filled-wireframe, not '"
                                   + Shown(text) + "'"};
            request.style = known->style;
        } else if (option == "--smooth-shading") {
            request.smoothShading = true;
        } else if (option == "--depth") {
            request.depthTest = true;
        } else {
            throw BadArguments{"unknown argument '" + Shown(option) + "'"};
        }
    }
    // Checked after the loop because these options may come before the data file's name.
    const bool dataOptions = request.data.format != DataFormat::Auto || request.data.zScale != 1;
    if (dataOptions && request.data.file.isEmpty())
        throw BadArguments{"--format and --z-scale need a data file to read"};
    // Without --export the arguments are the window's, which takes none of the export's options;
    // dropping them silently would hide the missing --export.
    if (!request.exporting) {
        if (!request.exportOnly.isEmpty())
            throw BadArguments{"--export FILE is missing"};
        return request;  // the window's
    }
    if (densityGiven && !request.data.file.isEmpty())
        throw BadArguments{"--density is the built-in surface's, not a data file's"};
    // The limit is on device pixels: 16384x16384 at scale 1 is exactly 2^28 and passes, at scale 2
    // it is 2^30 and fails. The product is taken in 64 bits because the largest size and scale
    // allowed give 2^36, too much for an int.
    const QSize device = request.options.size * request.options.scale;
    if (qint64(device.width()) * device.height() > (qint64(1) << 28))
        throw BadArguments{"the picture would be too large: " + std::to_string(device.width()) + "x"
                           + std::to_string(device.height()) + " pixels"};
    return request;
}

// Returns 0 when done, 2 on an error, and std::nullopt for the window. *windowData is written in
// that last case alone.
std::optional<int> Run(const std::vector<QByteArray>& arguments, QTextStream& out, QTextStream& err, DataSource* windowData)
{
    // Looked for before Parse, so --help wins even among bad arguments. The min keeps the start of
    // the search inside an empty list.
    if (std::find(arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end(), "--help") != arguments.end()) {
        out << Usage;
        out.flush();
        return 0;
    }
    std::string message;
    try {
        const Request request = Parse(arguments);
        if (!request.exporting) {
            if (windowData)
                *windowData = request.data;
            return std::nullopt;
        }
        // The window's large view and scene, without the window: its menus, status bar, file
        // watcher and other views would only cost time at start.
        ExplorerScene scene;
        // Needed even when a data file follows, since the mesh style and depth test reach the
        // scene through this call.
        scene.SetSurface(request.density, request.style, request.depthTest);
        if (!request.data.file.isEmpty())
            scene.SetData(ExplorerScene::Prepare(ReadDataFile(request.data), nullptr, ShownName(request.data.file)));
        // The widget has no parent, so the unique_ptr owns it. Declared after scene, it is
        // destroyed first, and the drawing callback below never outlives the scene it refers to.
        const std::unique_ptr<VarnelWidget> owned(MakeExplorerView(nullptr));
        VarnelWidget& view = *owned;
        view.setReadout(VarnelWidget::Readout::Off);
        FrameExplorerView(view, ExplorerDirection::Main, scene);
        view.setScene([&scene](TVarnel& target) { scene.Draw(target, true); });
        // Set after the framing, so that the angles asked for have the last word.
        view.control().Viewer().SetLongitude(request.longitude);
        view.control().Viewer().SetLatitude(request.latitude);
        view.control().SetAntialiasing(request.antialias);
        view.control().SetShading(request.smoothShading ? TMeshShading::Smooth : TMeshShading::Flat);
        // Returning at all counts as success; a failure has to arrive as an exception to give
        // status 2.
        view.exportPictureToEncodedPath(request.file, request.options);
        return 0;
    } catch (const BadArguments& bad) {
        message = bad.message + " (see --help)";
    } catch (const std::exception& error) {
        message = error.what();
    }
    // Messages name what was given escaped already; a line break from anywhere else still must
    // not split the line.
    for (char& c : message)
        if (c == '\n' || c == '\r')
            c = ' ';
    err << "varnel-explorer: " << QString::fromStdString(message) << "\n";
    err.flush();
    return 2;
}

}  // namespace

bool IsExportCommand(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k) {
        const QByteArray argument(argv[k]);
        if (argument == "--format" || argument == "--z-scale")
            ++k;  // and its value: the window's
        else if (argument.startsWith("--"))
            return true;
    }
    return false;
}

std::optional<int> RunExportCommand(int argc, const char* const* argv, QTextStream& out, QTextStream& err, DataSource* windowData)
{
    // The max turns a negative argc into an empty list, which Run treats as the window's with no
    // data.
    return Run(std::vector<QByteArray>(argv, argv + std::max(argc, 0)), out, err, windowData);
}

std::optional<int> RunExportCommand(const QStringList& arguments, QTextStream& out, QTextStream& err, DataSource* windowData)
{
    // The list must start with the program's name, as argv does, because Run skips the first
    // entry.
    std::vector<QByteArray> encoded;
    for (const QString& argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    return Run(encoded, out, err, windowData);
}
