#pragma once

#include <array>
#include <cstdint>

namespace kromatex {

// A colour value: red in bits 0-7, green in 8-15, blue in 16-23; -1 for a point outside.
using ColorValue = std::int32_t;
constexpr ColorValue kOutside = -1;

// Channel 1 (red), 2 (green) or 3 (blue) of a colour value; 0 for any other channel number.
constexpr int channelOf(ColorValue color, int channel) {
    return channel >= 1 && channel <= 3 ? (color >> (8 * (channel - 1))) & 0xFF : 0;
}

constexpr ColorValue colorOfChannels(int red, int green, int blue) {
    return static_cast<ColorValue>(red | (green << 8) | (blue << 16));
}

// The colour of a 32-bit pixel as the system's bitmaps hold it (0xAARRGGBB, bytes B, G, R, A).
constexpr ColorValue colorOfArgb(std::uint32_t argb) {
    return colorOfChannels((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// The two uppercase hexadecimal digits of every byte value.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) pairs[i] = {kDigits[i >> 4], kDigits[i & 15]};
    return pairs;
}();

// Writes the six-character colour text of a page element, red first: "FF8000".
constexpr void writeColorText(ColorValue color, char* six) {
    for (int channel = 1; channel <= 3; ++channel, six += 2) {
        six[0] = kHexPairs[channelOf(color, channel)][0];
        six[1] = kHexPairs[channelOf(color, channel)][1];
    }
}

}  // namespace kromatex
