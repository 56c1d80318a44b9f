#include "PageReader.h"

#include <string_view>

namespace kromatex::testing {

PageGrid readPageGrid(const std::vector<std::string>& rows) {
    PageGrid grid;
    const auto broken = [&grid](std::string problem) {
        grid.problem = std::move(problem);
        return grid;
    };
    std::string attribute;
    bool open = false;
    for (std::string_view row : rows) {
        if (!row.ends_with("<br>")) return broken("a row that does not end in <br>");
        row.remove_suffix(4);
        auto& cells = grid.rows.emplace_back();
        while (!row.empty()) {
            if (row.starts_with("</font>")) {
                if (!open) return broken("a close without an open element");
                open = false;
                row.remove_prefix(7);
                if (!row.starts_with("<font color=\""))
                    return broken("a close that no open follows");
            } else if (row.starts_with("<font color=\"")) {
                if (open) return broken("elements nest");
                const std::size_t end = row.find("\">", 13);
                if (end == std::string_view::npos) return broken("an unfinished tag");
                attribute = std::string(row.substr(13, end - 13));
                open = true;
                row.remove_prefix(end + 2);
            } else {
                if (!open) return broken("a character outside every element");
                const std::size_t end = row[0] == '&' ? row.find(';') : 0;
                if (end == std::string_view::npos) return broken("an unfinished reference");
                cells.push_back({std::string(row.substr(0, end + 1)), attribute});
                row.remove_prefix(end + 1);
            }
        }
    }
    return grid;
}

}  // namespace kromatex::testing
