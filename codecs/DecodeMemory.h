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

// The most libtiff may allocate at once (a strip or a tile, decoded): a TIFF whose pieces are
// larger is refused.
constexpr std::uint64_t kMostTiffPieceBytes = kMostDecoderBytes / 2;

struct DecodeMemory {
    std::uint64_t decoder;  // what the decoder holds of its own at its peak, in its process
    std::uint64_t cells;    // the cells as decoded: 4 bytes a pixel of every frame
    // Everything at once: the decoder's, the section of cells it writes and the program's
    // checked copy of them.
    std::uint64_t total() const { return decoder + 2 * cells; }
};

// What libjxl holds of its own to decode `pixels` of `channels` (colour and extra channels,
// alpha among them) at its peak: 20 bytes a pixel for colour and alpha, its planes of floats and
// its groups' own (a 4000 x 4000 picture measured 146 MB), and 10 more for every channel beyond
// four (measured: about 9, a 7000 x 7000 picture of 8 extra channels took 4.9 GB); none where
// the product does not fit 64 bits.
std::optional<std::uint64_t> jxlDecoderBytes(std::uint64_t pixels, std::uint64_t channels);

// What a decode of the picture described holds, `scale` times smaller each way (1, 2, 4 or 8),
// of every frame with `animate`; none where the header gives no size within the pixel limit.
std::optional<DecodeMemory> decodeMemoryOf(const formats::PictureDescription& description,
                                           int scale, bool animate);

}  // namespace kromatex::codecs
