// The page in a real browser: headless Chromium renders a page of four flat colour blocks, and
// the screenshot must show those colours in that arrangement.
#include "PageRows.h"
#include "ScaledSurface.h"
#include "convertPicture.h"

#include "ColorDifference.h"
#include "GridSurface.h"
#include "LinearLight.h"
#include "PageReader.h"
#include "Photos.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace kromatex {
namespace {

using testing::Image;
using testing::screenshotOf;

struct Box {
    int left, top, right, bottom;
};

// The smallest box around the pixels that `shown` is true of.
template <typename Shown>
Box areaWhere(const Image& image, Shown shown) {
    Box box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (shown(image.at(x, y))) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Where the page shows anything but its black background.
Box colouredArea(const Image& image) {
    return areaWhere(image, [](const std::array<int, 3>& p) { return p[0] + p[1] + p[2] > 150; });
}

std::vector<std::string> pageOf(const PictureSurface& surface,
                                const ConversionSettings& settings = ConversionSettings::defaults(),
                                const std::u32string& message = U"\u2588") {
    testing::LinesPage page;
    MessageCycler cycler(message.size(), 0);
    EXPECT_EQ(convertPicture(page, surface, settings, message, cycler, {}).end, RunEnd::Completed);
    return page.lines;
}

TEST(Browser, ThePageShowsThePictureInColouredCharacters) {
    // Four blocks: red, green / blue, yellow, each 24 x 12 cells.
    constexpr int kWidth = 48, kHeight = 24;
    const ColorValue blocks[2][2] = {{0x0000FF, 0x00FF00}, {0xFF0000, 0x00FFFF}};
    std::vector<ColorValue> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels.push_back(blocks[y * 2 / kHeight][x * 2 / kWidth]);
    const Image image =
        screenshotOf(pageOf(testing::GridSurface(kWidth, kHeight, pixels)), 400, 300).image;
    ASSERT_GT(image.width, 0) << "the screenshot is a PNG";
    const auto [left, top, right, bottom] = colouredArea(image);
    ASSERT_GT(right - left, 20) << "the characters are drawn";
    ASSERT_GT(bottom - top, 20);
    // The average colour of the middle of each quarter of that area.
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx) {
            const int x0 = left + (right - left) * (2 * bx + 1) / 4,
                      y0 = top + (bottom - top) * (2 * by + 1) / 4;
            const int rx = (right - left) / 10, ry = (bottom - top) / 10;
            std::array<double, 3> sum{};
            int count = 0;
            for (int y = y0 - ry; y <= y0 + ry; ++y)
                for (int x = x0 - rx; x <= x0 + rx; ++x, ++count)
                    for (int c = 0; c < 3; ++c) sum[c] += image.rgb[y * image.width + x][c];
            const ColorValue want = blocks[by][bx];
            for (int c = 0; c < 3; ++c) {
                const double average = sum[c] / count;
                if ((want >> (8 * c)) & 0xFF)
                    EXPECT_GT(average, 150) << "block " << bx << "," << by << " channel " << c;
                else
                    EXPECT_LT(average, 60) << "block " << bx << "," << by << " channel " << c;
            }
        }
}

// A page 120 characters wide of a filled circle on transparency shows it round: its cells keep
// the picture's proportions in the font the default header chooses.
TEST(Browser, AScaledPageKeepsThePicturesProportions) {
    constexpr int kSide = 300;
    std::vector<ColorValue> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
            pixels.push_back(dx * dx + dy * dy <= kSide * kSide / 4.0 ? 0x00C0FF
                                                                      : testing::kTransparent);
        }
    const testing::GridSurface circle(kSide, kSide, pixels);
    const ScaledSurface scaled(circle, scaledPageSize(kSide, kSide, 120, kCourierCellAspect));
    const Image image = screenshotOf(pageOf(scaled), 1000, 1000).image;
    ASSERT_GT(image.width, 0) << "the screenshot is a PNG";
    const auto [left, top, right, bottom] = colouredArea(image);
    ASSERT_GT(right - left, 300) << "the characters are drawn";
    const double proportion = static_cast<double>(right - left + 1) / (bottom - top + 1);
    std::printf("circle of %d x %d cells on screen: %d x %d pixels (%.3f)\n", scaled.width(),
                scaled.height(), right - left + 1, bottom - top + 1, proportion);
    EXPECT_NEAR(proportion, 1.0, 0.03);
}

