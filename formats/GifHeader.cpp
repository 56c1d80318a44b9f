#include "HeaderReaders.h"

namespace kromatex::formats {

namespace {

std::optional<FramePlacement> firstFrameOf(Bytes bytes) {
    if (bytes.size() < 13) return std::nullopt;
    std::size_t at = 13;
    if (bytes[10] & 0x80) at += 3 * (std::size_t{2} << (bytes[10] & 7));  // the global colours
    while (at < bytes.size()) {
        if (bytes[at] == 0x2C) {
            if (at + 10 > bytes.size()) return std::nullopt;
            return FramePlacement{le(bytes, 6, 2),      le(bytes, 8, 2),      le(bytes, at + 1, 2),
                                  le(bytes, at + 3, 2), le(bytes, at + 5, 2), le(bytes, at + 7, 2)};
        }
        if (bytes[at] != 0x21) return std::nullopt;  // an extension is the only other block
        at += 2;
        while (at < bytes.size() && bytes[at] != 0) at += 1 + bytes[at];
        ++at;
    }
    return std::nullopt;
}

}  // namespace

void readGifHeader(Bytes bytes, PictureDescription& description) {
    description.size = PixelSize{le(bytes, 6, 2), le(bytes, 8, 2)};
    description.firstFrame = firstFrameOf(bytes);
}

}  // namespace kromatex::formats
