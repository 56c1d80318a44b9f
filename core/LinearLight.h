#pragma once

#include <cmath>

namespace kromatex {

// The light of an sRGB-encoded channel value (0 to 1), on a linear scale from 0 to 1.
inline double decodeSrgb(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

}  // namespace kromatex
