#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace kromatex {

// The light of an sRGB-encoded channel value (0 to 1), on a linear scale from 0 to 1.
inline double decodeSrgb(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Linear light in whole 2^24ths, for sums of many pixels.
constexpr double kLinearScale = 1 << 24;

// Each 8-bit channel value in linear light, in 2^24ths.
extern const std::array<std::uint32_t, 256> kLinearOfChannel;

// The 8-bit channel value nearest to a linear light in 2^24ths, rounded as the encoded value is.
int encodedChannel(double linear);

}  // namespace kromatex
