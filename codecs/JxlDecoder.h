#pragma once

#include "DecodedImage.h"

#include <span>

namespace kromatex::codecs {

// A JPEG XL picture by libjxl: its first frame (an animation's frames composed as the format
// defines), turned as its orientation says, with its alpha and its colours' profile (the one it
// carries, or the one its colour encoding describes). libjxl decodes at full size only.
Decoded decodeJxl(std::span<const std::uint8_t> bytes);

// Every frame of an animated JPEG XL, each with its delay (as browsers show it: 100 ms for 10 or
// less) and the times the animation plays; a still picture is one frame. Refused: more than
// kMostFrames frames, or more than kMostPixels in all.
Decoded decodeJxlFrames(std::span<const std::uint8_t> bytes, const FrameProgress& frameDone = {});

}  // namespace kromatex::codecs