// A filled page of colour blocks, seen from a distance, has the blocks' colours, and its cells'
// backgrounds meet: no pixel of the text box shows the page's black background.
TEST(Browser, AFilledPageHasThePicturesColoursInCellsThatMeet) {
    // Colours a cell can show under dark strokes: no channel near full.
    const ColorValue blocks[2][5] = {{0x90B0E0, 0xD08030, 0x30A040, 0x808080, 0x0000E0},
                                     {0x00E0E0, 0x803070, 0xE0E0E0, 0x604030, 0x40C0A0}};
    constexpr int kBlockWidth = 8, kBlockHeight = 4;
    constexpr int kColumns = 5 * kBlockWidth, kRows = 2 * kBlockHeight;
    std::vector<ColorValue> pixels;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            pixels.push_back(blocks[y / kBlockHeight][x / kBlockWidth]);
    for (const bool bold : {false, true}) {
        ConversionSettings settings = ConversionSettings::defaults();
        settings.fill = true;
        settings.bold = bold;
        const Image image = screenshotOf(pageOf(testing::GridSurface(kColumns, kRows, pixels),
                                                settings, U"kromatex"),
                                         400, 200)
                                .image;
        ASSERT_GT(image.width, 0) << "the screenshot is a PNG";
        using testing::kCellHeight, testing::kCellWidth, testing::kPageLeft, testing::kPageTop;
        const int left = int(kPageLeft), top = int(kPageTop),
                  right = int(kPageLeft + kColumns * kCellWidth),  // the last whole pixel column
            bottom = int(kPageTop + kRows * kCellHeight);
        int background = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const auto& p = image.at(x, y);
                if (p[0] < 8 && p[1] < 8 && p[2] < 8) ++background;
            }
        EXPECT_EQ(background, 0) << "pixels of the page's background inside the text box, bold "
                                 << bold;
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 5; ++bx) {
                const int x0 = int(std::ceil(kPageLeft + bx * kBlockWidth * kCellWidth)),
                          x1 = int(kPageLeft + (bx + 1) * kBlockWidth * kCellWidth),
                          y0 = int(kPageTop + by * kBlockHeight * kCellHeight),
                          y1 = int(kPageTop + (by + 1) * kBlockHeight * kCellHeight);
                std::array<double, 3> light{};
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        for (int c = 0; c < 3; ++c)
                            light[c] += decodeSrgb(image.at(x, y)[c] / 255.0);
                for (int c = 0; c < 3; ++c) {
                    const double want = decodeSrgb(channelOf(blocks[by][bx], c + 1) / 255.0);
                    EXPECT_NEAR(light[c] / ((x1 - x0) * (y1 - y0)), want, 0.02 + want * 0.06)
                        << "block " << bx << "," << by << " channel " << c << " bold " << bold;
                }
            }
    }
}

// The settings of a page whose background, and its picture's transparent parts, are magenta,
// which the test photos never are, so that everything else on a screenshot is the text.
ConversionSettings onMagenta() {
    ConversionSettings settings = ConversionSettings::defaults();
    const std::string black = "bgcolor=\"#000000\"";
    settings.header.replace(settings.header.find(black), black.size(), "bgcolor=\"#FF00FF\"");
    settings.bgcolor = "#FF00FF";
    return settings;
}

bool isBackground(const std::array<int, 3>& p) {
    return std::abs(p[0] - 255) + p[1] + std::abs(p[2] - 255) < 40;
}

