#pragma once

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

// Reads a page's rows (the lines between header and footer) back into cells, checking that every
// "</font>" closes an open element, elements never nest, every character stands in an element and
// every row ends in "<br>".
PageGrid readPageGrid(const std::vector<std::string>& rows);

}  // namespace kromatex::testing
