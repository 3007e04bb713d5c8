#pragma once
// What every fuzz target reads its input with: the bytes front to back, zeros past the end.

#include <cstddef>
#include <cstdint>

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return pos_ >= size_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Every read is a statement of its own: the order of operands and arguments is unspecified,
    // and g++ and clang must decode an input alike.
    std::uint16_t U16()
    {
        const std::uint16_t low = Byte();
        return std::uint16_t(low | Byte() << 8);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
