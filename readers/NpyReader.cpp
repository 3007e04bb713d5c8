/*
 * Turns the bytes of a .npy file, from disk or from memory, into a grid of points. Both entry
 * points wrap their input in a TSource that hands out bytes in sequence, and pass it with the
 * total size to ReadNpy. ReadHeader then checks the fixed prefix and has THeaderParser fill a
 * TNpyHeader from the dictionary text. ReadNpy compares the length that the shape implies with the
 * real one before it decodes the elements in chunks. A source cannot go back, so the reads must
 * follow the file's order.
 */
#include "NpyReader.h"

#include "ReadError.h"
#include "ReaderSupport.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace varnel {

namespace {

// Bounds the text that ReadHeader allocates; a 4-byte length field could otherwise ask for nearly
// 4 GiB.
constexpr std::uint64_t MaxHeaderBytes = 65536;

struct TNpyHeader {
    std::uint64_t dataOffset = 0;       // the first byte of the data
    bool bigEndian = false;
    unsigned itemSize = 0;              // 4 or 8
    bool fortranOrder = false;
    std::vector<std::uint64_t> shape;
    std::uint64_t shapeOffset = 0;      // where the shape's tuple starts, for its messages
};

// The header's dictionary, as Python's repr writes it: {'descr': '<f8', 'fortran_order': False,
// 'shape': (3, 4), } with any blanks between tokens and blanks after it.
class THeaderParser {
public:
    // Keeps a view of text and a reference to name, so both must outlive the parser. The offset is
    // where text starts in the file; it serves the positions in messages.
    THeaderParser(std::string_view text, std::uint64_t offset, const std::string& name)
        : text_(text), offset_(offset), name_(name)
    {
    }

