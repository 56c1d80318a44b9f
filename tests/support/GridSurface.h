#pragma once

#include "PageOutput.h"
#include "PictureSurface.h"

#include <string>
#include <vector>

namespace kromatex::testing {

// Negative, so it cannot equal a 24-bit colour.
constexpr ColorValue kTransparent = -1;
// Red sits in the low byte, blue in the third.
constexpr ColorValue kRed = 0x0000FF;
constexpr ColorValue kBlack = 0x000000;

// A picture held as rows of colour values; kTransparent marks pixels the picture does not cover.
class GridSurface : public PictureSurface {
  public:
    // Pixels run row by row from the top left and must number width x height; an empty list makes
    // a picture that covers nothing.
    GridSurface(int width, int height, std::vector<ColorValue> pixels = {},
                ColorValue reference = 0xF0F0F0)
        : width_(width), height_(height), pixels_(std::move(pixels)), reference_(reference) {
        if (pixels_.empty()) pixels_.assign(static_cast<std::size_t>(width) * height, kTransparent);
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    // Outside the grid gives kOutside, while an uncovered pixel inside it gives the reference
    // colour; covers() is what tells that pixel from a real one of the same colour.
    ColorValue point(int x, int y) const override {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return kOutside;
        const ColorValue value = at(x, y);
        return value == kTransparent ? reference_ : value;
    }
    bool covers(int x, int y) const override {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && at(x, y) != kTransparent;
    }
    std::string referenceColor() const override { return std::to_string(reference_); }

    // Does no bounds check, so point() and covers() test the coordinates first.
    ColorValue at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  private:
    int width_, height_;
    std::vector<ColorValue> pixels_;
    ColorValue reference_;
};

// Keeps the page's lines; fails the write of line `failAtLine` (counting from 0) when set.
class LinesPage : public PageOutput {
  public:
    explicit LinesPage(int failAtLine = -1) : failAtLine_(failAtLine) {}
    bool writeLine(std::string_view text) override {
        // The default of -1 matches no count. A refused line is not stored, so the count stands
        // still and later writes fail too.
        if (static_cast<int>(lines.size()) == failAtLine_) return false;
        lines.emplace_back(text);
        return true;
    }
    std::string failure() const override { return "the disk is full"; }

    std::vector<std::string> lines;

  private:
    int failAtLine_;
};

}  // namespace kromatex::testing
