#pragma once

#include "DecodedImage.h"

#include <span>

namespace kromatex::codecs {

// A JPEG (baseline or progressive, any sampling, greyscale, RGB, CMYK or YCCK) by libjpeg-turbo,
// `scale` (1, 2, 4 or 8, dividing both sides) times smaller each way: decoded a band of rows at a
// time and made smaller in linear light (reduceBand), so that only the smaller picture is held,
// in `memory` where it is given.
// A file cut short is damaged, as the system's decoder holds it. A CMYK picture's inks become
// sRGB through `profile` where it is a CMYK profile (by a plain formula where not); other pixels
// are as stored: their Exif orientation and colour profile are the caller's.
Decoded decodeJpeg(std::span<const std::uint8_t> bytes, int scale,
                   std::span<const std::uint8_t> profile = {}, const PixelMemory& memory = {});

}  // namespace kromatex::codecs
