#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace kromatex::codecs {

// The conversion of a picture's pixels from the colour profile embedded in it to sRGB, by lcms2,
// as a browser shows such a picture. A picture with no profile, an sRGB one, one of another
// colour space than RGB, or one that cannot be read keeps its colours exactly: there is then no
// conversion.
class SrgbConversion {
  public:
    // From an ICC profile as it stands, or deflated (as PNG's iCCP chunk keeps it).
    static std::optional<SrgbConversion> of(std::span<const std::uint8_t> profile, bool deflated);

    // Converts pixels 0xAARRGGBB (straight alpha) in place; alpha stays.
    void convert(std::span<std::uint32_t> pixels) const;

  private:
    explicit SrgbConversion(std::shared_ptr<void> transform) : transform_(std::move(transform)) {}
    std::shared_ptr<void> transform_;
};

}  // namespace kromatex::codecs
