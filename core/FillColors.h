#pragma once

#include "ColorValue.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kromatex {

// A filled cell's character is drawn in white or black, partly transparent, over the cell's
// background: strokes lighter than the background where the colour allows, darker elsewhere.
enum class Strokes : std::uint8_t { Light, Dark };

// The stroke colours as the page writes them: CSS colours with an alpha of 0x33 (20 %) and 0x55
// (33 %).
constexpr std::string_view kLightStrokes = "#FFF3";
constexpr std::string_view kDarkStrokes = "#0005";
constexpr int kLightStrokesAlpha = 0x33, kDarkStrokesAlpha = 0x55;

struct FilledCell {
    ColorValue background;
    Strokes strokes;
};

// The colour a filled cell's strokes show where they cover it whole: their white or black, at
// their alpha, over the cell's background.
ColorValue strokesOver(const FilledCell& cell);

// The background and strokes that make a filled cell, as a person sees it from a distance (the
// mean over the cell, in linear light), the colour of the picture.
class FillColors {
  public:
    explicit FillColors(bool bold);

    FilledCell of(ColorValue color) const {
        const int red = channelOf(color, 1), green = channelOf(color, 2),
                  blue = channelOf(color, 3);
        const double luminance = kLuminance[0] * linear_[red] + kLuminance[1] * linear_[green] +
                                 kLuminance[2] * linear_[blue];
        const Strokes strokes = luminance <= lightTo_ ? Strokes::Light : Strokes::Dark;
        const auto& background = background_[static_cast<int>(strokes)];
        return {colorOfChannels(background[red], background[green], background[blue]), strokes};
    }

  private:
    static constexpr std::array<double, 3> kLuminance{0.2126, 0.7152, 0.0722};

    std::array<double, 256> linear_;
    // For each kind of strokes, the background channel value for each picture channel value.
    std::array<std::array<std::uint8_t, 256>, 2> background_;
    // The luminance up to which light strokes are used.
    double lightTo_;
};

}  // namespace kromatex
