#pragma once

#include "CellRecycler.h"
#include "PictureDecoder.h"

namespace kromatex::win {

// Whatever turns a picture file's bytes into cells: the decoder in this process, or a decoder
// process that a fault of the system's decoders cannot take down with the program.
class PictureDecoding {
  public:
    virtual ~PictureDecoding() = default;
    // `stop`: a manual-reset event that whoever asked sets to end the decode early (the failure
    // then says `stopped`); null where nothing stops it.
    virtual std::variant<Picture, LoadFailure> decode(std::span<const std::uint8_t> bytes,
                                                      ColorValue background, HANDLE stop) = 0;
    // Cells that are no longer shown, for a decoder that can use their memory again.
    virtual void recycle(CellBuffer) {}
};

}  // namespace kromatex::win
