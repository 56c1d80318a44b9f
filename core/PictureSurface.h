#pragma once

#include "ColorValue.h"

#include <span>
#include <string>

namespace kromatex {

// The pixel source a conversion reads: pixel (0, 0) is the top-left one.
class PictureSurface {
  public:
    virtual ~PictureSurface() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // kOutside for a point outside the picture; an uncovered (transparent) pixel reads as the
    // surface's background colour.
    virtual ColorValue point(int x, int y) const = 0;
    // Whether the picture covers pixel (x, y); transparent parts and points outside do not.
    virtual bool covers(int x, int y) const = 0;
    // The decimal text of the colour value that the surface's own background reports.
    virtual std::string referenceColor() const = 0;

    // The cells of row y: each covered pixel's colour value, kOutside for every other pixel.
    // Fills `scratch` (width() values) and returns it; a surface that keeps its cells in memory
    // returns them directly instead.
    virtual std::span<const ColorValue> readRow(int y, std::span<ColorValue> scratch) const {
        for (int x = 0; x < static_cast<int>(scratch.size()); ++x)
            scratch[x] = covers(x, y) ? (point(x, y) & 0xFFFFFF) : kOutside;
        return scratch;
    }
};

}  // namespace kromatex
