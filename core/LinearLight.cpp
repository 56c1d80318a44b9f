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

namespace {

// The encoded value at the start of each of 2^16 equal steps of linear light: a step is far
// finer than the finest step between encoded values (at the dark end, 1/3303 of the light), so
// the value of a light in a step is this one or the next.
constexpr int kStepShift = 8;
const std::array<std::uint8_t, (1 << 24 >> kStepShift) + 1> kEncodedAtStep = [] {
    std::array<std::uint8_t, (1 << 24 >> kStepShift) + 1> encoded{};
    int value = 0;
    for (std::size_t step = 0; step < encoded.size(); ++step) {
        const double linear = static_cast<double>(step << kStepShift);
        while (value < 255 && linear >= kRoundingPoints[static_cast<std::size_t>(value)]) ++value;
        encoded[step] = static_cast<std::uint8_t>(value);
    }
    return encoded;
}();

}  // namespace

int encodedChannel(double linear) {
    if (!(linear > 0)) return 0;
    if (linear >= kLinearScale) return 255;
    const int value = kEncodedAtStep[static_cast<std::size_t>(linear) >> kStepShift];
    return value < 255 && linear >= kRoundingPoints[static_cast<std::size_t>(value)] ? value + 1
                                                                                     : value;
}

}  // namespace kromatex
