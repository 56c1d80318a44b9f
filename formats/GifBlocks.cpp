#include "GifBlocks.h"

#include "HeaderReaders.h"

namespace kromatex::formats {

namespace {

// The position after the data sub-blocks that begin at `at`, or past the end; `cut` told where
// the one is that the end of the bytes falls into.
std::size_t afterSubBlocks(Bytes bytes, std::size_t at, std::optional<std::size_t>* cut = nullptr) {
    while (at < bytes.size() && bytes[at] != 0) {
        if (cut && at + 1 + bytes[at] > bytes.size()) *cut = at;
        at += 1 + bytes[at];
    }
    return at + 1;
}

}  // namespace

GifBlocks walkGifBlocks(std::span<const std::uint8_t> bytes) {
    GifBlocks blocks;
    blocks.width = le(bytes, 6, 2);
    blocks.height = le(bytes, 8, 2);
    if (bytes.size() < 13) return blocks;
    std::size_t at = 13;
    if (bytes[10] & 0x80) at += 3 * (std::size_t{2} << (bytes[10] & 7));  // the global colours
    while (at < bytes.size() && bytes[at] != 0x3B) {
        if (bytes[at] == 0x2C) {
            if (at + 10 > bytes.size()) break;
            if (blocks.images++ == 0) {
                blocks.firstCovers = le(bytes, at + 1, 2) == 0 && le(bytes, at + 3, 2) == 0 &&
                                     le(bytes, at + 5, 2) >= blocks.width &&
                                     le(bytes, at + 7, 2) >= blocks.height;
                blocks.width = std::max<std::int64_t>(
                    blocks.width, std::int64_t{le(bytes, at + 1, 2)} + le(bytes, at + 5, 2));
                blocks.height = std::max<std::int64_t>(
                    blocks.height, std::int64_t{le(bytes, at + 3, 2)} + le(bytes, at + 7, 2));
            }
            const std::uint8_t packed = bytes[at + 9];
            at += 10;
            if (packed & 0x80) at += 3 * (std::size_t{2} << (packed & 7));  // the local colours
            // Past the code size, then the image's data.
            at = afterSubBlocks(bytes, at + 1, &blocks.cutSubBlock);
            continue;
        }
        if (bytes[at] != 0x21 || at + 2 > bytes.size()) break;  // only extensions remain
        if (bytes[at + 1] == 0xFF && at + 19 <= bytes.size() && bytes[at + 2] == 11 &&
            std::string_view(reinterpret_cast<const char*>(&bytes[at + 3]), 11) == "NETSCAPE2.0" &&
            bytes[at + 14] == 3 && bytes[at + 15] == 1)
            blocks.loops = static_cast<int>(le(bytes, at + 16, 2));
        at = afterSubBlocks(bytes, at + 2);
    }
    return blocks;
}

void readGifHeader(Bytes bytes, PictureDescription& description) {
    const GifBlocks blocks = walkGifBlocks(bytes);
    description.size = PixelSize{blocks.width, blocks.height};
    description.frameCount = std::max<std::size_t>(blocks.images, 1);
    // The loop count is the number of times played again after the first, 0 for ever; a GIF
    // without one plays once.
    const std::optional<int>& loops = blocks.loops;
    description.plays = !loops ? 1 : *loops == 0 ? 0 : *loops + 1;
}

}  // namespace kromatex::formats
