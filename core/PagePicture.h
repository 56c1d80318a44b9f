#pragma once

#include "ConversionSettings.h"
#include "FillColors.h"
#include "MessageCycler.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kromatex {

// A page drawn as a picture is the page as a browser shows it at 100 %: cells of the default
// font's advance over the row the page states, 6 x 11 pixels.
constexpr int kCellPixelsWide = 6;
constexpr int kCellPixelsHigh = 11;
// Pictures larger than this are refused before anything is drawn.
constexpr std::uint64_t kMostPicturePixels = 100'000'000;

// How much of each pixel of its cell a character covers, 0 to 255, rows top to bottom.
using CellCoverage = std::array<std::uint8_t, kCellPixelsWide * kCellPixelsHigh>;

// Where the characters' shapes come from: the platform's font, drawn once for each character.
class CharacterShapes {
  public:
    virtual ~CharacterShapes() = default;
    virtual CellCoverage coverageOf(char32_t c) = 0;
};

// Why a page of `columns` x `rows` cells with this message cannot be drawn; nothing when it can.
// A picture too large says how many characters a row would fit, where `widestFitting` tells.
// `mostSide` is the most pixels a side of the picture's kind may have (WebP's), 0 for no limit.
std::optional<std::string> pagePictureProblem(std::int64_t columns, std::int64_t rows,
                                              std::u32string_view message, std::string_view bgcolor,
                                              std::optional<int> widestFitting = std::nullopt,
                                              int mostSide = 0);

// The most characters a row of a page of a picture of `width` x `height` pixels, in cells
// `cellAspect` as wide as they are high, whose picture stays within kMostPicturePixels (and
// within `mostSide` pixels a side, where that is not 0).
int widestPagePicture(int width, int height, double cellAspect, int mostSide = 0);

// Why the page of a picture of `width` x `height` pixels (as it is shown), `columns` characters a
// row (0: one a pixel) in cells `cellAspect` as wide as high, cannot be drawn as a picture; too
// large, it says the widest page that fits, in the cells of a page of these settings with a width.
std::optional<std::string> pagePictureProblemOf(int width, int height, int columns,
                                                double cellAspect,
                                                const ConversionSettings& settings,
                                                std::u32string_view message, int mostSide = 0);

// Draws the rows of a page: each character of the message in turn in its cell's colour on the
// page's background, or in the filled look in its strokes over the cell's background; cells the
// picture does not cover show the page's background.
class PagePainter {
  public:
    // The message and a `bgcolor` that pagePictureProblem accepted.
    PagePainter(const ConversionSettings& settings, std::u32string_view message,
                MessageCycler& cycler, CharacterShapes& shapes);

    // The kCellPixelsHigh rows of pixels of one row of cells into `pixels`, each pixel three bytes
    // (blue, green, red), each row `cells.size() * kCellPixelsWide` pixels.
    void paintRow(std::span<const ColorValue> cells, std::span<std::uint8_t> pixels);

  private:
    const CellCoverage& coverageOf(char32_t c);

    std::u32string message_;
    MessageCycler& cycler_;
    CharacterShapes& shapes_;
    ColorValue background_;
    std::optional<FillColors> fill_;
    std::unordered_map<char32_t, CellCoverage> coverage_;
};

}  // namespace kromatex
