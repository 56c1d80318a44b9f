#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// What the pictures of the modern kinds in tests/fixtures show (make-fixtures.py draws it): four
// quadrants of 64 x 48, the last a gradient; in the alpha versions a transparent band, a
// half-transparent one and the opaque rest.
namespace kromatex::testing {

struct ReferencePixel {
    std::uint32_t red, green, blue, alpha;
};

inline ReferencePixel referencePixel(int x, int y, bool withAlpha) {
    const std::uint32_t alpha = !withAlpha ? 255 : x < 16 ? 0 : x < 24 ? 128 : 255;
    if (x < 32 && y < 24) return {255, 0, 0, alpha};
    if (y < 24) return {0, 160, 255, alpha};
    if (x < 32) return {40, 200, 60, alpha};
    return {static_cast<std::uint32_t>(x * 4 % 256), static_cast<std::uint32_t>(y * 5 % 256), 128,
            alpha};
}

// A file's bytes; none where it cannot be read.
inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kromatex::testing
