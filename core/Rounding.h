#pragma once

#include <cmath>

namespace kromatex {

// Rounds to the nearest whole number, a half going to the even neighbour (banker's rounding),
// independent of the floating-point environment's rounding mode.
inline double roundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5) return lower + 1.0;
    if (fraction < 0.5) return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

}  // namespace kromatex
