#pragma once

#include "ConversionSettings.h"
#include "MessageCycler.h"
#include "PageOutput.h"
#include "PictureSurface.h"
#include "convertPicture.h"

#include <string_view>

namespace kromatex {

// The page's cells as text for a terminal, one row a line: each cell the next character of the
// message in the cell's colour, as a 24-bit colour escape sequence sets it (SGR 38;2, and 48;2
// for the background of a filled cell, whose character is in its strokes' colour); transparent
// cells in the bgcolor's colour. A character that shows as a blank is a blank, one that
// terminals draw other than one cell wide (Chinese, emoji) a "#", so that the rows keep the
// picture's shape. Every line ends with the sequence that gives the terminal back its own colours.
RunOutcome writeTerminalRows(PageOutput& out, const PictureSurface& surface,
                             const ConversionSettings& settings, std::u32string_view message,
                             MessageCycler& cycler, const ConversionCallbacks& callbacks);

// The sequence that gives a terminal back its own colours.
constexpr std::string_view kTerminalColoursBack = "\x1b[0m";

}  // namespace kromatex
