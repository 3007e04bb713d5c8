/*
 * Collects the points in one flat list first, since the grid's size is known only at the end of
 * the text. ParseXyz takes three values from each line with data, and closeBlock ends a row at a
 * blank line; the first block sets the column count that later ones must match. ReadXyzFile adds
 * only the reading of the file.
 */
#include "XyzReader.h"

#include "ReaderSupport.h"
#include "TextLines.h"

#include <vector>

namespace varnel {

TGrid ReadXyzFile(const std::filesystem::path& file, const TXyzOptions& options)
{
    return ParseXyz(ReadWholeFile(file), FileName(file), options);
}

TGrid ParseXyz(std::string_view text, const std::string& name, const TXyzOptions& options)
{
    std::vector<double> values;  // x, y, z of each point
    std::uint64_t rows = 0, columns = 0, firstLine = 0;
    std::uint64_t blockLine = 0, blockPoints = 0;
    // A block is done at a blank line or the end of the text.
    const auto closeBlock = [&] {
        // Repeated blank lines, and those before the first point, end no row.
        if (blockPoints == 0)
            return;
        if (rows == 0) {
            columns = blockPoints;
            firstLine = blockLine;
        } else if (blockPoints != columns) {
            Refuse(name, blockLine, 1, "a block of " + Count(blockPoints, "point") + ", but the first (line " +
                std::to_string(firstLine) + ") has " + std::to_string(columns));
        }
        ++rows;
        blockPoints = 0;
    };
    TTextLines lines(text);
    while (lines.Next()) {
        if (lines.Blank()) {
            if (!lines.Commented())
                closeBlock();
            continue;
        }
        const std::uint64_t line = lines.Number();
        const std::vector<TTextField>& fields = lines.Fields();
        if (fields.size() != 3)
            Refuse(name, line, 1, "3 values (x y z) expected, found " + std::to_string(fields.size()));
        // Tested before the line's values are added, so exactly maxPoints points are still
        // accepted.
        if (values.size() / 3 == options.maxPoints)
            Refuse(name, line, 1, "more than " + Count(options.maxPoints, "point"));
        for (const TTextField& field : fields)
            values.push_back(FieldValue(field, line, name));
        if (blockPoints++ == 0)
            blockLine = line;
    }
    // The last block is still open when no blank line follows it.
    closeBlock();
    if (rows == 0)
        Refuse(name, 1, 1, "no data");
    TGrid grid = MakeGrid(name, firstLine, 1, rows, columns, options.maxPoints);
    // Point k was stored as three values in a row: k = 5 reads values[15] to values[17].
    for (std::size_t k = 0; k < grid.points.size(); ++k)
        grid.points[k] = {Extended(values[3 * k]), Extended(values[3 * k + 1]), Extended(values[3 * k + 2])};
    return grid;
}

}  // namespace varnel
