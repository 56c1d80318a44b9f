#include "PageRows.h"

#include "ScaledSurface.h"

#include <gtest/gtest.h>

namespace kromatex {
namespace {

// Pages with a width or a look, in the default font, state rows of 11 px and measure their width
// in cells of 6 x 11 px; the others keep the browser's rows, and a cell aspect given is kept.
TEST(PageRows, PagesWithAWidthOrALookInTheDefaultFontStateTheirRows) {
    const ConversionSettings plain = ConversionSettings::defaults();
    ConversionSettings bold = plain, filled = plain, shouting = plain, otherFont = plain,
                       fontNotLast = plain;
    bold.bold = true;
    filled.fill = true;
    shouting.header = "<HTML><BODY BGCOLOR=black><FONT FACE=\"COURIER NEW\" SIZE=\"1\">  \r\n";
    shouting.bold = true;
    otherFont.header = "<body><font face=\"Consolas\" size=\"2\">\r\n";
    fontNotLast.header = plain.header + "<font size=\"4\">";
    const struct {
        const char* name;
        const ConversionSettings& settings;
        int columns;
        std::optional<double> given;
        RowLayout expected;
    } cases[] = {
        {"neither width nor look", plain, 0, std::nullopt, {0, kCourierCellAspect}},
        {"a width", plain, 160, std::nullopt, {11, 6.0 / 11}},
        {"bold", bold, 0, std::nullopt, {11, 6.0 / 11}},
        {"filled, a cell aspect given", filled, 80, 0.5, {11, 0.5}},
        {"the default font in other letters", shouting, 0, std::nullopt, {11, 6.0 / 11}},
        {"another font", otherFont, 160, std::nullopt, {0, kCourierCellAspect}},
        {"another font, a cell aspect given", otherFont, 160, 0.7, {0, 0.7}},
        {"another font after the default one",
         fontNotLast,
         160,
         std::nullopt,
         {0, kCourierCellAspect}},
    };
    for (const auto& c : cases) {
        const RowLayout layout = rowLayoutOf(c.settings, c.columns, c.given);
        EXPECT_EQ(layout.rowPixels, c.expected.rowPixels) << c.name;
        EXPECT_DOUBLE_EQ(layout.cellAspect, c.expected.cellAspect) << c.name;
    }
}

}  // namespace
}  // namespace kromatex
