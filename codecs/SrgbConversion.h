#pragma once

#include "DecodedImage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kromatex::codecs {

// How a picture's pixels are stored, which its profile must describe to apply.
enum class StoredColors { Rgb, Grey, Cmyk };

// The conversion of a picture's pixels from the colour profile embedded in it to sRGB, by lcms2,
// as a browser shows such a picture. A picture with no profile, an sRGB one, one of another
// colour space than its pixels', or one that cannot be read keeps its colours exactly: there is
// then no conversion.
class SrgbConversion {
  public:
    // From an ICC profile as it stands, or deflated (as PNG keeps it), for pixels stored as
    // `stored` says.
    static std::optional<SrgbConversion> of(std::span<const std::uint8_t> profile, bool deflated,
                                            StoredColors stored = StoredColors::Rgb);

    // Converts pixels 0xAARRGGBB (straight alpha) in place, alpha kept: of RGB, or of grey (each
    // pixel's three channels equal).
    void convert(std::span<std::uint32_t> pixels) const;
    // Converts a row of CMYK inks (4 bytes a pixel, 0 for no ink) into opaque pixels.
    void convertInks(std::span<const std::uint8_t> inks, std::span<std::uint32_t> pixels) const;

  private:
    SrgbConversion(std::shared_ptr<void> transform, std::vector<std::uint32_t> greyLevels)
        : transform_(std::move(transform)), greyLevels_(std::move(greyLevels)) {}
    std::shared_ptr<void> transform_;        // of RGB pixels or of inks
    std::vector<std::uint32_t> greyLevels_;  // of grey pixels: each level's colour in sRGB
};

// Shows a decoded picture's pixels in sRGB: through the profile its decoder found, else through
// `headerProfile` (deflated as PNG keeps it, where `deflated`), where that profile describes the
// pixels as they are stored; a picture its decoder showed already stays as it is.
void showInSrgb(DecodedImage& image, std::span<const std::uint8_t> headerProfile = {},
                bool deflated = false);

}  // namespace kromatex::codecs
