#pragma once

#include "DecodedImage.h"

#include <span>

namespace kromatex::codecs {

// A TIFF picture's first image by libtiff, as its own tools show it: every coding libtiff reads
// (strips and tiles, 16-bit samples, JPEG and old-style JPEG through libjpeg-turbo, LogLuv,
// grey with alpha, CMYK by libtiff's plain formula), its alpha straight. The pixels in the order
// stored: its Orientation tag, which the header reader finds, is applied after, as Exif's is.
// The pixels go into `memory` where it is given.
Decoded decodeTiff(std::span<const std::uint8_t> bytes, const PixelMemory& memory = {});

}  // namespace kromatex::codecs
