#pragma once

#include <cstdint>
#include <span>

namespace kromatex::codecs {

// A band of `scale` (2, 4 or 8) rows of `width` pixels (0xAARRGGBB, straight alpha) as one row
// `scale` times narrower: each pixel the mean in linear light of the scale x scale pixels it stands
// for, their colours weighted by their alpha, its alpha their mean. So a picture decoded to the
// size a page needs keeps the page's cells as its full decode gives them: a decoder's own scaling
// averages the encoded values, which darkens fine detail of high contrast (text, lights at night).
void reduceBand(std::span<const std::uint32_t> band, int width, int scale,
                std::span<std::uint32_t> row);

}  // namespace kromatex::codecs
