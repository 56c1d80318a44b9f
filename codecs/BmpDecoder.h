#pragma once

#include "DecodedImage.h"

#include <span>

namespace kromatex::codecs {

// A bitmap file by the program's own reader, as Chromium reads bitmaps: every header version,
// masks of any widths (scaled to 8 bits, all ones 255), alpha where a mask gives it (all of it 0
// means none), run-length codings with what they skip black, indices past the colours black.
// Its colours as stored, with the profile it embeds. A file cut short, or runs that leave the
// picture, are refused.
// `inIcon`: the file is an icon's or cursor's image, read as browsers read one there (its mask
// where its colours hold no alpha). The pixels go into `memory` where it is given.
Decoded decodeBmp(std::span<const std::uint8_t> bytes, bool inIcon = false,
                  const PixelMemory& memory = {});

// An icon's or cursor's image, as its directory places it: a PNG, or a packed bitmap with its
// mask.
Decoded decodeIconImage(std::span<const std::uint8_t> image);

}  // namespace kromatex::codecs
