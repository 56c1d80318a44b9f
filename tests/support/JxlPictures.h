#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// JPEG XL pictures made by libjxl's encoder for the tests: small files whose decode takes what
// their shapes say, flat in one colour, lossless at the encoder's fastest.
namespace kromatex::testing {

struct JxlShape {
    std::uint32_t side = 64;  // the picture's width and height
    std::uint32_t layer = 0;  // where not 0: each frame a layer of layer x layer, cropped
    bool alpha = false;       // an alpha channel
    std::uint32_t extra = 0;  // extra channels beyond alpha
    std::size_t frames = 1;   // beyond one: an animation, each frame shown for a tick
};

// The file of that shape; throws std::runtime_error where the encoder refuses it.
std::vector<std::uint8_t> jxlPicture(const JxlShape& shape);

}  // namespace kromatex::testing
