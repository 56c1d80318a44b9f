#pragma once

#include "DecodedImage.h"

#include <cstddef>
#include <span>

namespace kromatex::codecs {

// A GIF by giflib, as browsers show it: its first frame on the logical screen (grown to take in
// that frame where it reaches past), the screen transparent where the frame and its transparent
// pixels leave it so. Of a file cut short inside the frame, the pixels that decode. The pixels go
// into `memory` where it is given.
Decoded decodeGif(std::span<const std::uint8_t> bytes, const PixelMemory& memory = {});

// Every frame of a GIF, each as the screen shows it after the ones before (GifComposition),
// stacked: at most kMostFrames, of at most kMostPixels in all. Room is made at once for
// `expectedFrames`, as many as the header counts; `frameDone` is told as each is decoded.
Decoded decodeGifFrames(std::span<const std::uint8_t> bytes, std::size_t expectedFrames,
                        const FrameProgress& frameDone = {});

}  // namespace kromatex::codecs
