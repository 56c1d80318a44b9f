#include "FillColors.h"

#include "LinearLight.h"

#include <algorithm>
#include <span>

namespace kromatex {

namespace {

// How much of its cell a character of the default header's font covers, and how strongly: the
// share of the cell's pixels at each level of coverage, read off a browser's rendering of every
// printable ASCII character in Courier New (through its metric twin, Liberation Mono) at size 1
// (10 px, a cell of 6.02 x 11 px), white on black. The rest of the cell is not touched. The mean
// coverage is 0.19 (0.27 bold); weighted in linear light it is 0.12 (0.19 bold).
struct CoverageLevel {
    double share;
    double coverage;
};
constexpr CoverageLevel kRegularCoverage[] = {
    {0.0859, 0.119}, {0.0845, 0.372}, {0.0940, 0.620}, {0.1078, 0.848}};
constexpr CoverageLevel kBoldCoverage[] = {
    {0.0862, 0.127}, {0.1070, 0.377}, {0.0903, 0.618}, {0.1673, 0.943}};

// The alphas of the stroke colours, of 0xFF.
constexpr double kLightAlpha = 0x33 / 255.0, kDarkAlpha = 0x55 / 255.0;
// Light strokes are used while they are at least this many times as bright as the background.
constexpr double kLightContrast = 2.0;

// The mean light of a cell of background `encoded` (0 to 1) with the given strokes: browsers
// blend a glyph's colour into each pixel by its coverage and alpha, in the encoded values.
double cellLight(double encoded, Strokes strokes, std::span<const CoverageLevel> levels) {
    const double target = strokes == Strokes::Light ? 1.0 : 0.0;
    const double alpha = strokes == Strokes::Light ? kLightAlpha : kDarkAlpha;
    double light = 0, touched = 0;
    for (const CoverageLevel& level : levels) {
        light += level.share * decodeSrgb(encoded + level.coverage * alpha * (target - encoded));
        touched += level.share;
    }
    return light + (1 - touched) * decodeSrgb(encoded);
}

}  // namespace

FillColors::FillColors(bool bold) {
    const std::span<const CoverageLevel> levels =
        bold ? std::span<const CoverageLevel>(kBoldCoverage) : kRegularCoverage;
    for (int v = 0; v < 256; ++v) linear_[v] = decodeSrgb(v / 255.0);
    for (const Strokes strokes : {Strokes::Light, Strokes::Dark}) {
        std::array<double, 256> light;  // rises with the background
        for (int b = 0; b < 256; ++b) light[b] = cellLight(b / 255.0, strokes, levels);
        auto& background = background_[static_cast<int>(strokes)];
        for (int v = 0; v < 256; ++v) {
            const auto above = std::lower_bound(light.begin(), light.end(), linear_[v]);
            int b = static_cast<int>(above - light.begin());
            if (b == 256 || (b > 0 && linear_[v] - light[b - 1] < light[b] - linear_[v])) --b;
            background[v] = static_cast<std::uint8_t>(b);
        }
    }
    // Light strokes up to where they stop being clearly brighter than a grey cell's background.
    const auto& lightBackground = background_[static_cast<int>(Strokes::Light)];
    int to = 0;
    while (to < 255) {
        const double encoded = lightBackground[to + 1] / 255.0;
        if (decodeSrgb(encoded + kLightAlpha * (1 - encoded)) <
            kLightContrast * decodeSrgb(encoded))
            break;
        ++to;
    }
    lightTo_ = linear_[to];
}

ColorValue strokesOver(const FilledCell& cell) {
    const bool light = cell.strokes == Strokes::Light;
    const int alpha = light ? kLightStrokesAlpha : kDarkStrokesAlpha, over = light ? 255 : 0;
    const auto blended = [&](int channel) {
        return (channelOf(cell.background, channel) * (255 - alpha) + over * alpha + 127) / 255;
    };
    return colorOfChannels(blended(1), blended(2), blended(3));
}

}  // namespace kromatex