    // The keys may come in any order, with or without a comma after the last entry. i_ is the one
    // cursor: the helpers start at it and leave it just past what they took. After a refusal the
    // header may be half filled.
    void Parse(TNpyHeader& header)
    {
        bool descr = false, order = false, shape = false;
        Skip();
        Expect('{', "the header is not a dictionary");
        Skip();
        while (!At('}')) {
            const std::uint64_t keyAt = i_;
            const std::string_view key = String("a key in quotes expected");
            Skip();
            Expect(':', "':' expected after the key");
            Skip();
            // Called before the value is parsed, so a repeated key is refused at its own position
            // and the first value is not overwritten.
            const auto once = [&](bool& seen) {
                if (seen)
                    Fail(keyAt, "the key '" + std::string(key) + "' appears twice");
                seen = true;
            };
            if (key == "descr") {
                once(descr);
                Descr(header);
            } else if (key == "fortran_order") {
                once(order);
                header.fortranOrder = Bool();
            } else if (key == "shape") {
                once(shape);
                header.shapeOffset = offset_ + i_;
                Shape(header.shape);
            } else {
                Fail(keyAt, "an unknown key " + Quoted(key) + ": only 'descr', 'fortran_order' and 'shape'");
            }
            Skip();
            if (At(','))
                ++i_;
            else if (!At('}'))
                Fail(i_, "',' or '}' expected");
            Skip();
        }
        ++i_;
        Skip();
        if (i_ != text_.size())
            Fail(i_, "text after the header's dictionary");
        // Names the first missing key in this fixed order. The position is the end of the text,
        // since there is no wrong token to point at.
        const char* missing = !descr ? "descr" : !order ? "fortran_order" : !shape ? "shape" : nullptr;
        if (missing)
            Fail(i_, std::string("the header has no '") + missing + "'");
    }

private:
    // The argument at is an index into text_. In a version 1.0 file the text starts at offset 10,
    // so its first character, index 0, is reported as column 11.
    [[noreturn]] void Fail(std::uint64_t at, const std::string& reason) const { Refuse(name_, 1, offset_ + at + 1, reason); }
    bool At(char c) const { return i_ < text_.size() && text_[i_] == c; }
    void Skip()
    {
        while (i_ < text_.size() && (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r'))
            ++i_;
    }
    void Expect(char c, const char* reason)
    {
        if (!At(c))
            Fail(i_, reason);
        ++i_;
    }
    // Returns a view into text_ of what stands between the quotes. For 'descr' with its opening
    // quote at index 1, start is 2, the loop stops at 7, the view has 5 characters and i_ ends at
    // 8. Escapes are refused, so the view is the string's exact value.
    std::string_view String(const char* reason)
    {
        if (!At('\'') && !At('"'))
            Fail(i_, reason);
        const char quote = text_[i_];
        const std::size_t start = ++i_;
        while (i_ < text_.size() && text_[i_] != quote) {
            if (text_[i_] == '\\' || text_[i_] == '\n')
                Fail(i_, "an escape or a line end in a string");
            ++i_;
        }
        if (i_ == text_.size())
            Fail(start - 1, "a string without its closing quote");
        return text_.substr(start, i_++ - start);
    }
    void Descr(TNpyHeader& header)
    {
        const std::uint64_t at = i_;
        const std::string_view descr = String("the type must be one of '<f4', '>f4', '<f8', '>f8'");
        // The length is tested first because the three characters are then indexed. A type without
        // a byte order mark, such as 'f8', is refused too.
        if (descr.size() != 3 || (descr[0] != '<' && descr[0] != '>') || descr[1] != 'f' || (descr[2] != '4' && descr[2] != '8'))
            Fail(at, "the type " + Quoted(descr) + " is not float32 or float64 ('<f4', '>f4', '<f8', '>f8')");
        header.bigEndian = descr[0] == '>';
        header.itemSize = descr[2] == '4' ? 4 : 8;
    }
    bool Bool()
    {
        const std::string_view rest = text_.substr(i_);
        // Matches a prefix without looking at what follows: for Truex the cursor stops at the x,
        // and Parse refuses it there for want of a comma or brace.
        if (rest.starts_with("True") || rest.starts_with("False")) {
            const bool value = rest[0] == 'T';
            i_ += value ? 4 : 5;
            return value;
        }
        Fail(i_, "'fortran_order' must be True or False");
    }
    // A trailing comma as in (5,) is accepted, and so is the empty tuple (), which leaves shape
    // empty; ReadNpy judges the number of dimensions.
    void Shape(std::vector<std::uint64_t>& shape)
    {
        shape.clear();
        Expect('(', "the shape must be a tuple");
        Skip();
        while (!At(')')) {
            if (i_ == text_.size() || text_[i_] < '0' || text_[i_] > '9')
                Fail(i_, "a dimension must be a whole number");
            const std::uint64_t at = i_;
            std::uint64_t value = 0;
            while (i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9') {
                const unsigned digit = static_cast<unsigned>(text_[i_++] - '0');
                // Tests before multiplying, so value cannot wrap. At 1844674407370955161 a next
                // digit 5 still fits and gives UINT64_MAX exactly; with a 6 the quotient is one
                // lower and the number is refused.
                if (value > (UINT64_MAX - digit) / 10)
                    Fail(at, "a dimension beyond 64 bits");
                value = value * 10 + digit;
            }
            if (At('L'))  // Python 2's long integers
                ++i_;
            shape.push_back(value);
            Skip();
            if (At(','))
                ++i_;
            else if (!At(')'))
                Fail(i_, "',' or ')' expected in the shape");
            Skip();
        }
        ++i_;
    }

    std::string_view text_;
    std::uint64_t offset_;
    const std::string& name_;
    std::size_t i_ = 0;
};

// Starts at the last byte, the most significant one, so the result does not depend on the
// machine's byte order: 0x76 0x00 gives 0x0076, that is 118.
std::uint64_t LittleEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// Reads the next count bytes of the file into to; the file holds at least that many.
using TSource = std::function<void(char* to, std::size_t count)>;

// Leaves the source at the first data byte, where ReadNpy goes on reading. The size is compared
// before each read, because a TSource expects the bytes to be there.
TNpyHeader ReadHeader(const std::string& name, std::uint64_t size, const TSource& read)
{
    static const char magic[] = "\x93NUMPY";
    unsigned char prefix[12] = {};
    // A file shorter than 8 bytes is read as far as it goes and fails a check below, not the read.
    // The magic comes first, so a short file of another kind is called not NumPy rather than cut
    // off.
    const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(size, 8));
    read(reinterpret_cast<char*>(prefix), start);
    if (start < 6 || std::memcmp(prefix, magic, 6) != 0)
        Refuse(name, 1, 1, "not a NumPy file: no \\x93NUMPY at the start");
    if (start < 8)
        Refuse(name, 1, size + 1, "the file ends inside the header");
    const unsigned major = prefix[6], minor = prefix[7];
    if ((major != 1 && major != 2 && major != 3) || minor != 0)
        Refuse(name, 1, 7, "format version " + std::to_string(major) + "." + std::to_string(minor) +
            ": only 1.0, 2.0 and 3.0");
    // The length field is 2 bytes wide in version 1.0 and 4 in the others, so the dictionary
    // starts at offset 10 or 12, and 12 bytes of prefix suffice.
    const int lengthBytes = major == 1 ? 2 : 4;
    if (size < 8u + lengthBytes)
        Refuse(name, 1, size + 1, "the file ends inside the header");
    read(reinterpret_cast<char*>(prefix + 8), lengthBytes);
    const std::uint64_t length = LittleEndian(prefix + 8, lengthBytes);
    const std::uint64_t headerOffset = 8u + lengthBytes;
    if (length > MaxHeaderBytes)
        Refuse(name, 1, 9, "a header of " + std::to_string(length) + " bytes, more than " + std::to_string(MaxHeaderBytes));
    if (size - headerOffset < length)
        Refuse(name, 1, size + 1, "the file ends inside the header");
    std::string text(static_cast<std::size_t>(length), '\0');
    read(text.data(), text.size());
    TNpyHeader header;
    THeaderParser(text, headerOffset, name).Parse(header);
    header.dataOffset = headerOffset + length;
    return header;
}

TGrid ReadNpy(const std::string& name, std::uint64_t size, const TSource& read, const TNpyOptions& options)
{
    const TNpyHeader header = ReadHeader(name, size, read);
    const std::vector<std::uint64_t>& shape = header.shape;
    const bool points = shape.size() == 3;
    if (shape.size() != 2 && !(points && shape[2] == 3))
        Refuse(name, 1, header.shapeOffset + 1, "a shape of " + std::to_string(shape.size()) +
            (shape.size() == 1 ? " dimension" : " dimensions") + ": only (rows, columns) or (rows, columns, 3)");
    const std::uint64_t rows = shape[0], columns = shape[1];
    // The size first: the data's length below must not overflow.
    if (rows > 0 && columns > 0)
        CheckGridSize(name, 1, header.shapeOffset + 1, rows, columns, options.maxPoints);
    // A (3, 4) shape of '<f8' with its data at offset 128 has count 12 and end 128 + 12 * 8 = 224.
    // A zero side skips the check above and gives count 0; MakeGrid then refuses the empty grid.
    const std::uint64_t count = rows * columns * (points ? 3 : 1);
    const std::uint64_t end = header.dataOffset + count * header.itemSize;
    if (size < end)
        Refuse(name, 1, size + 1, "the data ends after " + std::to_string(size - header.dataOffset) + " of " +
            std::to_string(end - header.dataOffset) + " bytes");
    if (size > end)
        Refuse(name, 1, end + 1, std::to_string(size - end) + " bytes after the data");
    TGrid grid = MakeGrid(name, 1, header.shapeOffset + 1, rows, columns, options.maxPoints);

    // True where the file and the machine differ in byte order: '>f8' on a little-endian machine
    // compares true with false, so its bytes are swapped.
    const bool swap = header.bigEndian != (std::endian::native == std::endian::big);
    const unsigned item = header.itemSize;
    // The element's place in the grid, stepped in the file's order: the last index fastest in C
    // order, the first in Fortran order.
    std::uint64_t r = 0, c = 0, k = 0;
    const std::uint64_t components = points ? 3 : 1;
    // 131072 elements of up to 8 bytes make a buffer of 1 MiB, whatever the file's size; float32
    // data uses half of it.
    constexpr std::size_t chunkElements = 1 << 17;
    const std::unique_ptr<char[]> buffer(new char[chunkElements * 8]);
    std::uint64_t done = 0;
    while (done < count) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkElements, count - done));
        read(buffer.get(), n * item);
        for (std::size_t i = 0; i < n; ++i) {
            Extended value;
            // The bytes are swapped as an integer and become a float afterwards, since an
            // unswapped pattern handled as a float could be a signalling NaN and change on the
            // way.
            if (item == 4) {
                std::uint32_t bits;
                std::memcpy(&bits, buffer.get() + i * 4, 4);
                if (swap)
                    bits = __builtin_bswap32(bits);
                value = std::bit_cast<float>(bits);
            } else {
                std::uint64_t bits;
                std::memcpy(&bits, buffer.get() + i * 8, 8);
                if (swap)
                    bits = __builtin_bswap64(bits);
                value = std::bit_cast<double>(bits);
            }
            // A NaN passes this test. done + i is the element's index in the file, so the position
            // is that of its first byte.
            if (Math::IsInf(value))
                Refuse(name, 1, header.dataOffset + (done + i) * item + 1, "an infinite value");
            // The grid is stored row by row in either file order. With points in Fortran order, x,
            // y and z arrive in three passes over the grid, so a point is complete only in the
            // last pass.
            TPoint3D& point = grid.points[r * columns + c];
            if (!points)
                point = {Extended(c), Extended(r), value};
            else if (k == 0)
                point.X = value;
            else if (k == 1)
                point.Y = value;
            else
                point.Z = value;
            // Heights of shape (2, 3) in Fortran order go to (0, 0), (1, 0), (0, 1), (1, 1), (0,
            // 2), (1, 2). In C order k turns over first; for heights components is 1, so k falls
            // back to 0 at once and the column advances with each element.
            if (header.fortranOrder) {
                if (++r == rows) {
                    r = 0;
                    if (++c == columns) {
                        c = 0;
                        ++k;
                    }
                }
            } else if (++k == components) {
                k = 0;
                if (++c == columns) {
                    c = 0;
                    ++r;
                }
            }
        }
        done += n;
    }
    return grid;
}

}  // namespace

