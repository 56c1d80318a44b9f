// How much a page looks like its picture in a browser, for every look: pages of photos at 80 and
// 160 characters a row rendered by headless Chromium, and the screenshot of each page's text box
// compared with the picture on one grid of square cells, about two to a character's height.
#include "ScaledSurface.h"
#include "convertPicture.h"

#include "ColorDifference.h"
#include "GridSurface.h"
#include "LinearLight.h"
#include "Photos.h"
#include "Screenshot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kromatex;
using testing::ciede2000;
using testing::Image;
using testing::labOf;
using Linear = std::array<double, 3>;

// One combination of the two settings that pageOf changes; the name is both the printed label and
// the key of the result maps in main.
struct Look {
    const char* name;
    bool fill, bold;
};
// The plain look must stay first: main takes its page size as the base for the byte ratios before
// it divides by it, and uses kLooks[0] by index for the 1:1 pages.
constexpr Look kLooks[] = {{"default", false, false},
                           {"bold", false, true},
                           {"filled", true, false},
                           {"bold+filled", true, true}};

// The Rec. 709 weights, which hold for linear light and not for encoded sRGB values. They add up
// to 1, so white gives 1.
double luminance(const Linear& c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

// A picture in linear light, with the mean of any rectangle of it.
class LinearPicture {
  public:
    LinearPicture(int width, int height, std::vector<Linear> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}

    // The mean over [x0, x1) x [y0, y1), parts of pixels weighed by their part.
    Linear mean(double x0, double y0, double x1, double y1) const {
        // Each pixel counts by the area of it that lies in the rectangle: for x from 1.5 to 3,
        // pixel 1 has weight 0.5 and pixel 2 weight 1, and the sum is divided by 1.5 times the
        // height. The rectangle must overlap the picture, or there is no weight to divide by.
        Linear sum{};
        double weight = 0;
        // The bounds are clipped to the picture, so a rectangle that reaches past an edge is
        // averaged over the part inside.
        for (int y = std::max(0, int(std::floor(y0))); y < std::min(height_, int(std::ceil(y1)));
             ++y) {
            const double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
            for (int x = std::max(0, int(std::floor(x0))); x < std::min(width_, int(std::ceil(x1)));
                 ++x) {
                const double w = wy * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
                const Linear& p = pixels_[std::size_t(y) * width_ + x];
                for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
                weight += w;
            }
        }
        // Dividing by the gathered weight, and not by the rectangle's nominal area, keeps the mean
        // right for a clipped rectangle.
        for (double& c : sum) c /= weight;
        return sum;
    }
    const Linear& at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }

  private:
    int width_, height_;
    std::vector<Linear> pixels_;
};

// Decodes to linear light up front, because averages of encoded sRGB values would not match the
// light that an eye or a screen blends over an area.
LinearPicture linearOf(const testing::Photo& photo) {
    std::vector<Linear> pixels;
    for (const ColorValue v : photo.pixels)
        pixels.push_back({decodeSrgb(channelOf(v, 1) / 255.0), decodeSrgb(channelOf(v, 2) / 255.0),
                          decodeSrgb(channelOf(v, 3) / 255.0)});
    return {photo.width, photo.height, std::move(pixels)};
}

// Gives the screenshot the same form as the photo, so that measure can average both with the same
// code.
LinearPicture linearOf(const Image& image) {
    std::vector<Linear> pixels;
    for (const auto& p : image.rgb)
        pixels.push_back(
            {decodeSrgb(p[0] / 255.0), decodeSrgb(p[1] / 255.0), decodeSrgb(p[2] / 255.0)});
    return {image.width, image.height, std::move(pixels)};
}

// Takes a copy because it sorts. No values give NAN, which prints as such; an even count gives the
// mean of the middle two, so 1, 2, 4, 8 give 3.
double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The two extra bytes a line stand for its CR LF.
std::uint64_t bytesOf(const std::vector<std::string>& lines) {
    std::uint64_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size() + 2;
    return bytes;
}

// Starts from the defaults and changes just the two settings of the look. The nine-character
// message begins at 0 each time, so the pages of different looks carry the same text and their
// sizes can be compared.
std::vector<std::string> pageOf(const PictureSurface& surface, const Look& look) {
    ConversionSettings settings = ConversionSettings::defaults();
    settings.fill = look.fill;
    settings.bold = look.bold;
    testing::LinesPage page;
    const std::u32string message = U"kromatex ";
    MessageCycler cycler(message.size(), 0);
    convertPicture(page, surface, settings, message, cycler, {});
    return page.lines;
}

