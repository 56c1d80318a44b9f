#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Splits a colour value into its 8-bit channels by way of its binary digit text.
// Errors are raised as exceptions: std::overflow_error for numbers out of range,
// std::invalid_argument for a colour wider than 24 bits or a character that is not a digit.
namespace kromatex::mdlBin {

// The binary digit text of a value, most significant digit first, without leading zeros;
// the empty text for every value below 1.
std::string decToBin(double value);

// The value of a binary digit text; 0 for a text that is not binary.
double binToDec(std::string_view bits);

// True when every character is the digit 0 or 1; the empty text is binary.
bool isBinary(std::string_view text);

// Channel 1 (red, bits 0-7), 2 (green, bits 8-15) or 3 (blue, bits 16-23) of a colour value;
// 0 for any other channel number.
double colorChannel(double color, std::uint8_t channel);

}  // namespace kromatex::mdlBin

namespace kromatex {

// The same results as mdlBin::colorChannel for every colour from 0 to 2^24 - 1, without the text
// round trip; the conversion uses it for every pixel.
constexpr int channelOf(std::int32_t color, int channel) {
    switch (channel) {
        case 1:
            return color & 0xFF;
        case 2:
            return (color >> 8) & 0xFF;
        case 3:
            return (color >> 16) & 0xFF;
        default:
            return 0;
    }
}

}  // namespace kromatex
