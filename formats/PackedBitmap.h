#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kromatex::formats {

// A packed bitmap (a DIB as the clipboard holds it: a bitmap header, its masks and colours, its
// pixels) as a bitmap file: the file header in front, saying where the pixels begin. None where
// the packed bitmap's own header does not fit in its bytes: it is damaged.
std::optional<std::vector<std::uint8_t>> bitmapFileOfPackedBitmap(
    std::span<const std::uint8_t> packed);

}  // namespace kromatex::formats
