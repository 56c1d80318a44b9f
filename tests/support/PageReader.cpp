/*
 * Reads the lines of a written page back into cells that tests can compare. The lines between
 * header and footer go to one of two readers, and both first turn blocks into rows of <br>, so
 * that they parse a single form. Each reader then eats a row from its front, tag by tag and
 * character by character. The plain reader carries its open element from row to row, while the
 * reader of the looks starts each row with none open. At the first break a reader stops and
 * returns the rows read so far with the problem named.
 */
#include "PageReader.h"

#include "HtmlText.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace kromatex::testing {

std::string colorAttribute(std::int32_t color) {
    // Room for "#", six digits and the closing NUL. Red is the lowest byte of the value, so
    // 0x0000FF gives "#FF0000".
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    return hex;
}

// The rows of a page that holds them in blocks (a pre of rows that end in line breaks of their
// own), as rows of <br>: the blocks' tags left out, and the element a block closes after its
// last row carried on into the next block, as rows of <br> carry it (the last left open for the
// footer, as before). Rows of <br> are as they stand.
std::vector<std::string> rowsOutOfBlocks(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    // `carried` says that a close was cut from the end of one block and is still owed to the next
    // block's first row.
    bool inBlock = false, carried = false;
    for (std::string line : lines) {
        if (line.starts_with("<pre ")) {
            inBlock = true;
            continue;
        }
        if (!inBlock) {
            rows.push_back(std::move(line));
            continue;
        }
        // The owed close comes back here: a block ending in "a</font></pre>" gives the row
        // "a<br>", and the next block's first row then starts with "</font>".
        if (carried) line = "</font>" + line;
        carried = false;
        if (line.ends_with("</pre>")) {
            line.resize(line.size() - 6);
            inBlock = false;
            // A block's last row closes an element that runs on in rows of <br>.
            if (line.ends_with("</font>") &&
                line.find("<font", line.rfind("</font>") + 1) == std::string::npos) {
                // Rows in the bold or filled look close their elements within the row, so their
                // last close stays where it is.
                const bool looks =
                    line.starts_with("<b>") || line.find("<span") != std::string::npos;
                if (!looks) {
                    line.resize(line.size() - 7);
                    carried = true;
                }
            }
            // Nothing is left of such a line, so it makes no row, but a close cut from it stays
            // owed to the next block.
            if (line.empty() || line == "</font>") continue;  // a halted block's end
        }
        rows.push_back(line + "<br>");
    }
    return rows;
}

std::vector<std::string> linesBetween(const std::vector<std::string>& page) {
    // Fewer than two lines cannot hold both a header and a footer.
    if (page.size() < 2) return {};
    // After the header, the rules of the one-cell element, where the message needs them.
    auto first = page.begin() + 1;
    // Either rule may be absent, but where both stand they are skipped in this order only.
    for (const std::string_view rule : {kOneCellStyle, kShapeInColourStyle})
        if (first != page.end() && *first == rule) ++first;
    return {first, page.end() - 1};
}

// A character of the page: a character or reference, or one in the one-cell element, whole.
std::size_t characterLength(std::string_view row) {
    for (const auto& [open, close] : {std::pair{"<k-w>", "</k-w>"}, {"<k-e>", "</k-e>"}})
        if (row.starts_with(open)) {
            const std::size_t end = row.find(close);
            // Both closing tags are 6 characters long. The npos of a missing one is passed on as
            // it is, since adding to it would wrap round to a small length.
            return end == std::string_view::npos ? end : end + 6;
        }
    // "&#233;" has its semicolon at 5 and so gives 6; anything else gives 1. The row must not be
    // empty, which the readers' loops ensure.
    const std::size_t end = row[0] == '&' ? row.find(';') : 0;
    return end == std::string_view::npos ? end : end + 1;
}

