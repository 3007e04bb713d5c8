/*
 * Reads a data file into a grid with the reader its format calls for. ReadDataFile loads all the
 * bytes, FormatOf settles the format, and Parse hands the bytes to one reader; scaling and the
 * check for an empty picture follow. The Formats table serves FormatName and FormatNamed alike, so
 * both directions agree.
 */
#include "DataFile.h"

#include "AtomicFile.h"
#include "MatrixReader.h"
#include "MeshWithHoles.h"
#include "NpyReader.h"
#include "PngHeightMap.h"
#include "ReadError.h"
#include "ReaderSupport.h"
#include "TextLines.h"
#include "XyzReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

using namespace varnel;

namespace {

struct FormatEntry {
    DataFormat format;
    const char* name;
};
constexpr FormatEntry Formats[] = {{DataFormat::Auto, "auto"},   {DataFormat::Matrix, "matrix"},
                                   {DataFormat::Nonuniform, "nonuniform"}, {DataFormat::Xyz, "xyz"},
                                   {DataFormat::Npy, "npy"},     {DataFormat::Png, "png"}};

// Blocks need three values on the first line of values and a blank line between two later ones;
// the first such pair decides, so only the head of a large file is looked at.
bool LooksLikeBlocks(std::string_view text)
{
    TTextLines lines(text);
    // data: a line of values has been seen; gap: a blank line has followed it. The lines "0 0 1",
    // blank, "1 0 2" give true at the third.
    bool data = false, gap = false;
    while (lines.Next()) {
        if (lines.Blank()) {
            // Blank lines before the first values do not count, nor do lines that are blank only
            // because they hold a comment.
            gap |= data && !lines.Commented();
            continue;
        }
        if (!data) {
            if (lines.Fields().size() != 3)
                return false;
            data = true;
        } else if (gap) {
            return true;
        }
    }
    // A blank line at the very end separates nothing, so a three-column matrix that ends in one is
    // still a matrix.
    return false;
}

TGrid Parse(std::string_view bytes, const std::string& name, DataFormat format, double zScale)
{
    switch (format) {
    case DataFormat::Npy:
        return ParseNpy(bytes, name);
    case DataFormat::Png: {
        TPngHeightOptions options;
        options.zScale = zScale;
        return ParsePngHeightMap(bytes, name, options);
    }
    case DataFormat::Xyz:
        return ParseXyz(bytes, name);
    case DataFormat::Nonuniform: {
        TMatrixOptions options;
        options.layout = TMatrixLayout::Nonuniform;
        return ParseMatrix(bytes, name, options);
    }
    case DataFormat::Matrix:
    // FormatOf never returns Auto; should it come here, it is read as a matrix.
    case DataFormat::Auto:
        break;
    }
    return ParseMatrix(bytes, name);
}

}  // namespace

const char* FormatName(DataFormat format)
{
    for (const FormatEntry& entry : Formats)
        if (entry.format == format)
            return entry.name;
    return "auto";
}

std::optional<DataFormat> FormatNamed(const QByteArray& name)
{
    // The match is exact, case included: "npy" is found and "NPY" is not, unlike a file's suffix.
    const auto known = std::find_if(std::begin(Formats), std::end(Formats), [&](const FormatEntry& e) { return name == e.name; });
    if (known == std::end(Formats))
        return std::nullopt;
    return known->format;
}

DataFormat FormatOf(const QByteArray& file, std::string_view bytes, DataFormat format)
{
    if (format != DataFormat::Auto)
        return format;
    const QByteArray suffix = file.mid(file.lastIndexOf('.') + 1).toLower();
    // The dot must belong to the last part of the path: "runs.npy/heights" has no suffix. A name
    // without a dot fails too, since lastIndexOf gives -1, so a file called just "npy" is judged
    // by its content.
    if (file.lastIndexOf('.') > file.lastIndexOf('/')) {
        if (suffix == "npy")
            return DataFormat::Npy;
        if (suffix == "png")
            return DataFormat::Png;
        if (suffix == "xyz")
            return DataFormat::Xyz;
    }
    return LooksLikeBlocks(bytes) ? DataFormat::Xyz : DataFormat::Matrix;
}

std::string ShownName(const QByteArray& file) { return PrintableName(file.toStdString()); }

TGrid ReadDataFile(const DataSource& source)
{
    const std::string raw = source.file.toStdString(), name = ShownName(source.file);
    std::string bytes;
    try {
        bytes = ReadWholeFile(std::filesystem::path(raw));
    } catch (const EReadError& error) {
        throw EReadError(name, error.Line(), error.Column(), error.Reason());
    } catch (const EInOutError& error) {
        // Its message starts with the name as given, which may not stand on one line.
        const std::string message = error.what();
        // Only the leading name is replaced; substr keeps the colon and the reason after it. Any
        // other message goes on unchanged.
        if (message.starts_with(raw + ":"))
            throw EInOutError(name + message.substr(raw.size()));
        throw;
    }
    const DataFormat format = FormatOf(source.file, bytes, source.format);
    TGrid grid = Parse(bytes, name, format, source.zScale);
    bytes = std::string();  // no longer needed beside a grid that may be as large
    // Parse has already given a PNG's reader the scale; applying it here too would turn a scale of
    // 2 into 4.
    if (source.zScale != 1 && format != DataFormat::Png)
        for (TPoint3D& p : grid.points)
            p.Z *= Extended(source.zScale);
    // all_of is also true of no points at all, so an empty grid is refused here as well.
    if (std::all_of(grid.points.begin(), grid.points.end(), IsHole))
        throw EInOutError(name + ": every point is a hole, so there is nothing to show");
    return grid;
}
