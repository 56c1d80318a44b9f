#pragma once

#include "DecodedCells.h"
#include "PictureDescription.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>

namespace kromatex::win::decoding {

// Where the pixels of a decoded frame go among the picture's cells: turned as the file's Exif
// orientation says (stored pixel (x, y) goes to cell origin + x * across + y * down), or placed at
// an offset on a GIF's logical screen, cut off where the frame reaches past it.
class CellPlacement {
  public:
    CellPlacement(int orientation, int frameWidth, int frameHeight) {
        const std::int64_t w = orientation >= 5 ? frameHeight : frameWidth;
        const std::int64_t h = orientation >= 5 ? frameWidth : frameHeight;
        const std::int64_t last = (h - 1) * w;
        switch (orientation) {
            case 2:
                set(w - 1, -1, w);
                break;
            case 3:
                set(last + w - 1, -1, -w);
                break;
            case 4:
                set(last, 1, -w);
                break;
            case 5:
                set(0, w, 1);
                break;
            case 6:
                set(w - 1, w, -1);
                break;
            case 7:
                set(last + w - 1, -w, -1);
                break;
            case 8:
                set(last, -w, 1);
                break;
            default:
                set(0, 1, w);
                break;
        }
        pictureWidth_ = static_cast<int>(w);
        pictureHeight_ = static_cast<int>(h);
    }
    explicit CellPlacement(const formats::FramePlacement& gif)
        : pictureWidth_(static_cast<int>(gif.screenWidth)),
          pictureHeight_(static_cast<int>(gif.screenHeight)),
          columnsShown_(static_cast<int>(std::max<std::int64_t>(0, gif.screenWidth - gif.left))),
          rowsShown_(static_cast<int>(std::max<std::int64_t>(0, gif.screenHeight - gif.top))) {
        set(gif.top * std::int64_t{pictureWidth_} + gif.left, 1, pictureWidth_);
    }

    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }
    // Whether every cell is one pixel of the frame, in the frame's own order.
    bool asStored() const {
        return origin_ == 0 && across_ == 1 && down_ == pictureWidth_ && columnsShown_ == INT_MAX;
    }

    // Puts row `y` of the frame (pixels 0xAARRGGBB) into the cells.
    void placeRow(std::span<const std::uint32_t> row, int y, bool opaque, ColorValue background,
                  std::span<ColorValue> cells) const {
        if (y >= rowsShown_) return;
        const int count = std::min<int>(static_cast<int>(row.size()), columnsShown_);
        std::int64_t at = origin_ + y * down_;
        for (int x = 0; x < count; ++x, at += across_)
            cells[static_cast<std::size_t>(at)] =
                opaque ? colorOfArgb(row[x]) : cellOf(row[x], background);
    }

  private:
    void set(std::int64_t origin, std::int64_t across, std::int64_t down) {
        origin_ = origin;
        across_ = across;
        down_ = down;
    }

    int pictureWidth_ = 0, pictureHeight_ = 0;
    int columnsShown_ = INT_MAX, rowsShown_ = INT_MAX;  // of the frame: the rest is cut off
    std::int64_t origin_ = 0, across_ = 1, down_ = 0;
};

}  // namespace kromatex::win::decoding
