#pragma once

#include "ColorValue.h"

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
// 0 for any other channel number. channelOf gives the same results without the text round trip.
double colorChannel(double color, std::uint8_t channel);

}  // namespace kromatex::mdlBin
