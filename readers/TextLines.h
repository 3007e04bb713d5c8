#pragma once
// The lines and fields of a text data file (internal, not installed). A '#' starts a comment that
// runs to the end of its line. A line with a comma (before any comment) is split at its commas,
// each field trimmed of blanks, so an empty field is a field; any other line is split at runs of
// blanks (space, tab, carriage return, vertical tab, form feed). A UTF-8 byte order mark at the
// start is skipped. Lines and columns count from 1, columns in bytes.

#include "ReadersExport.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct VARNEL_READERS_EXPORT TTextField {
    std::string_view text;
    std::uint64_t column;
};

class VARNEL_READERS_EXPORT TTextLines {
public:
    explicit TTextLines(std::string_view text);

    // The next line, false at the end of the text.
    bool Next();
    std::uint64_t Number() const { return number_; }
    // Nothing but blanks before any comment.
    bool Blank() const;
    // Whether the line held a comment.
    bool Commented() const { return commented_; }
    // The line's fields, as the header says; none for a blank line.
    const std::vector<TTextField>& Fields();

private:
    std::string_view rest_, line_;
    std::uint64_t number_ = 0, firstColumn_ = 1;
    bool more_ = false, commented_ = false;
    std::vector<TTextField> fields_;
};

// A field's value: NaN (a hole) for an empty field or a NaN in any of its spellings ("nan",
// "NaN(...)", "-nan"); otherwise a finite double in decimal notation, with an optional sign. An
// infinity, a value out of the range of double and anything else are refused at the field.
VARNEL_READERS_EXPORT double FieldValue(const TTextField& field, std::uint64_t line, const std::string& file);

}  // namespace varnel
