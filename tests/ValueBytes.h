#pragma once
// Numbers as the bytes a binary file holds them in, for tests that write such files.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Each value's bytes in the machine's order, or reversed (big-endian on a little-endian machine).
template <class T>
std::string ValueBytes(const std::vector<T>& values, bool bigEndian)
{
    std::string data;
    for (const T value : values) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if (bigEndian)
            std::reverse(bytes, bytes + sizeof(T));
        data.append(bytes, sizeof(T));
    }
    return data;
}
