#include "HeaderReaders.h"

namespace kromatex::formats {

namespace {

// Browsers show a GIF frame of a delay of 10 ms or less (many are written with 0) for 100 ms.
constexpr int kShortestDelay = 10, kDelayShown = 100;
// Frames past this many are counted, not described: such a file is refused as an animation.
constexpr std::size_t kFramesDescribed = 1001;

// The position after the data sub-blocks that begin at `at`, or past the end.
std::size_t afterSubBlocks(Bytes bytes, std::size_t at) {
    while (at < bytes.size() && bytes[at] != 0) at += 1 + bytes[at];
    return at + 1;
}

}  // namespace

// Walks the blocks of the file: each image with the graphic control extension before it, and the
// loop count of a NETSCAPE2.0 application extension.
void readGifHeader(Bytes bytes, PictureDescription& description) {
    description.size = PixelSize{le(bytes, 6, 2), le(bytes, 8, 2)};
    if (bytes.size() < 13) return;
    std::size_t at = 13;
    if (bytes[10] & 0x80) at += 3 * (std::size_t{2} << (bytes[10] & 7));  // the global colours
    int delay = 0, disposal = 0;
    std::optional<int> loops;
    std::size_t frames = 0;
    while (at < bytes.size() && bytes[at] != 0x3B) {
        if (bytes[at] == 0x2C) {
            if (at + 10 > bytes.size()) break;
            if (frames == 0)
                description.firstFrame = FramePlacement{le(bytes, 6, 2),      le(bytes, 8, 2),
                                                        le(bytes, at + 1, 2), le(bytes, at + 3, 2),
                                                        le(bytes, at + 5, 2), le(bytes, at + 7, 2)};
            if (frames < kFramesDescribed)
                description.gifFrames.push_back({le(bytes, at + 1, 2), le(bytes, at + 3, 2),
                                                 le(bytes, at + 5, 2), le(bytes, at + 7, 2),
                                                 delay <= kShortestDelay ? kDelayShown : delay,
                                                 disposal});
            ++frames;
            delay = disposal = 0;
            const std::uint8_t packed = bytes[at + 9];
            at += 10;
            if (packed & 0x80) at += 3 * (std::size_t{2} << (packed & 7));  // the local colours
            at = afterSubBlocks(bytes, at + 1);  // past the code size, then the image's data
            continue;
        }
        if (bytes[at] != 0x21 || at + 2 > bytes.size()) break;  // only extensions remain
        const std::uint8_t label = bytes[at + 1];
        if (label == 0xF9 && at + 8 <= bytes.size() && bytes[at + 2] == 4) {
            disposal = (bytes[at + 3] >> 2) & 7;
            delay = static_cast<int>(le(bytes, at + 4, 2)) * 10;
        }
        if (label == 0xFF && at + 19 <= bytes.size() && bytes[at + 2] == 11 &&
            std::string_view(reinterpret_cast<const char*>(&bytes[at + 3]), 11) == "NETSCAPE2.0" &&
            bytes[at + 14] == 3 && bytes[at + 15] == 1)
            loops = static_cast<int>(le(bytes, at + 16, 2));
        at = afterSubBlocks(bytes, at + 2);
    }
    description.frameCount = std::max<std::size_t>(frames, 1);
    // The loop count is the number of times played again after the first, 0 for ever; a GIF
    // without one plays once.
    description.plays = !loops ? 1 : *loops == 0 ? 0 : *loops + 1;
}

}  // namespace kromatex::formats
