#pragma once

#include "DecodedImage.h"

#include <span>

namespace kromatex::codecs {

// A WebP picture (lossy, lossless, with alpha, or animated: its first frame, composed on its
// canvas as the format defines) by libwebp; `scale` times smaller each way in linear light where
// that divides both sides.
Decoded decodeWebp(std::span<const std::uint8_t> bytes, int scale = 1);

// Every frame of an animated WebP, each composed on the canvas as the format defines (blending
// and disposal), with its delay (as browsers show it: 100 ms for 10 or less); a WebP of one frame
// is that frame. Refused: more than kMostFrames frames, or more than kMostPixels in all.
Decoded decodeWebpFrames(std::span<const std::uint8_t> bytes, const FrameProgress& frameDone = {});

}  // namespace kromatex::codecs
