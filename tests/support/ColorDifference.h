#pragma once

#include <array>

// How different two colours look: CIEDE2000 between colours in CIELAB (D65).
namespace kromatex::testing {

// CIELAB of a colour in linear-light sRGB.
std::array<double, 3> labOf(const std::array<double, 3>& linear);
// CIEDE2000 (Sharma, Wu and Dalal's formulation).
double ciede2000(const std::array<double, 3>& a, const std::array<double, 3>& b);
// The same for two 8-bit sRGB colours.
double ciede2000(int r1, int g1, int b1, int r2, int g2, int b2);

}  // namespace kromatex::testing
