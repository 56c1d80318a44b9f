/*
 * Shrinks a picture to a grid of cells, each the mean colour of the pixel rectangle it stands for.
 * The size functions choose the grid, and the constructor fixes the column boundaries. Rows are
 * then computed on demand, either straight into the caller's buffer or through a cache of one row
 * that serves single points. The const methods share the sums, row buffers and cache, so one
 * surface must not be read from two threads at once.
 */
#include "ScaledSurface.h"

#include "LinearLight.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kromatex {

namespace {

// The pixel rows [first, last) that row `y` of `cells` rows over `pixels` rows stands for; a
// rectangle less than one pixel high takes the row under its centre.
std::pair<int, int> spanOf(int y, int cells, int pixels) {
    // Neighbouring rows share a boundary, so no pixel row is skipped or counted twice: 3 cells
    // over 10 pixels give 0 to 3, 3 to 6 and 6 to 10. The 64-bit product cannot overflow.
    const auto at = [&](std::int64_t k) { return static_cast<int>(k * pixels / cells); };
    const int first = at(y), last = at(y + 1);
    if (last > first) return {first, last};
    const int centre = static_cast<int>((2 * std::int64_t{y} + 1) * pixels / (2 * cells));
    return {centre, centre + 1};
}

}  // namespace

PageSize scaledPageSize(int width, int height, int columnsWanted, double cellAspect) {
    if (width <= 0 || height <= 0 || columnsWanted <= 0) return {width, height};
    const int columns = std::min(columnsWanted, width);
    // For 800 x 600 pixels at 100 columns and cells of 6/11, 75 * 6/11 = 40.9 gives 41 rows.
    const double rows = std::round(static_cast<double>(height) * columns / width * cellAspect);
    return {columns, static_cast<int>(std::max(1.0, rows))};
}

int columnsWithin(int width, int height, int mostColumns, int mostRows, double cellAspect) {
    if (mostRows <= 0 || width <= 0 || height <= 0) return mostColumns;
    int columns = mostColumns > 0 ? std::min(mostColumns, width) : width;
    // The rows grow with the columns: from the estimate down to the first that fits.
    const double estimate = (mostRows + 0.5) * width / (height * cellAspect);
    // The estimate solves the rounding in scaledPageSize for columns, so the loop has few steps to
    // take. With 800 x 600 pixels, 40 rows and an aspect of 0.5 it gives 108, whose 40.5 rows
    // round up to 41; 107 fits. One column is the least returned, even if its rows are still too
    // many.
    columns = std::clamp(static_cast<int>(std::min<double>(estimate, columns)), 1, columns);
    while (columns > 1 && scaledPageSize(width, height, columns, cellAspect).rows > mostRows)
        --columns;
    return columns;
}

ScaledSurface::ScaledSurface(const PictureSurface& source, PageSize size)
    : source_(source),
      columns_(size.columns),
      rows_(size.rows),
      sums_(static_cast<std::size_t>(size.columns) * 4),
      sourceRows_(kRowsAtOnce,
                  std::vector<ColorValue>(static_cast<std::size_t>(std::max(source.width(), 0)))) {
    // One boundary more than there are columns, so that cell x runs from entry x up to entry x +
    // 1.
    for (int x = 0; x <= columns_; ++x)
        columnStarts_.push_back(
            static_cast<int>(std::int64_t{x} * source.width() / std::max(columns_, 1)));
}

void ScaledSurface::scaleRow(int y, std::span<ColorValue> cells) const {
    std::fill(sums_.begin(), sums_.end(), 0);
    const auto [first, last] = spanOf(y, rows_, source_.height());
    // Several pixel rows at a time: less work going from one cell to the next.
    for (int row = first; row < last; row += kRowsAtOnce) {
        const int rows = std::min(kRowsAtOnce, last - row);
        std::array<const ColorValue*, kRowsAtOnce> pixelRows{};
        // A source may return its own memory instead of filling the buffer, so only the returned
        // pointer is read.
        for (int r = 0; r < rows; ++r)
            pixelRows[r] = source_.readRow(row + r, sourceRows_[r]).data();
        std::uint64_t* sum = sums_.data();
        for (int x = 0; x < columns_; ++x, sum += 4) {
            std::uint64_t red = 0, green = 0, blue = 0, covered = 0;
            for (int r = 0; r < rows; ++r) {
                const ColorValue* pixels = pixelRows[r];
                for (int p = columnStarts_[x]; p < columnStarts_[x + 1]; ++p) {
                    const ColorValue pixel = pixels[p];
                    if (pixel == kOutside) continue;
                    // Sums are of linear light, at most 2^24 a pixel, so 64 bits hold about 2^40
                    // pixels.
                    red += kLinearOfChannel[pixel & 0xFF];
                    green += kLinearOfChannel[(pixel >> 8) & 0xFF];
                    blue += kLinearOfChannel[(pixel >> 16) & 0xFF];
                    ++covered;
                }
            }
            sum[0] += red;
            sum[1] += green;
            sum[2] += blue;
            sum[3] += covered;
        }
    }
    const std::uint64_t height = static_cast<std::uint64_t>(last - first);
    for (int x = 0; x < columns_; ++x) {
        const std::uint64_t* sum = &sums_[static_cast<std::size_t>(x) * 4];
        const std::uint64_t pixels =
            height * static_cast<std::uint64_t>(columnStarts_[x + 1] - columnStarts_[x]);
        // A cell needs at least half its pixels covered: 2 of 4 are enough, 4 of 9 are not. The
        // zero test also prevents a division by zero below.
        if (sum[3] == 0 || 2 * sum[3] < pixels) {
            cells[x] = kOutside;
            continue;
        }
        // Dividing by the covered pixels alone keeps transparent ones from darkening the edges.
        // One black and one white pixel average to half the light, which encodes as 188, not 128.
        const double count = static_cast<double>(sum[3]);
        cells[x] = colorOfChannels(encodedChannel(static_cast<double>(sum[0]) / count),
                                   encodedChannel(static_cast<double>(sum[1]) / count),
                                   encodedChannel(static_cast<double>(sum[2]) / count));
    }
}

std::span<const ColorValue> ScaledSurface::readRow(int y, std::span<ColorValue> scratch) const {
    scaleRow(y, scratch);
    return scratch;
}

// The reference holds only until another row is asked for. Reading points down a column rescales a
// row at every step, so go along rows.
const std::vector<ColorValue>& ScaledSurface::cachedRow(int y) const {
    if (y != cachedY_) {
        cached_.resize(static_cast<std::size_t>(columns_));
        scaleRow(y, cached_);
        cachedY_ = y;
    }
    return cached_;
}

ColorValue ScaledSurface::point(int x, int y) const {
    if (x < 0 || y < 0 || x >= columns_ || y >= rows_) return kOutside;
    const ColorValue cell = cachedRow(y)[static_cast<std::size_t>(x)];
    // An uncovered cell reads as the surface's background, as a transparent pixel does.
    if (cell != kOutside) return cell;
    // Parsed from its decimal text on first need and then kept.
    if (!background_) background_ = static_cast<ColorValue>(std::stol(referenceColor()));
    return *background_;
}

bool ScaledSurface::covers(int x, int y) const {
    return x >= 0 && y >= 0 && x < columns_ && y < rows_ &&
           cachedRow(y)[static_cast<std::size_t>(x)] != kOutside;
}

}  // namespace kromatex
