/*
 * Keeps one screen across calls and paints each frame onto it. A frame's disposal waits until the
 * next call, so frames must be shown once each, in file order. The returned span views that
 * screen, which the next call changes.
 */
#include "GifComposition.h"

#include <algorithm>

namespace kromatex::codecs {

namespace {

constexpr int kClearPlace = 2, kPutBack = 3;

}  // namespace

GifComposition::GifComposition(int screenWidth, int screenHeight)
    : width_(std::max(screenWidth, 0)),
      height_(std::max(screenHeight, 0)),
      screen_(static_cast<std::size_t>(width_) * height_, 0) {}

GifComposition::Area GifComposition::onScreen(const GifFrame& frame) const {
    const auto clamp = [](std::int64_t value, int most) {
        return static_cast<int>(std::clamp<std::int64_t>(value, 0, most));
    };
    // On a screen 10 wide, a frame 5 wide at left 8 covers 8 to 10; one wholly outside gives an
    // empty area.
    return {clamp(frame.left, width_), clamp(frame.top, height_),
            clamp(frame.left + frame.width, width_), clamp(frame.top + frame.height, height_)};
}

std::span<const std::uint32_t> GifComposition::show(const GifFrame& frame,
                                                    std::span<const std::uint32_t> pixels) {
    // What the frame before asked to be done once it had been shown.
    if (lastDisposal_ == kClearPlace) {
        for (int y = last_.top; y < last_.bottom; ++y)
            std::fill_n(screen_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + last_.left,
                        last_.right - last_.left, 0u);
    } else if (lastDisposal_ == kPutBack) {
        screen_ = underLast_;
    }
    // Saved after the earlier disposal and before drawing, so the copy lacks this frame's pixels.
    if (frame.disposal == kPutBack) underLast_ = screen_;
    last_ = onScreen(frame);
    lastDisposal_ = frame.disposal;
    const std::int64_t frameWidth = frame.width;
    // Too few pixels draw nothing, yet the frame's disposal still applies at the next call.
    if (pixels.size() < static_cast<std::size_t>(frameWidth * frame.height)) return screen_;
    for (int y = last_.top; y < last_.bottom; ++y)
        for (int x = last_.left; x < last_.right; ++x) {
            // Offsets count from the frame's unclamped corner: with left at -2, screen column 0
            // reads frame column 2.
            const std::uint32_t pixel =
                pixels[static_cast<std::size_t>((y - frame.top) * frameWidth + (x - frame.left))];
            if (pixel >> 24) screen_[static_cast<std::size_t>(y) * width_ + x] = pixel;
        }
    return screen_;
}

}  // namespace kromatex::codecs
