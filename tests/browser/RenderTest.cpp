// The page in a real browser: headless Chromium renders a page of four flat colour blocks, and
// the screenshot must show those colours in that arrangement.
#include "ScaledSurface.h"
#include "convertPicture.h"

#include "GridSurface.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kromatex {
namespace {

namespace fs = std::filesystem;

struct Image {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> rgb;
};

std::uint32_t be32(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

// Reads the 8-bit, non-interlaced RGB or RGBA PNG files that Chromium writes.
Image readPng(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Image image;
    std::string compressed;
    int channels = 0;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = be32(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "IHDR") {
            image.width = static_cast<int>(be32(bytes, at + 8));
            image.height = static_cast<int>(be32(bytes, at + 12));
            channels = bytes[at + 17] == 6 ? 4 : 3;
            if (bytes[at + 16] != 8 || bytes[at + 20] != 0) return {};
        } else if (type == "IDAT") {
            compressed += bytes.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    uLongf size = static_cast<uLongf>(raw.size());
    if (channels == 0 ||
        uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK)
        return {};
    std::vector<std::uint8_t> previous(stride, 0), row(stride);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* line = &raw[y * (stride + 1) + 1];
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0,
                      b = previous[i],
                      c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? (pa <= pb && pa <= pc ? a
                                                   : pb <= pc           ? b
                                                                        : c)
                                                : 0;
            row[i] = static_cast<std::uint8_t>(line[i] + predicted);
        }
        for (int x = 0; x < image.width; ++x)
            image.rgb.push_back({row[x * channels], row[x * channels + 1], row[x * channels + 2]});
        previous = row;
    }
    return image;
}

// Renders the page's lines in headless Chromium at the given window size and reads the screenshot.
Image screenshotOf(const std::vector<std::string>& lines, int width, int height) {
    const fs::path folder =
        fs::temp_directory_path() / ("kromatex-render-" + std::to_string(getpid()));
    fs::create_directories(folder / "profile");
    {
        std::ofstream html(folder / "page.html", std::ios::binary);
        for (const std::string& line : lines) html << line << "\r\n";
    }
    const fs::path shot = folder / "shot.png";
    const std::string command =
        "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --hide-scrollbars" +
        std::string(geteuid() == 0 ? " --no-sandbox" : "") +
        " --user-data-dir=" + (folder / "profile").string() + " --window-size=" +
        std::to_string(width) + "," + std::to_string(height) + " --screenshot=" + shot.string() +
        " file://" + (folder / "page.html").string() + " >" + (folder / "chromium.log").string() +
        " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Image image = readPng(shot);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return image;
}

struct Box {
    int left, top, right, bottom;
};

// Where the page shows anything but its black background.
Box colouredArea(const Image& image) {
    Box box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto& p = image.rgb[y * image.width + x];
            if (p[0] + p[1] + p[2] > 150) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
        }
    return box;
}

std::vector<std::string> pageOf(const PictureSurface& surface) {
    testing::LinesPage page;
    const std::u32string message = U"\u2588";  // a full block fills its character cell
    MessageCycler cycler(message.size(), 0);
    EXPECT_EQ(
        convertPicture(page, surface, ConversionSettings::defaults(), message, cycler, {}).end,
        RunEnd::Completed);
    return page.lines;
}

TEST(Browser, ThePageShowsThePictureInColouredCharacters) {
    // Four blocks: red, green / blue, yellow, each 24 x 12 cells.
    constexpr int kWidth = 48, kHeight = 24;
    const ColorValue blocks[2][2] = {{0x0000FF, 0x00FF00}, {0xFF0000, 0x00FFFF}};
    std::vector<ColorValue> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels.push_back(blocks[y * 2 / kHeight][x * 2 / kWidth]);
    const Image image = screenshotOf(pageOf(testing::GridSurface(kWidth, kHeight, pixels)), 400, 300);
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
    const Image image = screenshotOf(pageOf(scaled), 1000, 1000);
    ASSERT_GT(image.width, 0) << "the screenshot is a PNG";
    const auto [left, top, right, bottom] = colouredArea(image);
    ASSERT_GT(right - left, 300) << "the characters are drawn";
    const double proportion = static_cast<double>(right - left + 1) / (bottom - top + 1);
    std::printf("circle of %d x %d cells on screen: %d x %d pixels (%.3f)\n", scaled.width(),
                scaled.height(), right - left + 1, bottom - top + 1, proportion);
    EXPECT_NEAR(proportion, 1.0, 0.03);
}

}  // namespace
}  // namespace kromatex
