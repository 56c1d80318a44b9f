#pragma once

// The elements around a page's rows: the one that states their height, and the blocks they are
// held in.
#include <string>
#include <string_view>

namespace kromatex::form {

// The element of a page that states its rows' height.
std::string rowsOpen(int rowPixels);
constexpr std::string_view kRowsClose = "</div>";

// A page that states its rows holds them in blocks of kRowBlock rows, each a pre of the rows' own
// font as wide as its rows, whose rows end in line breaks of their own: a block out of view is
// then skipped by the browser at its stated height, and drawn where it comes into view, pixel
// for pixel as rows of elements with <br> between them (its paint reaches 2 px past its edges,
// where the filled look's backgrounds overhang the last row).
constexpr int kRowBlock = 16;

// The start of a block's pre: the rows' own font, as wide as its rows.
constexpr std::string_view kRowsPre = "<pre style=\"font:inherit;margin:0;width:max-content;";

// The height a block of `rows` rows states for the browser to keep while it skips the block.
std::string statedHeight(int rows, int rowPixels);

std::string rowBlockOpen(int rows, int rowPixels);
constexpr std::string_view kRowBlockClose = "</pre>";

}  // namespace kromatex::form
