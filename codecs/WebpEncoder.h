#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kromatex::codecs {

// A WebP picture of frames of one size, encoded by libwebp's animation encoder as they come and
// assembled at the end: one frame makes a still picture. Lossless, so that a page's glyphs keep
// every pixel (lossy coding blurs text of 6 x 11 pixels a character, and the flat cells of a
// page's picture compress well without loss).
class WebpAnimation {
  public:
    // The largest side a WebP picture may have.
    static constexpr int kMostSide = 16383;
    // The most plays a WebP can hold; more are played this often.
    static constexpr int kMostPlays = 65535;
    // The longest a frame may show, in milliseconds: a longer delay is this long.
    static constexpr int kLongestDelay = 0xFFFFFF;

    // Of frames `width` x `height` (at most kMostSide each), played `plays` times (0: for ever);
    // the failure in words.
    static std::variant<std::unique_ptr<WebpAnimation>, std::string> start(int width, int height,
                                                                           int plays);
    ~WebpAnimation();
    WebpAnimation(const WebpAnimation&) = delete;
    WebpAnimation& operator=(const WebpAnimation&) = delete;

    // Adds a frame of pixels 0xAARRGGBB, shown for `delay` milliseconds (1 to kLongestDelay);
    // the failure in words, also for an animation longer than libwebp can time.
    std::optional<std::string> addFrame(std::span<const std::uint32_t> pixels, int delay);
    // The whole file, with `xmp` as its XMP metadata; the failure in words.
    std::variant<std::vector<std::uint8_t>, std::string> finish(std::string_view xmp);

  private:
    struct Encoder;
    explicit WebpAnimation(std::unique_ptr<Encoder> encoder);
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace kromatex::codecs
