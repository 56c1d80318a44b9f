/*
 * Checks how a picture shrinks to a page's cells: first how many columns and rows it gets, then
 * the colour of each cell. Tables of small hand-made pictures go through scaledPageSize and
 * ScaledSurface, and the cells are read both a row at a time and one by one, so the two ways of
 * reading must agree. Colour values keep red in the low byte. A sweep of flat colours closes the
 * file and looks for rounding errors.
 */
#include "ScaledSurface.h"

#include "GridSurface.h"

#include <gtest/gtest.h>

namespace kromatex {
namespace {

using testing::GridSurface;
using testing::kTransparent;

constexpr ColorValue kWhite = 0xFFFFFF;
constexpr ColorValue kBlack = 0;

// The returned span may lie in `scratch` or in the surface's own storage, so the row is copied out
// before `scratch` goes away.
std::vector<ColorValue> rowOf(const PictureSurface& surface, int y) {
    std::vector<ColorValue> scratch(static_cast<std::size_t>(surface.width()));
    const auto row = surface.readRow(y, scratch);
    return {row.begin(), row.end()};
}

// Rows come from columns x height / width x aspect, rounded: 1920 x 1080 at 160 columns gives 90
// square cells, times about 0.53 is 47.7, so 48 rows. Columns stop at the picture's width, while
// rows may exceed its height when the aspect is large.
TEST(ScaledPageSize, KeepsTheProportionsForTheCellShape) {
    const struct {
        int width, height, wanted;
        double aspect;
        PageSize size;
    } cases[] = {
        {4000, 3000, 200, kCourierCellAspect, {200, 79}},  // 150 rows of square cells
        {1920, 1080, 160, kCourierCellAspect, {160, 48}},
        {100, 50, 300, kCourierCellAspect, {100, 26}},  // no more columns than pixels
        {1, 100, 10, kCourierCellAspect, {1, 53}},
        {1000, 1, 10, kCourierCellAspect, {10, 1}},  // at least one row
        {10, 10, 10, 10.0, {10, 100}},               // more rows than pixels
        {7, 5, 0, kCourierCellAspect, {7, 5}},       // no width: one cell a pixel
    };
    for (const auto& c : cases) {
        const PageSize size = scaledPageSize(c.width, c.height, c.wanted, c.aspect);
        EXPECT_EQ(size.columns, c.size.columns) << c.width << " x " << c.height;
        EXPECT_EQ(size.rows, c.size.rows) << c.width << " x " << c.height;
    }
    EXPECT_NEAR(kCourierCellAspect, 0.530, 0.001);
}

// Averaging happens on light, not on encoded values: half black and half white is 0.5 in linear
// light, which encodes to 188, or 0xBC. A cell counts as covered from half its pixels up, and the
// uncovered ones stay out of the mean.
TEST(ScaledSurface, CellsAverageTheirRectanglesInLinearLight) {
    const std::vector<ColorValue> checkerboard{kBlack, kWhite, kWhite, kBlack};
    const struct {
        const char* name;
        GridSurface picture;
        PageSize size;
        std::vector<std::vector<ColorValue>> cells;  // kOutside where not covered
    } cases[] = {
        {"a black and white checkerboard is light grey, not #808080",
         GridSurface(2, 2, checkerboard),
         {1, 1},
         {{0xBCBCBC}}},
        {"half the pixels covered: covered, with the mean of those",
         GridSurface(2, 1, {kTransparent, 0x0000FF}),
         {1, 1},
         {{0x0000FF}}},
        {"fewer than half covered: background",
         GridSurface(3, 1, {kTransparent, 0x0000FF, kTransparent}),
         {1, 1},
         {{kOutside}}},
        {"columns that do not divide the width: pixels 0-1 and 2-4",
         GridSurface(5, 1, {kWhite, kWhite, kBlack, kBlack, kTransparent}),
         {2, 1},
         {{kWhite, kBlack}}},
        {"one pixel wide", GridSurface(1, 4, {0x10, 0x10, 0x20, 0x20}), {1, 2}, {{0x10}, {0x20}}},
        {"more rows than pixels take the row under the centre",
         GridSurface(1, 2, {0x000011, 0x000022}),
         {1, 5},
         {{0x11}, {0x11}, {0x11}, {0x22}, {0x22}}},
        {"the same size is the picture",
         GridSurface(2, 1, {0x123456, kTransparent}),
         {2, 1},
         {{0x123456, kOutside}}},
    };
    for (const auto& c : cases) {
        const ScaledSurface scaled(c.picture, c.size);
        ASSERT_EQ(scaled.width(), c.size.columns) << c.name;
        ASSERT_EQ(scaled.height(), c.size.rows) << c.name;
        for (int y = 0; y < scaled.height(); ++y) {
            EXPECT_EQ(rowOf(scaled, y), c.cells[y]) << c.name << ", row " << y;
            for (int x = 0; x < scaled.width(); ++x) {
                const bool covered = c.cells[y][x] != kOutside;
                EXPECT_EQ(scaled.covers(x, y), covered) << c.name;
                // An uncovered cell reads as kOutside in a row, but point() gives the picture's
                // reference colour, which is GridSurface's default 0xF0F0F0 here.
                EXPECT_EQ(scaled.point(x, y), covered ? c.cells[y][x] : 0xF0F0F0) << c.name;
            }
        }
        EXPECT_EQ(scaled.point(c.size.columns, 0), kOutside);
        EXPECT_EQ(scaled.referenceColor(), c.picture.referenceColor());
    }
}

// Red and green each run through all 256 levels, so decoding to linear light, averaging and
// encoding again must return every level unchanged. Going from 6 x 4 to 4 x 3 makes the cells
// cover unequal numbers of pixels.
TEST(ScaledSurface, AFlatPictureKeepsItsExactColourAtEveryLevel) {
    for (int level = 0; level < 256; ++level) {
        const ColorValue color = colorOfChannels(level, 255 - level, level / 2);
        const GridSurface picture(6, 4, std::vector<ColorValue>(24, color));
        const ScaledSurface scaled(picture, {4, 3});
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(rowOf(scaled, y), std::vector<ColorValue>(4, color)) << level;
    }
}

}  // namespace
}  // namespace kromatex
