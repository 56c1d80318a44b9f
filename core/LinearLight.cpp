#include "LinearLight.h"

#include <algorithm>

namespace kromatex {

const std::array<std::uint32_t, 256> kLinearOfChannel = [] {
    std::array<std::uint32_t, 256> linear{};
    for (int v = 0; v < 256; ++v)
        linear[v] = static_cast<std::uint32_t>(std::lround(decodeSrgb(v / 255.0) * kLinearScale));
    return linear;
}();

namespace {

// The linear light at which the encoded value rounds up from v to v + 1.
const std::array<double, 255> kRoundingPoints = [] {
    std::array<double, 255> points{};
    for (int v = 0; v < 255; ++v) points[v] = decodeSrgb((v + 0.5) / 255.0) * kLinearScale;
    return points;
}();

}  // namespace

int encodedChannel(double linear) {
    return static_cast<int>(
        std::upper_bound(kRoundingPoints.begin(), kRoundingPoints.end(), linear) -
        kRoundingPoints.begin());
}

}  // namespace kromatex
