#pragma once

#include "DecodedImage.h"
#include "PictureDescription.h"

#include <cstdint>

// What decoding a picture holds in memory, from its header: one rule for the batch's budget and
// for the decoder process, beside the decoders whose ways it describes.
namespace kromatex::codecs {

// The most the decoder process may hold of its own: the cells of the largest picture and as much
// again for the decoders. The system holds the process to it on Windows; the decoder process
// refuses a picture whose decode would take more before it starts.
constexpr std::uint64_t kMostDecoderBytes = 2 * kMostPixels * 4;

struct DecodeMemory {
    std::uint64_t decoder;  // what the decoder holds of its own at its peak, in its process
    std::uint64_t cells;    // the cells as decoded: 4 bytes a pixel of every frame
    // Everything at once: the decoder's, the section of cells it writes and the program's
    // checked copy of them.
    std::uint64_t total() const { return decoder + 2 * cells; }
};

// What a decode of the picture described holds, `scale` times smaller each way (1, 2, 4 or 8),
// of every frame with `animate`; none where the header gives no size within the pixel limit.
std::optional<DecodeMemory> decodeMemoryOf(const formats::PictureDescription& description,
                                           int scale, bool animate);

}  // namespace kromatex::codecs
