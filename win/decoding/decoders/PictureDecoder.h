#pragma once

#include "CellBuffer.h"
#include "DecodedImage.h"
#include "PictureDescription.h"
#include "PictureSurface.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kromatex::win {

// A decoded picture at its natural size: each covered pixel's colour value (partly transparent
// ones composited over the background colour), kOutside where the picture does not cover.
struct Picture {
    int width = 0;
    int height = 0;
    CellBuffer cells;
    // Of an animation decoded whole: each frame's delay in milliseconds, the frames' cells one
    // after another, `height` rows each; empty for a still picture.
    std::vector<int> frameDelays;
    int plays = 1;          // how many times the animation plays; 0: for ever
    bool cutShort = false;  // the file ended before its pixels: the part that decodes
};

struct LoadFailure {
    std::wstring reason;
    bool refused = false;  // the system's decoder refused the data: `reason` is its words
    bool stopped = false;  // whoever asked stopped the decode
};

// Whether `stop` (a manual-reset event, or null for none) has been set.
inline bool isSet(HANDLE stop) {
    return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
}

// The most pixels a picture may have; larger ones are refused before they are decoded.
using codecs::kMostPixels;

// The failure of a picture whose cells would not fit, or would be more than kMostPixels.
LoadFailure tooLarge(std::int64_t width, std::int64_t height);

// The failure of an animation of more frames than kMostFrames, or whose frames of `width` x
// `height` would together be more than kMostPixels; `soFar`: the frames were counted as they
// came, up to the one refused.
LoadFailure animationTooLarge(std::size_t frames, std::int64_t width, std::int64_t height,
                              bool soFar = false);

// Gives the memory for the cells of a picture of the given size once the decoder knows it; none
// when it cannot be had.
using CellAllocator = std::function<std::optional<CellBuffer>(int width, int height)>;

// This process's memory.
std::optional<CellBuffer> cellsInMemory(int width, int height);

// Decodes a picture file's bytes: the raster kinds with the decoders the program brings; the
// metafiles with the system's picture loader, and a file of no kind the program knows with the
// system's imaging codecs, straight into the cells a band of rows at a time, each the other's
// fallback where the loader knows the kind. Needs COM on the calling thread.
// `scale` (1, 2, 4 or 8): how many times smaller each way a JPEG or a still WebP is decoded.
// With `animate`, every frame of an animated GIF or WebP, composed as its format defines (at
// full size): at most kMostFrames frames, of at most kMostPixels in all, `frameDone` told as
// each is decoded.
std::variant<Picture, LoadFailure> decodePicture(std::span<const std::uint8_t> bytes,
                                                 ColorValue background,
                                                 const CellAllocator& allocate = cellsInMemory,
                                                 int scale = 1, bool animate = false,
                                                 const codecs::FrameProgress& frameDone = {});

// The two decoders on their own, for comparing what they make of the same file; the description
// is the file's.
std::variant<Picture, LoadFailure> decodeWithImagingCodecs(
    std::span<const std::uint8_t> bytes, const formats::PictureDescription& description,
    ColorValue background, const CellAllocator& allocate = cellsInMemory);
std::variant<Picture, LoadFailure> decodeWithPictureLoader(
    std::span<const std::uint8_t> bytes, const formats::PictureDescription& description,
    ColorValue background, const CellAllocator& allocate = cellsInMemory);
// The decoders the program brings, for the raster kinds; `scale` as for decodePicture.
std::variant<Picture, LoadFailure> decodeWithBundledCodecs(
    std::span<const std::uint8_t> bytes, const formats::PictureDescription& description,
    ColorValue background, const CellAllocator& allocate = cellsInMemory, int scale = 1);
// Every frame of an animated GIF (giflib), WebP (libwebp) or JPEG XL (libjxl), composed.
std::variant<Picture, LoadFailure> decodeAnimation(std::span<const std::uint8_t> bytes,
                                                   const formats::PictureDescription& description,
                                                   ColorValue background,
                                                   const CellAllocator& allocate = cellsInMemory,
                                                   const codecs::FrameProgress& frameDone = {});

}  // namespace kromatex::win
