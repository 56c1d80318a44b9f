#pragma once

#include "DecodedImage.h"

#include <span>

namespace kromatex::codecs {

// A PNG picture by libspng, as browsers decode it: 8 bits a channel (16-bit samples reduced to
// their high byte), its transparency (tRNS) applied, interlaced or not. Its colours as stored:
// its profile and colour chunks, which the header reader finds, are applied after. The pixels go
// into `memory` where it is given.
Decoded decodePng(std::span<const std::uint8_t> bytes, const PixelMemory& memory = {});

}  // namespace kromatex::codecs