// A photo's page 160 characters wide keeps the photo's shape in Chromium and in Firefox at every
// device scale, in the default look and in the filled look, whose rows meet without a line of the
// page's background between them. The page's background is magenta, which the photo never is, so
// that everything else on the screenshot is the text.
TEST(Browser, PagesKeepThePhotosShapeInBothBrowsersAtEveryScale) {
    const testing::Photo photo = testing::makePhotos(640).front();
    const testing::GridSurface picture(photo.width, photo.height, photo.pixels);
    constexpr int kColumns = 160;
    for (const bool fill : {false, true}) {
        ConversionSettings settings = onMagenta();
        settings.fill = fill;
        const RowLayout rows = rowLayoutOf(settings, kColumns, std::nullopt);
        ASSERT_EQ(rows.rowPixels, kStatedRowPixels);
        settings.rowPixels = rows.rowPixels;
        const ScaledSurface scaled(
            picture, scaledPageSize(photo.width, photo.height, kColumns, rows.cellAspect));
        const std::vector<std::string> page =
            pageOf(scaled, settings, fill ? U"kromatex" : U"\u2588");
        for (const testing::Browser browser :
             {testing::Browser::Chromium, testing::Browser::Firefox})
            for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
                const char* name = browser == testing::Browser::Chromium ? "Chromium" : "Firefox";
                SCOPED_TRACE(::testing::Message()
                             << name << " at " << scale << (fill ? ", filled" : ""));
                const Image image = screenshotOf(page, 1100, 900, browser, scale).image;
                ASSERT_GT(image.width, 0) << "the screenshot is a PNG";
                const Box box =
                    areaWhere(image, [&](const std::array<int, 3>& p) { return !isBackground(p); });
                ASSERT_GT(box.right - box.left, 500 * scale) << "the characters are drawn";
                const double aspect = double(box.right - box.left + 1) / (box.bottom - box.top + 1);
                const double shape = aspect / (double(photo.width) / photo.height);
                std::printf("%s at %.2f%s: text %d x %d device pixels, %.4f of the photo's shape\n",
                            name, scale, fill ? ", filled" : "", box.right - box.left + 1,
                            box.bottom - box.top + 1, shape);
                EXPECT_NEAR(shape, 1.0, 0.015);
                if (!fill) continue;
                int backgroundRows = 0;
                for (int y = box.top; y <= box.bottom; ++y) {
                    int background = 0;
                    for (int x = box.left; x <= box.right; ++x)
                        background += isBackground(image.at(x, y));
                    backgroundRows += background * 2 > box.right - box.left;
                }
                EXPECT_EQ(backgroundRows, 0) << "rows of the page's background between the rows";
            }
    }
}

// The mean CIEDE2000 between two screenshots over the patches of 8 x 8 pixels of `box`, each
// patch's mean colour against the other's.
double meanPatchDifference(const Image& a, const Image& b, const Box& box) {
    double total = 0;
    int patches = 0;
    for (int py = box.top; py + 8 <= box.bottom; py += 8)
        for (int px = box.left; px + 8 <= box.right; px += 8) {
            std::array<double, 3> meanA{}, meanB{};
            for (int y = py; y < py + 8; ++y)
                for (int x = px; x < px + 8; ++x)
                    for (int c = 0; c < 3; ++c) {
                        meanA[c] += a.at(x, y)[c] / 64.0;
                        meanB[c] += b.at(x, y)[c] / 64.0;
                    }
            total += testing::ciede2000(meanA, meanB);
            ++patches;
        }
    return patches ? total / patches : 1e9;
}

// A message in Chinese, Japanese or Korean, or of emoji, keeps the grid in both browsers: each of
// its characters, which browsers draw about twice as wide as a Latin one, takes one cell, so that
// the rows end together and the photo keeps its shape.
TEST(Browser, AMessageOfWideCharactersKeepsTheGrid) {
    const testing::Photo photo = testing::makePhotos(640).front();
    const testing::GridSurface picture(photo.width, photo.height, photo.pixels);
    constexpr int kColumns = 120;
    for (const std::u32string& message :
         {std::u32string(U"你好世界"), std::u32string(U"日本語 한국어 😀a")}) {
        ConversionSettings settings = onMagenta();
        settings.fill = true;
        const RowLayout rows = rowLayoutOf(settings, kColumns, std::nullopt);
        settings.rowPixels = rows.rowPixels;
        const ScaledSurface scaled(
            picture, scaledPageSize(photo.width, photo.height, kColumns, rows.cellAspect));
        const std::vector<std::string> page = pageOf(scaled, settings, message);
        for (const testing::Browser browser :
             {testing::Browser::Chromium, testing::Browser::Firefox})
            for (const double scale : {1.0, 1.5}) {
                const char* name = browser == testing::Browser::Chromium ? "Chromium" : "Firefox";
                SCOPED_TRACE(::testing::Message() << name << " at " << scale);
                const Image image = screenshotOf(page, 1000, 800, browser, scale).image;
                ASSERT_GT(image.width, 0) << "the screenshot is a PNG";
                const Box box =
                    areaWhere(image, [&](const std::array<int, 3>& p) { return !isBackground(p); });
                const double shape = double(box.right - box.left + 1) / (box.bottom - box.top + 1) /
                                     (double(photo.width) / photo.height);
                // Where each row of pixels ends: all alike but for a pixel of rounding.
                int shortest = box.right, longest = box.left;
                for (int y = box.top; y <= box.bottom; ++y) {
                    int end = box.left;
                    for (int x = box.right; x >= box.left; --x)
                        if (!isBackground(image.at(x, y))) {
                            end = x;
                            break;
                        }
                    shortest = std::min(shortest, end), longest = std::max(longest, end);
                }
                std::printf(
                    "%s at %.2f: text %d x %d device pixels, %.4f of the photo's shape, "
                    "rows end within %d pixels\n",
                    name, scale, box.right - box.left + 1, box.bottom - box.top + 1, shape,
                    longest - shortest);
                EXPECT_NEAR(shape, 1.0, 0.015);
                EXPECT_LE(longest - shortest, 1);
            }
    }
}

