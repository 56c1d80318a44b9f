/*
 * Decides whether a page states its row height, and which cell shape its width is measured in.
 * Both depend on whether the header still ends in the default font element, since the stated sizes
 * hold only for that font.
 */
#include "PageRows.h"

#include "ScaledSurface.h"

#include <algorithm>
#include <cctype>

namespace kromatex {

namespace {

constexpr std::string_view kDefaultFont = "<font face=\"Courier new\" size=\"1\">";

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool leavesTheDefaultFont(std::string_view header) {
    // White space after the element, such as a line end, does not change the font.
    while (!header.empty() && std::isspace(static_cast<unsigned char>(header.back())))
        header.remove_suffix(1);
    return header.size() >= kDefaultFont.size() &&
           sameIgnoringCase(header.substr(header.size() - kDefaultFont.size()), kDefaultFont);
}

RowLayout rowLayoutOf(const ConversionSettings& settings, int columns,
                      std::optional<double> givenCellAspect) {
    const bool stated = (columns > 0 || settings.fill || settings.bold || settings.compact) &&
                        leavesTheDefaultFont(settings.header);
    // A row height of 0 means none is stated. A given cell aspect replaces only the shape, never
    // the row height.
    return {stated ? kStatedRowPixels : 0,
            givenCellAspect.value_or(stated ? kStatedCellAspect : kCourierCellAspect)};
}

}  // namespace kromatex
