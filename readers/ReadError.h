#pragma once
// EReadError: a data file refused whole. Its message is exactly "file:line:column: reason".
// Lines and columns count from 1, columns in bytes (a tab is one column). Binary formats (.npy,
// PNG) are one line: their column is the byte offset plus one, so column 1 is the file's first
// byte. Files that cannot be opened or read at all raise the plain EInOutError.

#include "ReadersExport.h"

#include "Exceptions.h"

#include <cstdint>
#include <string>

namespace varnel {

class VARNEL_READERS_EXPORT EReadError : public EInOutError {
public:
    // The refusal of file at line and column (from 1), for reason.
    EReadError(const std::string& file, std::uint64_t line, std::uint64_t column, const std::string& reason);

    // The message's parts.
    const std::string& File() const { return file_; }
    std::uint64_t Line() const { return line_; }
    std::uint64_t Column() const { return column_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string file_;
    std::uint64_t line_, column_;
    std::string reason_;
};

}  // namespace varnel
