/*
 * Draws four artificial pictures with the smooth gradients, fine texture and hard edges of photos.
 * makePhotos passes a scene function to draw, which calls it for each pixel with the position both
 * as a fraction of the picture and in pixels. Scenes place shapes by the fractions and take their
 * texture from pixel positions, so a wider picture shows more texture, not larger texture. The
 * randomness comes from hash alone, so a given width yields the same picture on each run.
 */
#include "Photos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace kromatex::testing {

namespace {

using Rgb = std::array<double, 3>;  // 0 to 1, encoded

// Mixes a grid point and a seed into a number from 0 to 1, both included. The arithmetic is
// unsigned because it is meant to wrap, which would be undefined for int. Different seeds give
// unrelated patterns at the same point.
double hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Smooth value noise from 0 to 1 with features about `scale` pixels apart.
double texture(double x, double y, double scale, int seed) {
    const double fx = x / scale, fy = y / scale;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    // Eases the blend so that its slope is 0 at the grid points; a plain linear blend would show
    // creases there.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = hash(ix, iy, seed) + sx * (hash(ix + 1, iy, seed) - hash(ix, iy, seed));
    const double bottom =
        hash(ix, iy + 1, seed) + sx * (hash(ix + 1, iy + 1, seed) - hash(ix, iy + 1, seed));
    return top + sy * (bottom - top);
}

Rgb mix(const Rgb& a, const Rgb& b, double t) {
    // Callers rely on this clamp: they pass factors below 0 or above 1 to mean none or all of the
    // second colour.
    t = std::clamp(t, 0.0, 1.0);
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// Does not clamp, so a channel may leave the range 0 to 1; draw limits it at the end.
Rgb scaled(const Rgb& c, double f) {
    return {c[0] * f, c[1] * f, c[2] * f};
}

// u, v: 0 to 1 across the width and the height.
using Scene = std::function<Rgb(double u, double v, double x, double y)>;

Rgb landscape(double u, double v, double x, double y) {
    // Noise at a fixed y depends on x alone and roughens the line. The horizon stays between 0.39
    // and 0.55, so the divisions by it and by 1 - horizon are harmless.
    const double horizon = 0.45 + 0.06 * std::sin(u * 7) + 0.04 * texture(x, 0, 40, 1);
    const double sun = std::hypot(u - 0.72, (v - 0.2) * 0.75);
    if (v < horizon) {
        Rgb sky = mix({0.20, 0.42, 0.85}, {0.85, 0.90, 0.97}, v / horizon);
        // Full sun colour at the centre, fading out at a distance of 0.09; beyond that the factor
        // is negative and mix leaves the sky as it is.
        sky = mix(sky, {1.0, 0.97, 0.80}, 1 - sun / 0.09);
        // Doubling y makes the clouds half as tall as they are wide. They start where the noise
        // passes 0.62.
        const double cloud = texture(x, y * 2, 60, 2);
        return mix(sky, {0.97, 0.97, 0.98}, (cloud - 0.62) * 3);
    }
    const double depth = (v - horizon) / (1 - horizon);
    const Rgb grass = mix({0.30, 0.45, 0.18}, {0.10, 0.32, 0.06}, depth);
    const double leaves = texture(x, y, 6, 3) * 0.5 + texture(x, y, 25, 4) * 0.5;
    Rgb ground = scaled(grass, 0.6 + 0.7 * leaves);
    // Half the path's width grows from 0.012 of the picture at the horizon to 0.052 at the bottom.
    if (std::abs(u - 0.3 - 0.1 * std::sin(v * 9)) < 0.04 * (0.3 + depth))
        ground = mix({0.55, 0.45, 0.33}, {0.75, 0.62, 0.45}, texture(x, y, 4, 5));  // a path
    return ground;
}

Rgb portrait(double u, double v, double x, double y) {
    const Rgb background = scaled({0.18, 0.16, 0.22}, 0.6 + 0.8 * texture(x, y, 80, 6));
    // Distances are divided by the half-axes, so a value below 1 lies inside the ellipse. The face
    // is tested before the hair because the two overlap.
    const double face = std::hypot((u - 0.5) / 0.22, (v - 0.48) / 0.32);
    const double hair = std::hypot((u - 0.5) / 0.27, (v - 0.40) / 0.34);
    if (face < 1) {
        const double light =
            0.55 + 0.45 * std::clamp(1.2 - std::hypot(u - 0.4, v - 0.35) * 2.5, 0.0, 1.0);
        Rgb skin = scaled({0.93, 0.72, 0.60}, light);
        if (std::hypot((u - 0.42) / 0.03, (v - 0.44) / 0.018) < 1 ||
            std::hypot((u - 0.58) / 0.03, (v - 0.44) / 0.018) < 1)
            skin = {0.25, 0.35, 0.45};  // eyes
        if (std::hypot((u - 0.5) / 0.07, (v - 0.64) / 0.02) < 1) skin = {0.70, 0.30, 0.30};
        return mix(skin, scaled(skin, 0.8), texture(x, y, 3, 7) * 0.4);
    }
    if (hair < 1 && v < 0.62)
        return scaled({0.35, 0.22, 0.12}, 0.4 + 0.8 * texture(x * 0.3, y * 3, 4, 8));
    if (v > 0.8 && std::abs(u - 0.5) < 0.35)
        return scaled({0.15, 0.30, 0.55}, 0.7 + 0.5 * texture(x, y, 30, 9));
    return background;
}

Rgb market(double u, double v, double x, double y) {
    const Rgb wood = scaled({0.55, 0.36, 0.20}, 0.6 + 0.5 * texture(x * 0.2, y * 4, 8, 10));
    static constexpr std::array<Rgb, 6> fruit{{{0.85, 0.10, 0.10},
                                               {0.98, 0.55, 0.05},
                                               {0.98, 0.88, 0.15},
                                               {0.35, 0.70, 0.15},
                                               {0.45, 0.15, 0.50},
                                               {0.95, 0.95, 0.90}}};
    // Divides the table into 8 x 6 cells with one fruit each; the hash moves its centre by up to
    // 0.015 of the picture each way.
    const int cellX = static_cast<int>(u * 8), cellY = static_cast<int>(v * 6);
    const double cx = (cellX + 0.5) / 8 + 0.03 * (hash(cellX, cellY, 11) - 0.5),
                 cy = (cellY + 0.5) / 6 + 0.03 * (hash(cellX, cellY, 12) - 0.5);
    const double d = std::hypot((u - cx) * 8, (v - cy) * 6 * 0.75);
    if (d < 0.45) {
        // Modulo 6 this moves one kind on per column and three per row, so neighbours in a row or
        // column differ: cell (2, 1) gives 17 % 6 = 5.
        const Rgb colour = fruit[(cellX * 7 + cellY * 3) % fruit.size()];
        const double shade = 1.1 - 0.9 * std::hypot(u - cx + 0.02, v - cy + 0.03) * 8;
        Rgb lit = scaled(colour, std::clamp(shade, 0.25, 1.0));
        if (std::hypot(u - cx + 0.02, v - cy + 0.03) * 8 < 0.08) lit = {1, 1, 1};  // a highlight
        return lit;
    }
    // The ring from 0.45 to 0.5 around a fruit is darkened wood, its shadow.
    return d < 0.5 ? scaled(wood, 0.4) : wood;
}

Rgb night(double u, double v, double x, double y) {
    // Nine blocks of houses whose roofs cycle through the heights 0.35, 0.45 and 0.55.
    const double roof = 0.35 + 0.2 * (static_cast<int>(u * 9) % 3) / 2.0;
    if (v < roof) return mix({0.02, 0.03, 0.10}, {0.12, 0.10, 0.20}, v / roof);
    const int wx = static_cast<int>(x / 14), wy = static_cast<int>(y / 18);
    // In each block of 14 x 18 pixels the window takes the right 8 columns and the lower 10 rows.
    // The hash of the block, not of the pixel, decides whether it is lit, so a window is lit as a
    // whole.
    const bool window = std::fmod(x, 14) > 5 && std::fmod(y, 18) > 7 && hash(wx, wy, 13) > 0.55;
    if (window) return mix({1.0, 0.85, 0.45}, {0.95, 0.95, 1.0}, hash(wx, wy, 14));
    const double lamp = std::clamp(1 - std::hypot(u - 0.5, v - 0.95) * 2.2, 0.0, 1.0);
    return mix(scaled({0.10, 0.09, 0.08}, 0.7 + 0.6 * texture(x, y, 5, 15)), {0.9, 0.6, 0.3},
               lamp * lamp);
}

Photo draw(std::string name, int width, int height, const Scene& scene) {
    Photo photo{std::move(name), width, height, {}};
    photo.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The fractions are taken at the pixel's centre and so stay strictly between 0 and 1,
            // which keeps the cell numbers of the scenes in range.
            const Rgb c = scene((x + 0.5) / width, (y + 0.5) / height, x, y);
            std::array<int, 3> channel;
            // The grain moves a channel by at most 5 levels. Each channel has its own seed, from
            // 20 to 22, apart from those of the scenes.
            for (int i = 0; i < 3; ++i)  // with a grain of a few levels
                channel[i] = std::clamp(
                    static_cast<int>(std::lround(c[i] * 255 + (hash(x, y, 20 + i) - 0.5) * 10)), 0,
                    255);
            photo.pixels.push_back(colorOfChannels(channel[0], channel[1], channel[2]));
        }
    return photo;
}

}  // namespace

// Heights are rounded down: a width of 160 gives 120, 213, 120 and 90 rows.
std::vector<Photo> makePhotos(int width) {
    return {draw("landscape", width, width * 3 / 4, landscape),
            draw("portrait", width, width * 4 / 3, portrait),
            draw("market", width, width * 3 / 4, market),
            draw("night", width, width * 9 / 16, night)};
}

}  // namespace kromatex::testing
