#pragma once
// Grey PNG height maps, 8 or 16 bits a sample (colour type 0). Point (row, column) is (column,
// row, level * zScale): x the column index, y the row index, row 0 the image's top row, and the
// grey level 0..255 or 0..65535 as stored (no gamma applied) times zScale. A pixel that the
// image's tRNS chunk makes transparent is a hole. The chunks are checked by a parser of our own
// (signature, lengths, CRCs, IHDR first, IEND last, at least one IDAT) before Qt decodes the image
// data, so that a size beyond maxPoints or the memory is refused before anything is allocated.
// Positions in messages are byte offsets: line 1, column = offset + 1. The grid belongs to the
// caller; a malformed file raises EReadError and gives nothing. A zScale that is not finite, or
// that overflows at the highest level, raises EInvalidOperation.

#include "ReadersExport.h"

#include "Grid.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnel {

// How a height map is read.
struct VARNEL_READERS_EXPORT TPngHeightOptions {
    Extended zScale = 1;                       // the height of grey level 1, in world units
    std::size_t maxPoints = DefaultMaxPoints;  // a larger image is refused
};

// The file's grid; EInOutError where it cannot be read, or is larger than the memory.
VARNEL_READERS_EXPORT TGrid ReadPngHeightMapFile(const std::filesystem::path& file, const TPngHeightOptions& options = {});
// The bytes of a file; name is the file's name in messages.
VARNEL_READERS_EXPORT TGrid ParsePngHeightMap(std::string_view bytes, const std::string& name, const TPngHeightOptions& options = {});

}  // namespace varnel
