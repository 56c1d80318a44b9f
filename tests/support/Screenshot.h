#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kromatex::testing {

// An 8-bit RGB picture, rows top to bottom.
struct Image {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> rgb;
    const std::array<int, 3>& at(int x, int y) const {
        return rgb[static_cast<std::size_t>(y) * width + x];
    }
};

// Reads the 8-bit, non-interlaced RGB or RGBA PNG files that Chromium writes; an empty picture
// when the file is not one.
Image readPng(const std::filesystem::path& path);

struct Screenshot {
    Image image;
    double seconds = 0;  // the browser's whole run, from its start to the screenshot written
};

enum class Browser { Chromium, Firefox };

// Renders the page's lines in a headless browser with a window of the given size in CSS pixels,
// at a device scale (CSS pixel over device pixel); the screenshot is in device pixels.
Screenshot screenshotOf(const std::vector<std::string>& lines, int width, int height,
                        Browser browser = Browser::Chromium, double scale = 1);

// Where the default header's page puts its characters: the body's margin, then cells of
// Courier New at size 1 (Liberation Mono in Chromium: 385/64 x 11 px).
constexpr double kPageLeft = 8, kPageTop = 8, kCellWidth = 385.0 / 64, kCellHeight = 11;

}  // namespace kromatex::testing
