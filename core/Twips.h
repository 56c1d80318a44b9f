#pragma once

namespace kromatex {

// Window layouts are designed in twips (1/1440 inch) and laid out in pixels of the window's dpi.
struct Twips {
    int left, top, width, height;
};

// Pixels at `dpi` of a length in twips, rounded to the nearest, halves away from zero.
constexpr int toPixels(int twips, unsigned dpi) {
    const long long scaled = static_cast<long long>(twips) * static_cast<long long>(dpi);
    return static_cast<int>(scaled >= 0 ? (scaled + 720) / 1440 : -((-scaled + 720) / 1440));
}

}  // namespace kromatex
