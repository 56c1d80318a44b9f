#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kromatex::testing {

// One cell of a page read back: its character as written and the colour attribute of the
// element it stands in.
struct PageCell {
    std::string character;
    std::string attribute;
};

// Reads a page's rows back into cells, checking that every "</font>" closes an open element,
// elements never nest and every row ends in "<br>". `rows` are the lines between header and footer.
inline std::vector<std::vector<PageCell>> readPageGrid(const std::vector<std::string>& rows) {
    std::vector<std::vector<PageCell>> grid;
    std::string attribute;
    bool open = false;
    for (std::string_view row : rows) {
        EXPECT_TRUE(row.ends_with("<br>")) << row.substr(0, 80);
        if (row.ends_with("<br>")) row.remove_suffix(4);
        auto& cells = grid.emplace_back();
        while (!row.empty()) {
            if (row.starts_with("</font>")) {
                EXPECT_TRUE(open) << "a close without an open element";
                open = false;
                row.remove_prefix(7);
            } else if (row.starts_with("<font color=\"")) {
                EXPECT_FALSE(open) << "elements do not nest";
                const std::size_t end = row.find("\">", 13);
                if (end == std::string_view::npos) {
                    ADD_FAILURE() << "an unfinished tag";
                    return grid;
                }
                attribute = std::string(row.substr(13, end - 13));
                open = true;
                row.remove_prefix(end + 2);
            } else {
                EXPECT_TRUE(open) << "a character outside every element";
                const std::size_t length = row[0] == '&' ? row.find(';') + 1 : 1;
                cells.push_back({std::string(row.substr(0, length)), attribute});
                row.remove_prefix(length);
            }
        }
    }
    return grid;
}

}  // namespace kromatex::testing
