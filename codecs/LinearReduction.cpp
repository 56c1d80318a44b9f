/*
 * Shrinks a band of rows to one row by averaging squares of pixels in linear light. reduceBand
 * looks once over the band for transparency, then picks the matching form of reduce, which looks
 * each channel up as linear light, sums it and encodes the mean again. It keeps no state, so each
 * band stands alone.
 */
#include "LinearReduction.h"

#include "LinearLight.h"

namespace kromatex::codecs {

namespace {

// One row of the band; with every pixel opaque, the colours need no weights. The scale is known
// to the compiler, which unrolls the pixels of each square.
template <bool kOpaque, int kScale>
void reduce(std::span<const std::uint32_t> band, int width, std::span<std::uint32_t> row) {
    constexpr int scale = kScale;
    const std::size_t stride = static_cast<std::size_t>(width);
    const std::uint64_t pixels = static_cast<std::uint64_t>(scale) * scale;
    for (std::size_t out = 0; out < row.size(); ++out) {
        std::uint64_t red = 0, green = 0, blue = 0, alpha = 0;
        for (int r = 0; r < scale; ++r) {
            const std::uint32_t* pixel = band.data() + r * stride + out * scale;
            for (int p = 0; p < scale; ++p) {
                // In an opaque band each pixel weighs 1, so `alpha` ends as the number of pixels
                // instead of a sum of alphas.
                const std::uint32_t a = kOpaque ? 1 : pixel[p] >> 24;
                red += std::uint64_t{kLinearOfChannel[(pixel[p] >> 16) & 0xFF]} * a;
                green += std::uint64_t{kLinearOfChannel[(pixel[p] >> 8) & 0xFF]} * a;
                blue += std::uint64_t{kLinearOfChannel[pixel[p] & 0xFF]} * a;
                alpha += a;
            }
        }
        // A wholly transparent square has no colour to average, and its weight of 0 would be
        // divided by below.
        if (alpha == 0) {
            row[out] = 0;
            continue;
        }
        const double perWeight = 1.0 / static_cast<double>(alpha);
        const auto channel = [perWeight](std::uint64_t sum) {
            return static_cast<std::uint32_t>(encodedChannel(static_cast<double>(sum) * perWeight));
        };
        // Rounded to the nearest: in a 2 x 2 square with alphas 255, 255, 0 and 0, (510 + 2) / 4
        // gives 128.
        const std::uint32_t meanAlpha =
            kOpaque ? 255 : static_cast<std::uint32_t>((alpha + pixels / 2) / pixels);
        row[out] = meanAlpha << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
    }
}

}  // namespace

void reduceBand(std::span<const std::uint32_t> band, int width, int scale,
                std::span<std::uint32_t> row) {
    bool opaque = true;
    for (const std::uint32_t pixel : band) opaque = opaque && pixel >> 24 == 0xFF;
    const auto at = [&]<int kScale>() {
        opaque ? reduce<true, kScale>(band, width, row) : reduce<false, kScale>(band, width, row);
    };
    // The scale must be 2, 4 or 8: with any other, `row` is left as it was.
    if (scale == 2) at.template operator()<2>();
    if (scale == 4) at.template operator()<4>();
    if (scale == 8) at.template operator()<8>();
}

}  // namespace kromatex::codecs
