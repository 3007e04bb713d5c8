#pragma once
// One fuzzed file for a reader family. The reader either refuses it with EReadError, whose message
// must be "fuzz:line:column: reason" at a position inside the file (line 1 and a column up to the
// size plus one for the binary formats), or gives a whole grid within the limit and without an
// infinity, which must be the same grid bit for bit when written out again in the same format and
// read back (heights on the column and row indices where the format says so). Any other outcome,
// another exception included, aborts, so the fuzzer or the corpus replay reports it. Matrices are
// read in both layouts.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnel {

enum class TReaderFamily { Matrix, Xyz, Npy, Png };

// The family a corpus folder's or a target's name ends with ("matrix", "xyz", "npy", "png").
bool ReaderFamilyNamed(std::string_view name, TReaderFamily& family);

void FuzzReader(TReaderFamily family, const std::uint8_t* data, std::size_t size);

}  // namespace varnel