// The result of one page. A luminanceRatio of 1 means the page gives off as much light as the
// picture; seconds is the time reported with the screenshot.
struct Figures {
    double deltaE, luminanceRatio, readability, bytes, seconds;
};

// Converts the scaled photo to a page, has it rendered, and compares the screenshot with the
// full-size photo and not with the scaled one, so that the loss from scaling counts too.
Figures measure(const testing::Photo& photo, const LinearPicture& picture, int columns,
                const Look& look) {
    const testing::GridSurface surface(photo.width, photo.height, photo.pixels);
    const PageSize size = scaledPageSize(photo.width, photo.height, columns, kCourierCellAspect);
    const ScaledSurface scaled(surface, size);
    const std::vector<std::string> page = pageOf(scaled, look);
    // The text box is worked out from the columns and rows of the page and the test's cell size;
    // everything below finds its pixels in the screenshot by it.
    const double boxWidth = size.columns * testing::kCellWidth,
                 boxHeight = size.rows * testing::kCellHeight;
    // The window is 40 pixels larger than the box to the right and below, so that the box lies
    // within the shot.
    const testing::Screenshot shot = testing::screenshotOf(
        page, int(testing::kPageLeft + boxWidth) + 40, int(testing::kPageTop + boxHeight) + 40);
    // A width of 0 means that no shot came back. The byte count is known all the same, so it is
    // still returned and the byte ratios stay usable.
    if (shot.image.width == 0) {
        std::fprintf(stderr, "no screenshot of %s\n", photo.name.c_str());
        return {NAN, NAN, NAN, double(bytesOf(page)), shot.seconds};
    }
    const LinearPicture screen = linearOf(shot.image);

    // The grid: square cells, two to a character's height.
    const double side = testing::kCellHeight / 2;
    // The width is rounded to whole squares, at least one: a box 10.4 sides wide gets 10 columns.
    // The cells are therefore nearly square, while exactly two rows fall on each line of text.
    const int gridColumns = std::max(1, int(std::lround(boxWidth / side))),
              gridRows = 2 * size.rows;
    std::vector<double> deltas;
    double shownLight = 0, pictureLight = 0;
    for (int gy = 0; gy < gridRows; ++gy)
        for (int gx = 0; gx < gridColumns; ++gx) {
            // Positions are fractions of the box, so the same cell can be found in two images of
            // different sizes: with 100 grid columns, cell 0 spans 0 to 0.01, which is 0 to 6.4
            // pixels of a photo 640 wide.
            const double u0 = double(gx) / gridColumns, u1 = double(gx + 1) / gridColumns,
                         v0 = double(gy) / gridRows, v1 = double(gy + 1) / gridRows;
            const Linear shown =
                screen.mean(testing::kPageLeft + u0 * boxWidth, testing::kPageTop + v0 * boxHeight,
                            testing::kPageLeft + u1 * boxWidth, testing::kPageTop + v1 * boxHeight);
            const Linear meant = picture.mean(u0 * photo.width, v0 * photo.height, u1 * photo.width,
                                              v1 * photo.height);
            // Averaging happens before the change to Lab, so the difference is between the blended
            // colours of the areas and not between single pixels of glyph and background.
            deltas.push_back(ciede2000(labOf(meant), labOf(shown)));
            shownLight += luminance(shown);
            pictureLight += luminance(meant);
        }
    // The plain mean over the grid; since the cells are all of one size, none needs a weight.
    double deltaE = 0;
    for (const double d : deltas) deltaE += d;
    deltaE /= double(deltas.size());

    // Readability: in every character cell of middle light, how much brighter its brightest
    // tenth of pixels is than its darkest tenth.
    std::vector<double> contrasts;
    for (int row = 0; row < size.rows; ++row)
        for (int column = 0; column < size.columns; ++column) {
            // Rounding the left edge up and the right edge down drops the pixel columns that a
            // cell shares with its neighbours, so the next character's ink does not count here.
            const int x0 = int(std::ceil(testing::kPageLeft + column * testing::kCellWidth)),
                      x1 = int(std::floor(testing::kPageLeft + (column + 1) * testing::kCellWidth)),
                      y0 = int(testing::kPageTop + row * testing::kCellHeight),
                      y1 = int(testing::kPageTop + (row + 1) * testing::kCellHeight);
            std::vector<double> light;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) light.push_back(luminance(screen.at(x, y)));
            double mean = 0;
            for (const double l : light) mean += l;
            mean /= double(light.size());
            // Cells with a mean below 0.03 or above 0.5 are left out, so that nearly black and
            // bright areas do not sway the median.
            if (mean < 0.03 || mean > 0.5) continue;
            std::sort(light.begin(), light.end());
            // These are single values from the sorted list and not means: of 100 pixels, those at
            // index 10 and 90. A few stray pixels at either end thus have no effect.
            const double dark = light[light.size() / 10], bright = light[light.size() * 9 / 10];
            // A fully black dark end gives infinity in place of a division by zero; the median can
            // still sort it, as the largest value.
            contrasts.push_back(dark > 0 ? bright / dark : INFINITY);
        }
    // The light ratio compares the sums over the whole grid, so cells too dark and too bright can
    // cancel out in it; the mean colour difference shows those. With no cell of middle light the
    // readability is NAN.
    return {deltaE, shownLight / pictureLight, median(contrasts), double(bytesOf(page)),
            shot.seconds};
}

}  // namespace