PageGrid readPageGrid(const std::vector<std::string>& lines) {
    const std::vector<std::string> rows = rowsOutOfBlocks(lines);
    PageGrid grid;
    const auto broken = [&grid](std::string problem) {
        grid.problem = std::move(problem);
        return grid;
    };
    // These outlive the row because one element may colour cells over several rows; cells in later
    // rows take the attribute from here.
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
                // A close is accepted only directly before the next open in the same row, so a row
                // that ends in "</font><br>" is a break.
                if (!row.starts_with("<font color=\""))
                    return broken("a close that no open follows");
            } else if (row.starts_with("<font color=\"")) {
                if (open) return broken("elements nest");
                // The search starts after the 13 characters of the opening text, and the 2 skipped
                // later are the quote and bracket.
                const std::size_t end = row.find("\">", 13);
                if (end == std::string_view::npos) return broken("an unfinished tag");
                attribute = std::string(row.substr(13, end - 13));
                open = true;
                row.remove_prefix(end + 2);
            } else {
                if (!open) return broken("a character outside every element");
                const std::size_t length = characterLength(row);
                if (length == std::string_view::npos) return broken("an unfinished reference");
                cells.push_back({std::string(row.substr(0, length)), attribute});
                row.remove_prefix(length);
            }
        }
    }
    // An element still open here is no problem, as the last one is left for the footer to close.
    return grid;
}

LookGrid readLookGrid(const std::vector<std::string>& lines) {
    const std::vector<std::string> rows = rowsOutOfBlocks(lines);
    LookGrid grid;
    const auto broken = [&grid](std::string problem) {
        grid.problem = std::move(problem);
        return grid;
    };
    struct Open {
        std::string name, attribute;
    };
    for (std::string_view row : rows) {
        if (!row.ends_with("<br>")) return broken("a row that does not end in <br>");
        row.remove_suffix(4);
        auto& cells = grid.rows.emplace_back();
        // The elements around the current position, outermost first; a new stack for each row.
        std::vector<Open> open;
        while (!row.empty()) {
            if (row.starts_with("</")) {
                const std::size_t end = row.find('>');
                if (end == std::string_view::npos) return broken("an unfinished close");
                const std::string name(row.substr(2, end - 2));
                if (open.empty() || open.back().name != name)
                    return broken("</" + name + "> closes no element open innermost");
                open.pop_back();
                row.remove_prefix(end + 1);
            } else if (row.starts_with("<") && !row.starts_with("<k-w>") &&
                       !row.starts_with("<k-e>")) {
                const std::size_t end = row.find('>');
                if (end == std::string_view::npos) return broken("an unfinished tag");
                const std::string_view tag = row.substr(1, end - 1);
                // The first blank parts name from attributes: "font color=..." is split there,
                // while "b" has no blank and gets an empty attribute.
                const std::size_t blank = tag.find(' ');
                open.push_back(
                    {std::string(tag.substr(0, blank)),
                     blank == std::string_view::npos ? "" : std::string(tag.substr(blank + 1))});
                row.remove_prefix(end + 1);
            } else {
                const std::size_t length = characterLength(row);
                if (length == std::string_view::npos) return broken("an unfinished reference");
                LookCell cell{std::string(row.substr(0, length)), "", "", "", false};
                // A font colour or a background makes a cell coloured; a strokes' colour alone
                // does not. The walk goes from the outermost element inwards, so an inner value
                // replaces an outer one.
                bool coloured = false;
                for (const Open& element : open) {
                    const std::string& a = element.attribute;
                    if (element.name == "b") cell.bold = true;
                    // The opening text has 7 characters and itself ends in a quote; asking for 8
                    // makes sure that the closing quote is another one, and keeps the length below
                    // from going under zero.
                    if (element.name == "font" && a.starts_with("color=\"") && a.size() >= 8 &&
                        a.ends_with("\"")) {
                        cell.color = a.substr(7, a.size() - 8);
                        coloured = true;
                    }
                    if (element.name == "span" && a.starts_with("style=background:")) {
                        cell.background = a.substr(17);
                        coloured = true;
                    }
                    if (element.name == "span" && a.starts_with("style=color:"))
                        cell.strokes = a.substr(12);
                }
                if (!coloured) return broken("a character in no coloured element");
                cells.push_back(std::move(cell));
                row.remove_prefix(length);
            }
        }
        if (!open.empty()) return broken("a row that ends with <" + open.back().name + "> open");
    }
    return grid;
}

}  // namespace kromatex::testing
