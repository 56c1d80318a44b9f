#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <variant>
#include <vector>

// What the bundled decoders of the modern kinds give: bytes in, pixels or a failure in words out.
// Nothing of the libraries crosses this door.
namespace kromatex::codecs {

// The most pixels a decoder takes; a picture that declares more is refused before it is decoded.
constexpr std::int64_t kMostPixels = std::int64_t{1} << 27;
// The most frames of an animation decoded whole; all of its frames' pixels together count
// against kMostPixels.
constexpr std::size_t kMostFrames = 1000;

// Gives the memory a still picture's pixels are decoded into once the decoder knows its size:
// width x height pixels of the caller's (the cells they become), or none where it cannot be had.
using PixelMemory = std::function<std::span<std::uint32_t>(int width, int height)>;

// Decoded pixels, row after row, each 0xAARRGGBB with straight (not premultiplied) alpha: in
// memory the B, G, R, A bytes that Windows' 32-bit bitmaps hold.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Where the pixels are when the caller gave the memory (PixelMemory): `pixels` is then empty.
    std::span<std::uint32_t> given;

    std::span<std::uint32_t> view() { return given.empty() ? std::span(pixels) : given; }
    // Memory for the pixels of a picture of this size, all transparent (the caller's left as it
    // is, without `cleared`, where the decoder writes every pixel): the caller's where it gives
    // it, else the image's own; empty where none can be had.
    std::span<std::uint32_t> allocate(int pictureWidth, int pictureHeight,
                                      const PixelMemory& memory, bool cleared = true) {
        width = pictureWidth;
        height = pictureHeight;
        const std::size_t count =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (memory) {
            given = memory(width, height);
            if (given.size() != count) return given = {};
            if (cleared) std::fill(given.begin(), given.end(), 0u);
            return given;
        }
        try {
            pixels.assign(count, 0);
        } catch (const std::bad_alloc&) {
            return {};
        }
        return pixels;
    }
    std::vector<std::uint8_t> iccProfile;  // the colour profile the file carries, if any
    bool grey = false;  // stored as grey, each pixel's channels equal: a grey profile applies
    // The decoder gave the colours as they are shown (a CMYK picture's inks, through their profile
    // or the plain formula): no profile applies to them again, an RGB one least of all.
    bool shownAlready = false;
    // The file ends before its pixels do: what decodes is there, the rest transparent (or, of a
    // progressive JPEG, the whole picture from the scans that came), as browsers show it.
    bool cutShort = false;
    // Of an animation decoded whole: each frame's delay in milliseconds, the frames stacked top
    // to bottom in `pixels`, `height` each; empty for a still picture.
    std::vector<int> frameDelays;
};

struct DecodeFailure {
    enum Kind { Damaged, TooLarge } kind;
    std::string reason;                  // the library's words, where it has any
    std::int64_t width = 0, height = 0;  // of a picture too large, or of one frame of an animation
    std::size_t frames = 0;  // of an animation too large: its frames so far, the one refused too
};

using Decoded = std::variant<DecodedImage, DecodeFailure>;

// Told as each frame of an animation has been decoded: the work goes on.
using FrameProgress = std::function<void()>;

// Whether a picture of this size may be decoded: positive sides, at most kMostPixels.
inline bool decodable(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMostPixels / height;
}

}  // namespace kromatex::codecs
