#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// Reads of a file's bytes that answer 0 past the end, so that a short file never reads out of
// bounds.
namespace kromatex::formats {

using Bytes = std::span<const std::uint8_t>;

inline std::uint32_t le(Bytes bytes, std::uint64_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | (at + i < bytes.size() ? bytes[at + i] : 0);
    return value;
}

inline std::uint32_t be(Bytes bytes, std::uint64_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | (at + i < bytes.size() ? bytes[at + i] : 0);
    return value;
}

// A signed 16-bit little-endian value, as metafiles write coordinates.
inline std::int32_t le16s(Bytes bytes, std::uint64_t at) {
    return static_cast<std::int16_t>(le(bytes, at, 2));
}

inline bool startsWith(Bytes bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1A\n", 8};

}  // namespace kromatex::formats
