/*
 * Builds the opening tags that state the rows' line height and each block's height, rows times
 * pixels: 16 rows of 10 px give 160px.
 */
#include "RowBlocks.h"

namespace kromatex::form {

std::string rowsOpen(int rowPixels) {
    return "<div style=\"line-height:" + std::to_string(rowPixels) + "px\">";
}

std::string statedHeight(int rows, int rowPixels) {
    return "contain-intrinsic-size:auto 0px auto " + std::to_string(rows * rowPixels) + "px";
}

std::string rowBlockOpen(int rows, int rowPixels) {
    // kRowsPre leaves its style attribute open, so the quote closes after the height.
    return std::string(kRowsPre) + "content-visibility:auto;overflow-clip-margin:2px;" +
           statedHeight(rows, rowPixels) + "\">";
}

}  // namespace kromatex::form
