/*
 * Cuts a text into lines and fields without copying characters: both are views into the caller's
 * text, which must outlive them. Next moves to a line and drops its comment, Fields splits that
 * line when asked, and FieldValue turns one field into a double or refuses it at its line and
 * column. The vector that Fields returns is reused, so its contents last only until the following
 * call of Next or Fields.
 */
#include "TextLines.h"

#include "ReaderSupport.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace varnel {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

TTextLines::TTextLines(std::string_view text) : rest_(text)
{
    if (rest_.starts_with("\xEF\xBB\xBF")) {
        rest_.remove_prefix(3);
        firstColumn_ = 4;
    }
    more_ = !rest_.empty();
}

bool TTextLines::Next()
{
    // A final line end closes the last line rather than opening an empty one.
    if (!more_)
        return false;
    if (number_ > 0)
        firstColumn_ = 1;
    ++number_;
    const std::size_t end = rest_.find('\n');
    const std::string_view line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    more_ = !rest_.empty();
    const std::size_t hash = line.find('#');
    commented_ = hash != std::string_view::npos;
    // Without a '#', hash is npos and substr takes the whole line.
    line_ = line.substr(0, hash);
    fields_.clear();
    return true;
}

bool TTextLines::Blank() const
{
    for (const char c : line_)
        if (!IsBlank(c))
            return false;
    return true;
}

const std::vector<TTextField>& TTextLines::Fields()
{
    fields_.clear();
    if (Blank())
        return fields_;
    const std::size_t size = line_.size();
    // "1,,2" gives "1" in column 1, an empty field in column 3 and "2" in column 4.
    if (line_.find(',') != std::string_view::npos) {
        std::size_t start = 0;
        for (;;) {
            std::size_t end = line_.find(',', start);
            if (end == std::string_view::npos)
                end = size;
            std::size_t first = start, last = end;
            while (first < last && IsBlank(line_[first]))
                ++first;
            while (last > first && IsBlank(line_[last - 1]))
                --last;
            // An empty field is where it starts, not where its blanks end.
            fields_.push_back({line_.substr(first, last - first), firstColumn_ + (first == last ? start : first)});
            // end equals size only when no comma was left, so "1,2," goes round once more and
            // gives a third, empty field.
            if (end == size)
                break;
            start = end + 1;
        }
    } else {
        std::size_t i = 0;
        while (i < size) {
            while (i < size && IsBlank(line_[i]))
                ++i;
            if (i == size)
                break;
            const std::size_t first = i;
            while (i < size && !IsBlank(line_[i]))
                ++i;
            fields_.push_back({line_.substr(first, i - first), firstColumn_ + first});
        }
    }
    return fields_;
}

double FieldValue(const TTextField& field, std::uint64_t line, const std::string& file)
{
    std::string_view text = field.text;
    if (text.empty())
        return std::numeric_limits<double>::quiet_NaN();
    // from_chars accepts no leading plus. "+-1" keeps its plus and is therefore refused below.
    if (text.front() == '+' && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be used up: "1.5x" stops at the x. A number out of range also ends at
    // its last character, so "1e999" passes here to get its own message.
    if (end != text.data() + text.size() || (error != std::errc() && error != std::errc::result_out_of_range))
        Refuse(file, line, field.column, "not a number: " + Quoted(field.text));
    if (error == std::errc::result_out_of_range)
        Refuse(file, line, field.column, "out of the range of double: " + Quoted(field.text));
    if (std::isinf(value))
        Refuse(file, line, field.column, "an infinite value: " + Quoted(field.text));
    if (std::isnan(value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

}  // namespace varnel