int main() {
    const std::vector<testing::Photo> photos = testing::makePhotos(640);
    std::printf("%-10s %4s %-12s %9s %9s %11s %9s %7s %8s\n", "photo", "cols", "look", "CIEDE2000",
                "light", "readability", "bytes", "x bytes", "chromium");
    std::map<std::string, std::vector<Figures>> byLook;
    std::map<std::string, std::vector<double>> byteRatios;
    for (const testing::Photo& photo : photos) {
        // Decoded once per photo and shared by its eight measurements: two widths with four looks
        // each.
        const LinearPicture picture = linearOf(photo);
        for (const int columns : {80, 160}) {
            double defaultBytes = 0;
            for (const Look& look : kLooks) {
                const Figures f = measure(photo, picture, columns, look);
                // The plain look comes first in kLooks, so the base is set before the first
                // division, and its own ratio is 1.
                if (!look.fill && !look.bold) defaultBytes = f.bytes;
                std::printf("%-10s %4d %-12s %9.2f %9.3f %11.2f %9.0f %7.2f %7.2fs\n",
                            photo.name.c_str(), columns, look.name, f.deltaE, f.luminanceRatio,
                            f.readability, f.bytes, f.bytes / defaultBytes, f.seconds);
                byLook[look.name].push_back(f);
                byteRatios[look.name].push_back(f.bytes / defaultBytes);
            }
        }
        // One character a pixel: the bytes only.
        const testing::GridSurface surface(photo.width, photo.height, photo.pixels);
        // The surface goes to the conversion unscaled and no screenshot is taken, so there are no
        // figures for byLook.
        const double defaultBytes = double(bytesOf(pageOf(surface, kLooks[0])));
        for (const Look& look : kLooks) {
            const double ratio = double(bytesOf(pageOf(surface, look))) / defaultBytes;
            std::printf("%-10s %4s %-12s %9s %9s %11s %9s %7.2f\n", photo.name.c_str(), "1:1",
                        look.name, "", "", "", "", ratio);
            // Each photo thus adds three ratios per look here, against two entries in byLook.
            byteRatios[look.name].push_back(ratio);
        }
    }
    std::printf("\nmedians over the photos at 80 and 160 columns (bytes: and at 1:1)\n");
    std::printf("%-12s %9s %9s %11s %7s %8s\n", "look", "CIEDE2000", "light", "readability",
                "x bytes", "chromium");
    for (const Look& look : kLooks) {
        std::vector<double> d, l, r, s;
        for (const Figures& f : byLook[look.name])
            d.push_back(f.deltaE), l.push_back(f.luminanceRatio), r.push_back(f.readability),
                s.push_back(f.seconds);
        // The byte column holds the largest ratio and not a median, because the goal is a limit
        // that no page should pass.
        std::printf("%-12s %9.2f %9.3f %11.2f %7.2f %7.2fs\n", look.name, median(d), median(l),
                    median(r),
                    *std::max_element(byteRatios[look.name].begin(), byteRatios[look.name].end()),
                    median(s));
    }
    // The goals are printed for the reader to compare with the table; nothing here tests them, and
    // the exit code is 0 either way.
    std::printf(
        "goals: filled CIEDE2000 <= 3.5, light 0.9 to 1.1, readability >= 1.5, bytes <= 1.5x "
        "(the largest ratio shown); bold light >= 0.16\n");
    return 0;
}
