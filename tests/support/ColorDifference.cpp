/*
 * Measures how different two colours look. The 8-bit overload decodes each channel to linear
 * light, labOf turns that into CIELAB, and the other ciede2000 compares the two results. Zero
 * means equal colours.
 */
#include "ColorDifference.h"

#include "LinearLight.h"

#include <cmath>

namespace kromatex::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The matrix gives XYZ, and x and z are divided by the D65 white so that white has x, y and z near
// 1 and thus L near 100 with a and b near 0.
std::array<double, 3> labOf(const std::array<double, 3>& c) {
    const double x = (0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047,
                 y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2],
                 z = (0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883;
    // Near black a straight line replaces the cube root, whose slope has no limit at zero. For t =
    // 0 it gives 16 / 116, which makes L exactly 0.
    const auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation).
double ciede2000(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double c1 = std::hypot(a[1], a[2]), c2 = std::hypot(b[1], b[2]), cm = (c1 + c2) / 2;
    // Stretches the a axis for weak colours: g is 0.5 at zero chroma and approaches 0 for strong
    // ones.
    const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
    const double a1 = a[1] * (1 + g), a2 = b[1] * (1 + g);
    const double c1p = std::hypot(a1, a[2]), c2p = std::hypot(a2, b[2]);
    const auto hue = [](double bb, double aa) {
        if (aa == 0 && bb == 0) return 0.0;
        const double h = std::atan2(bb, aa) * 180 / kPi;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(a[2], a1), h2 = hue(b[2], a2);
    const double dl = b[0] - a[0], dc = c2p - c1p;
    double dh = 0;
    // Takes the short way round the hue circle: from 350 to 10 degrees the raw difference is -340,
    // which becomes 20. A grey has no hue, so the difference then stays 0.
    if (c1p * c2p != 0)
        dh = std::abs(h2 - h1) <= 180 ? h2 - h1 : (h2 - h1 > 180 ? h2 - h1 - 360 : h2 - h1 + 360);
    const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(dh / 2 * kPi / 180);
    const double lm = (a[0] + b[0]) / 2, cmp = (c1p + c2p) / 2;
    double hm = h1 + h2;
    // The mean hue also follows the shorter arc: 350 and 10 give 0, not 180.
    if (c1p * c2p != 0)
        hm = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2
                                      : (h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2);
    const double t =
        1 - 0.17 * std::cos((hm - 30) * kPi / 180) + 0.24 * std::cos(2 * hm * kPi / 180) +
        0.32 * std::cos((3 * hm + 6) * kPi / 180) - 0.20 * std::cos((4 * hm - 63) * kPi / 180);
    const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
    const double rc = 2 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
    const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
    // Couples the chroma and hue differences, mostly for blues with a mean hue near 275 degrees.
    const double rt = -std::sin(2 * dtheta * kPi / 180) * rc;
    return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dc / sc) * (dH / sh));
}

double ciede2000(int r1, int g1, int b1, int r2, int g2, int b2) {
    const auto lab = [](int r, int g, int b) {
        return labOf({decodeSrgb(r / 255.0), decodeSrgb(g / 255.0), decodeSrgb(b / 255.0)});
    };
    return ciede2000(lab(r1, g1, b1), lab(r2, g2, b2));
}

}  // namespace kromatex::testing
