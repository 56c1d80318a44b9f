#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kromatex::codecs {

// What a GIF says of one of its frames beside its pixels: where it lies on the logical screen,
// how long it shows, and what becomes of it after that.
struct GifFrame {
    std::int64_t left, top, width, height;
    int delay;     // milliseconds, as browsers show it
    int disposal;  // 0 or 1: stays; 2: its place is cleared; 3: what was under it comes back
};

// A GIF's logical screen as its frames show one after another: each frame's pixels drawn at its
// place (its transparent pixels leave what is under them), then after its delay its disposal
// applied before the next (kept, its place cleared to transparent as browsers clear it, or what
// was under it put back). Pixels are 0xAARRGGBB; a screen pixel of alpha 0 is not covered.
class GifComposition {
  public:
    GifComposition(int screenWidth, int screenHeight);

    // The screen as it shows `frame`, whose own pixels (its width x height) are `pixels`.
    std::span<const std::uint32_t> show(const GifFrame& frame,
                                        std::span<const std::uint32_t> pixels);

  private:
    struct Area {
        int left, top, right, bottom;
    };
    Area onScreen(const GifFrame& frame) const;

    int width_, height_;
    std::vector<std::uint32_t> screen_;
    std::vector<std::uint32_t> underLast_;  // the screen before the last frame, to put back
    Area last_{0, 0, 0, 0};
    int lastDisposal_ = 0;
};

}  // namespace kromatex::codecs
