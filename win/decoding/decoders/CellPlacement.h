#pragma once

#include "DecodedCells.h"
#include <cstdint>
#include <span>

namespace kromatex::win::decoding {

// Where the pixels of a decoded picture go among its cells: turned as the file's Exif orientation
// says (stored pixel (x, y) goes to cell origin + x * across + y * down).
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

    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }
    // Whether every cell is one pixel of the picture, in its stored order.
    bool asStored() const { return origin_ == 0 && across_ == 1 && down_ == pictureWidth_; }

    // Puts stored row `y` (pixels 0xAARRGGBB) into the cells.
    void placeRow(std::span<const std::uint32_t> row, int y, bool opaque, ColorValue background,
                  std::span<ColorValue> cells) const {
        std::int64_t at = origin_ + y * down_;
        for (std::size_t x = 0; x < row.size(); ++x, at += across_)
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
    std::int64_t origin_ = 0, across_ = 1, down_ = 0;
};

}  // namespace kromatex::win::decoding