// A message of emoji, which browsers draw in colours of their own, shows the photo as a message
// of "#" does, in both looks of elements and both browsers: its characters are drawn in their
// cells' colours through their shapes, made as much smaller as lets the page's background show as
// much as "#" does. On patches of 8 x 8 pixels: measured a mean CIEDE2000 of 4.1 to 5.8, where
// the emoji's own colours made 45 to 52 (and their shapes at full size 8 to 17).
TEST(Browser, AnEmojiMessageShowsThePhoto) {
    const testing::Photo photo = testing::makePhotos(640).front();
    const testing::GridSurface picture(photo.width, photo.height, photo.pixels);
    constexpr int kColumns = 100;
    for (const bool bold : {false, true}) {
        ConversionSettings settings = ConversionSettings::defaults();
        settings.bold = bold;
        settings.rowPixels = rowLayoutOf(settings, kColumns, std::nullopt).rowPixels;
        const ScaledSurface scaled(
            picture, scaledPageSize(photo.width, photo.height, kColumns, kStatedCellAspect));
        const std::vector<std::string> hashes = pageOf(scaled, settings, U"#");
        const std::vector<std::string> emoji =
            pageOf(scaled, settings, U"\U0001F308\U0001F431\U0001F680");
        for (const testing::Browser browser :
             {testing::Browser::Chromium, testing::Browser::Firefox}) {
            const bool chromium = browser == testing::Browser::Chromium;
            SCOPED_TRACE(::testing::Message()
                         << (chromium ? "Chromium" : "Firefox") << (bold ? ", bold" : ""));
            const Image expected = screenshotOf(hashes, 1000, 900, browser).image;
            const Image shown = screenshotOf(emoji, 1000, 900, browser).image;
            ASSERT_GT(expected.width, 0);
            ASSERT_EQ(shown.width, expected.width);
            const Box box = colouredArea(expected);
            ASSERT_GT(box.right - box.left, 500) << "the characters are drawn";
            const double difference = meanPatchDifference(expected, shown, box);
            std::printf("%s%s: an emoji message is a mean CIEDE2000 of %.2f from one of \"#\"\n",
                        chromium ? "Chromium" : "Firefox", bold ? ", bold" : "", difference);
            EXPECT_LE(difference, 7.0);
        }
    }
}

