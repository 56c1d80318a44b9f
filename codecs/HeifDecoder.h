#pragma once

#include "DecodedImage.h"

#include <span>

namespace kromatex::codecs {

// The primary image of a HEIF file (HEIC by libde265, AVIF by dav1d) by libheif, turned and
// mirrored as its irot and imir properties say, with its alpha and its ICC profile.
Decoded decodeHeif(std::span<const std::uint8_t> bytes);

}  // namespace kromatex::codecs
