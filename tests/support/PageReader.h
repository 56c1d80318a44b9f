#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kromatex::testing {

// One cell of a page read back: its character as written and the colour attribute of the
// element it stands in.
struct PageCell {
    std::string character;
    std::string attribute;
    bool operator==(const PageCell&) const = default;
};

struct PageGrid {
    std::vector<std::vector<PageCell>> rows;
    std::string problem;  // the first way the page breaks the format, empty when it keeps it
};

// The colour attribute a page writes for a colour value: "#FF8000".
std::string colorAttribute(std::int32_t color);

// The rows of a page that holds them in blocks (a pre of rows that end in line breaks of their
// own), as rows of <br>, as pages were written before the blocks: the blocks' tags left out, and
// the element a block closes after its last row carried on into the next. Other lines are as
// they stand.
std::vector<std::string> rowsOutOfBlocks(const std::vector<std::string>& lines);

// The lines of a page between its header and its footer, without the rule of the one-cell
// element that a page of wide characters carries after its header.
std::vector<std::string> linesBetween(const std::vector<std::string>& page);

// Reads a page's rows (the lines between header and footer) back into cells, checking that every
// "</font>" closes an open element, elements never nest, every character stands in an element and
// every row ends in "<br>" (or, in the blocks of a page that states its rows, in a line break).
PageGrid readPageGrid(const std::vector<std::string>& rows);

// A cell of a page in the bold or filled look: its character, the colour of its font element
// (empty in a filled cell), the background of its filled cell, its strokes' colour and whether
// it is bold.
struct LookCell {
    std::string character;
    std::string color;
    std::string background;
    std::string strokes;
    bool bold = false;
};

struct LookGrid {
    std::vector<std::vector<LookCell>> rows;
    std::string problem;
};

// Reads the rows of a page in the looks, checking that every row ends in "<br>" with all its
// elements closed and that every close matches the element open innermost.
LookGrid readLookGrid(const std::vector<std::string>& rows);

}  // namespace kromatex::testing
