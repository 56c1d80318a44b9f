#pragma once

#include "PictureDecoder.h"

namespace kromatex::win {

// Whatever turns a picture file's bytes into cells: the decoder in this process, or a decoder
// process that a fault of the system's decoders cannot take down with the program.
class PictureDecoding {
  public:
    virtual ~PictureDecoding() = default;
    virtual std::variant<Picture, LoadFailure> decode(std::span<const std::uint8_t> bytes,
                                                      ColorValue background) = 0;
};

class InProcessDecoding : public PictureDecoding {
  public:
    std::variant<Picture, LoadFailure> decode(std::span<const std::uint8_t> bytes,
                                              ColorValue background) override {
        return decodePicture(bytes, background);
    }
};

}  // namespace kromatex::win