TGrid ReadNpyFile(const std::filesystem::path& file, const TNpyOptions& options)
{
    const std::string name = FileName(file);
    std::error_code error;
    // An error here, such as a missing file, gives false and is left for fopen to report. Opening
    // a folder for reading can succeed on POSIX systems and fail at the first read, hence the
    // separate test.
    if (std::filesystem::is_directory(file, error))
        throw EInOutError(name + ": is a folder, not a file");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!stream)
        throw EInOutError(name + ": cannot be opened: " + std::strerror(errno));
    const std::uint64_t size = std::filesystem::file_size(file, error);
    if (error)
        throw EInOutError(name + ": cannot be read: " + error.message());
    // The size was taken once, so a file that shrinks meanwhile gives a short fread and raises
    // EInOutError. The stream is closed on a throw as well as on return.
    return ReadNpy(name, size, [&](char* to, std::size_t count) {
        if (std::fread(to, 1, count, stream.get()) != count)
            throw EInOutError(name + ": cannot be read");
    }, options);
}

TGrid ParseNpy(std::string_view bytes, const std::string& name, const TNpyOptions& options)
{
    std::size_t at = 0;
    // The position is captured by reference, so it survives copies of the lambda inside
    // std::function. There is no bounds check here: ReadNpy must not ask for more than
    // bytes.size() in total.
    return ReadNpy(name, bytes.size(), [&](char* to, std::size_t count) {
        std::memcpy(to, bytes.data() + at, count);
        at += count;
    }, options);
}

}  // namespace varnel