// A compact page looks like the page of elements it stands for, in the default look and filled:
// the same text in the same place, each character in its cell's colour, within a mean CIEDE2000
// of 1 in Firefox and 3 in Chromium (whose characters come out a little dimmer through a
// picture than in a colour of their own) on patches of 8 x 8 pixels, with the program's message.
TEST(Browser, ACompactPageLooksLikeThePageOfElementsInBothBrowsers) {
    const std::u32string kMessage = U"#";  // the program's own
    const testing::Photo photo = testing::makePhotos(640).front();
    const testing::GridSurface picture(photo.width, photo.height, photo.pixels);
    constexpr int kColumns = 160;
    for (const bool fill : {false, true}) {
        ConversionSettings settings = ConversionSettings::defaults();
        settings.fill = fill;
        settings.rowPixels = rowLayoutOf(settings, kColumns, std::nullopt).rowPixels;
        const ScaledSurface scaled(
            picture, scaledPageSize(photo.width, photo.height, kColumns, kStatedCellAspect));
        const std::vector<std::string> elements = pageOf(scaled, settings, kMessage);
        ConversionSettings compactSettings = settings;
        compactSettings.compact = true;
        const std::vector<std::string> compact = pageOf(scaled, compactSettings, kMessage);
        for (const testing::Browser browser :
             {testing::Browser::Chromium, testing::Browser::Firefox}) {
            const bool chromium = browser == testing::Browser::Chromium;
            SCOPED_TRACE(::testing::Message()
                         << (chromium ? "Chromium" : "Firefox") << (fill ? ", filled" : ""));
            const Image today = screenshotOf(elements, 1100, 900, browser).image;
            const Image shown = screenshotOf(compact, 1100, 900, browser).image;
            ASSERT_GT(today.width, 0);
            ASSERT_EQ(shown.width, today.width);
            const Box box = colouredArea(today), compactBox = colouredArea(shown);
            ASSERT_GT(box.right - box.left, 900) << "the characters are drawn";
            // Chromium places a row of one run a pixel or two apart from runs of their own.
            EXPECT_NEAR(compactBox.left, box.left, 1);
            EXPECT_NEAR(compactBox.right, box.right, 3);
            EXPECT_NEAR(compactBox.top, box.top, 1);
            EXPECT_NEAR(compactBox.bottom, box.bottom, 1);
            const double difference = meanPatchDifference(today, shown, box);
            std::printf(
                "%s%s: a compact page is a mean CIEDE2000 of %.2f from the page of "
                "elements\n",
                chromium ? "Chromium" : "Firefox", fill ? ", filled" : "", difference);
            EXPECT_LE(difference, chromium ? 3.0 : 1.0);
        }
    }
}

// A page that states its rows holds them in blocks of 16 that a browser skips while they are out
// of view: what it draws is pixel for pixel the same rows of <br>, in both browsers, in every
// look, also where the rows are wider than the window. (There, rows of <br> break at a message's
// break opportunities, "|" say, and the picture falls apart; rows in blocks never do, so the
// wide page's message has none.)
TEST(Browser, ABlockedPageIsPixelForPixelItsRowsOfBreaks) {
    const testing::Photo photo = testing::makePhotos(640).front();
    const testing::GridSurface picture(photo.width, photo.height, photo.pixels);
    for (const int columns : {160, 300}) {
        for (const auto& [fill, bold] : {std::pair{false, false}, {true, false}, {true, true}}) {
            ConversionSettings settings = ConversionSettings::defaults();
            settings.fill = fill;
            settings.bold = bold;
            settings.rowPixels = rowLayoutOf(settings, columns, std::nullopt).rowPixels;
            const ScaledSurface scaled(
                picture, scaledPageSize(photo.width, photo.height, columns, kStatedCellAspect));
            const std::vector<std::string> blocked =
                pageOf(scaled, settings, columns == 160 ? U"kromatex|j_" : U"kromatex");
            ASSERT_NE(
                std::find_if(blocked.begin(), blocked.end(),
                             [](const std::string& line) { return line.starts_with("<pre"); }),
                blocked.end());
            const std::vector<std::string> breaks = testing::rowsOutOfBlocks(blocked);
            for (const testing::Browser browser :
                 {testing::Browser::Chromium, testing::Browser::Firefox}) {
                const char* name = browser == testing::Browser::Chromium ? "Chromium" : "Firefox";
                SCOPED_TRACE(::testing::Message()
                             << name << ", " << columns << " columns" << (fill ? ", filled" : "")
                             << (bold ? ", bold" : ""));
                const Image blocks = screenshotOf(blocked, 1100, 900, browser).image;
                const Image rows = screenshotOf(breaks, 1100, 900, browser).image;
                ASSERT_GT(blocks.width, 0);
                ASSERT_EQ(blocks.width, rows.width);
                ASSERT_EQ(blocks.height, rows.height);
                int differing = 0;
                for (std::size_t i = 0; i < blocks.rgb.size(); ++i)
                    differing += blocks.rgb[i] != rows.rgb[i];
                EXPECT_EQ(differing, 0);
                EXPECT_GT(colouredArea(blocks).right - colouredArea(blocks).left, 900);
            }
        }
    }
}

}  // namespace
}  // namespace kromatex
