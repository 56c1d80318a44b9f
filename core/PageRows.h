#pragma once

#include "ConversionSettings.h"

#include <optional>
#include <string_view>

namespace kromatex {

// The default header's font is Courier New at 10 px, whose line of 2320/2048 em each browser
// rounds in its own way (Chromium to 11 px, Firefox to 12, each differently at each zoom), so a
// page that keeps the picture's shape states its rows in whole CSS pixels: 11 px, with cells of
// the font's advance of 6 px over that row.
constexpr int kStatedRowPixels = 11;
constexpr double kStatedCellAspect = 6.0 / kStatedRowPixels;

// Whether the header leaves the rows in the default header's font: it ends with that font's
// element, as the default header does.
bool leavesTheDefaultFont(std::string_view header);

struct RowLayout {
    int rowPixels;      // for ConversionSettings::rowPixels
    double cellAspect;  // of the cells a width is measured in
};

// How the rows of a page of `settings` are laid out: a page with a width (`columns` > 0) or a
// look (fill, bold, compact), in the default font, states its rows; `givenCellAspect` is used where
// the user chose one.
RowLayout rowLayoutOf(const ConversionSettings& settings, int columns,
                      std::optional<double> givenCellAspect);

}  // namespace kromatex
