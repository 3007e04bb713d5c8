/*
 * Collects the heights of a text matrix, and the x and y coordinates of a nonuniform one, in flat
 * lists, then builds the grid once the number of rows is known. ReadMatrixFile loads the file and
 * leaves the rest to ParseMatrix. The first line with fields fixes the width that later ones must
 * match.
 */
#include "MatrixReader.h"

#include "ReaderSupport.h"
#include "TextLines.h"

#include <cmath>
#include <vector>

namespace varnel {

namespace {

// A NaN height is one missing point, but a NaN coordinate would spoil a whole row or column.
double Coordinate(const TTextField& field, std::uint64_t line, const std::string& name)
{
    const double value = FieldValue(field, line, name);
    if (std::isnan(value))
        Refuse(name, line, field.column, "a coordinate cannot be a hole");
    return value;
}

}  // namespace

TGrid ReadMatrixFile(const std::filesystem::path& file, const TMatrixOptions& options)
{
    return ParseMatrix(ReadWholeFile(file), FileName(file), options);
}

TGrid ParseMatrix(std::string_view text, const std::string& name, const TMatrixOptions& options)
{
    const bool nonuniform = options.layout == TMatrixLayout::Nonuniform;
    std::vector<double> xs, ys, zs;
    std::size_t width = 0;
    std::uint64_t firstLine = 0, rows = 0;
    TTextLines lines(text);
    while (lines.Next()) {
        const std::vector<TTextField>& fields = lines.Fields();
        if (fields.empty())
            continue;
        const std::uint64_t line = lines.Number();
        // Zero means that no line with fields has been met, so line numbers must start above it.
        if (firstLine == 0) {
            firstLine = line;
            width = fields.size();
            if (nonuniform) {
                if (width < 2)
                    Refuse(name, line, 1, "a nonuniform matrix starts with a corner value and the x coordinates");
                for (std::size_t i = 1; i < width; ++i)
                    xs.push_back(Coordinate(fields[i], line, name));
                continue;
            }
        } else if (fields.size() != width) {
            Refuse(name, line, 1, Count(fields.size(), "value") + ", but line " + std::to_string(firstLine) +
                " has " + std::to_string(width));
        }
        for (std::size_t i = 0; i < width; ++i) {
            if (nonuniform && i == 0) {
                ys.push_back(Coordinate(fields[i], line, name));
                continue;
            }
            // Tested before the push, so zs never outgrows the limit while a long text is read;
            // exactly maxPoints heights pass.
            if (zs.size() == options.maxPoints)
                Refuse(name, line, fields[i].column, "more than " + Count(options.maxPoints, "point"));
            zs.push_back(FieldValue(fields[i], line, name));
        }
        ++rows;
    }
    if (firstLine == 0)
        Refuse(name, 1, 1, "no data");
    if (rows == 0)
        Refuse(name, firstLine, 1, "a nonuniform matrix needs a line of heights after its x coordinates");
    // The first field of a nonuniform line is no grid column: "0 10 20" has width 3 but 2 columns,
    // and "5 1 2" after it gives the points (10, 5, 1) and (20, 5, 2).
    const std::uint64_t columns = nonuniform ? width - 1 : width;
    TGrid grid = MakeGrid(name, firstLine, 1, rows, columns, options.maxPoints);
    // One index serves both lists, as zs was filled row by row in the grid's own order.
    std::size_t k = 0;
    for (std::uint64_t r = 0; r < rows; ++r) {
        const Extended y = nonuniform ? Extended(ys[r]) : Extended(r);
        for (std::uint64_t c = 0; c < columns; ++c, ++k)
            grid.points[k] = {nonuniform ? Extended(xs[c]) : Extended(c), y, Extended(zs[k])};
    }
    return grid;
}

}  // namespace varnel
