#pragma once

#include "DecodedImage.h"

#include <span>

namespace kromatex::codecs {

// A WebP picture (lossy, lossless, with alpha, or animated: its first frame, composed on its
// canvas as the format defines) by libwebp; `scale` times smaller each way in linear light where
// that divides both sides.
Decoded decodeWebp(std::span<const std::uint8_t> bytes, int scale = 1);

}  // namespace kromatex::codecs
