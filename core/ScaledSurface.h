#pragma once

#include "PictureSurface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kromatex {

// The width of a character cell of the default header's font (Courier New, and the fonts with its
// metrics) over its line height: an advance of 1229/2048 em over an ascent of 1705 and a descent
// of 615 in 2048ths of an em.
constexpr double kCourierCellAspect = 1229.0 / 2320.0;

struct PageSize {
    int columns;
    int rows;
};

// The page of a picture `width` x `height` pixels with `columnsWanted` characters a row at the
// most, in the picture's proportions for cells `cellAspect` as wide as they are high.
PageSize scaledPageSize(int width, int height, int columnsWanted, double cellAspect);

// The characters a row of the largest such page within `mostColumns` characters a row (0: one
// a pixel at the most) and `mostRows` rows (0: any number): 0 where the page is one character a
// pixel.
int columnsWithin(int width, int height, int mostColumns, int mostRows, double cellAspect);

// A surface seen at a smaller number of cells: each cell stands for a rectangle of the surface's
// pixels, is covered when at least half of them are, and has the mean colour of its covered
// pixels, averaged in linear light.
class ScaledSurface : public PictureSurface {
  public:
    ScaledSurface(const PictureSurface& source, PageSize size);

    int width() const override { return columns_; }
    int height() const override { return rows_; }
    ColorValue point(int x, int y) const override;
    bool covers(int x, int y) const override;
    std::string referenceColor() const override { return source_.referenceColor(); }
    std::span<const ColorValue> readRow(int y, std::span<ColorValue> scratch) const override;

  private:
    // The cells of a row into `cells`, kOutside where not covered.
    void scaleRow(int y, std::span<ColorValue> cells) const;
    const std::vector<ColorValue>& cachedRow(int y) const;

    const PictureSurface& source_;
    int columns_;
    int rows_;
    std::vector<int> columnStarts_;  // columns_ + 1 pixel columns: cell x spans [x, x + 1)
    // Scratch for one row of sums, and the row that point() and covers() read last.
    mutable std::vector<std::uint64_t> sums_;
    static constexpr int kRowsAtOnce = 4;
    mutable std::vector<std::vector<ColorValue>> sourceRows_;  // for surfaces that copy their rows
    mutable std::vector<ColorValue> cached_;
    mutable int cachedY_ = -1;
    // The source's background, read from its reference colour's text once it is first needed.
    mutable std::optional<ColorValue> background_;
};

}  // namespace kromatex
