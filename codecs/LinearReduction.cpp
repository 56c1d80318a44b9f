#include "LinearReduction.h"

#include "LinearLight.h"

namespace kromatex::codecs {

void reduceBand(std::span<const std::uint32_t> band, int width, int scale,
                std::span<std::uint32_t> row) {
    const std::size_t stride = static_cast<std::size_t>(width);
    for (std::size_t out = 0; out < row.size(); ++out) {
        std::uint64_t red = 0, green = 0, blue = 0, alpha = 0;
        for (int r = 0; r < scale; ++r) {
            const std::uint32_t* pixel = band.data() + r * stride + out * scale;
            for (int p = 0; p < scale; ++p) {
                const std::uint32_t a = pixel[p] >> 24;
                red += std::uint64_t{kLinearOfChannel[(pixel[p] >> 16) & 0xFF]} * a;
                green += std::uint64_t{kLinearOfChannel[(pixel[p] >> 8) & 0xFF]} * a;
                blue += std::uint64_t{kLinearOfChannel[pixel[p] & 0xFF]} * a;
                alpha += a;
            }
        }
        if (alpha == 0) {
            row[out] = 0;
            continue;
        }
        const double weight = static_cast<double>(alpha);
        const auto channel = [weight](std::uint64_t sum) {
            return static_cast<std::uint32_t>(encodedChannel(static_cast<double>(sum) / weight));
        };
        const auto meanAlpha =
            static_cast<std::uint32_t>((alpha + static_cast<std::uint64_t>(scale * scale) / 2) /
                                       static_cast<std::uint64_t>(scale * scale));
        row[out] = meanAlpha << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
    }
}

}  // namespace kromatex::codecs
