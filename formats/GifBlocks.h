#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kromatex::formats {

// What a walk through a GIF's blocks finds without decoding any: the size it shows at, how many
// images it holds, the loop count of a NETSCAPE2.0 application extension, and where the file ends
// inside the data of an image.
struct GifBlocks {
    // Its logical screen, grown to take in the first image where that reaches past it, as
    // browsers show it.
    std::int64_t width = 0, height = 0;
    bool firstCovers = false;  // the first image covers the whole screen
    std::size_t images = 0;
    std::optional<int> loops;
    // Of a file that ends inside a sub-block of an image's data: where that sub-block's size is.
    std::optional<std::size_t> cutSubBlock;
};

GifBlocks walkGifBlocks(std::span<const std::uint8_t> bytes);

}  // namespace kromatex::formats
