#pragma once

#include "DecodedImage.h"

#include <span>

namespace kromatex::codecs {

// The primary image of a HEIF file (HEIC by libde265, AVIF by dav1d) by libheif, turned and
// mirrored as its irot and imir properties say, with its alpha and the profile of its colours:
// the ICC profile it carries, or one made from the code points of its nclx colour box.
Decoded decodeHeif(std::span<const std::uint8_t> bytes);

}  // namespace kromatex::codecs
