#include "HeaderReaders.h"

namespace kromatex::formats {

namespace {

// The first start-of-frame marker holds the size.
std::optional<PixelSize> frameSize(Bytes bytes) {
    for (std::size_t at = 2; at + 9 < bytes.size();) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return PixelSize{be(bytes, at + 7, 2), be(bytes, at + 5, 2)};
        at += 2 + be(bytes, at + 2, 2);
    }
    return std::nullopt;
}

// The orientation tag of the Exif data, 1 to 8; 1 (as stored) when there is none.
int orientationOf(Bytes bytes) {
    for (std::size_t at = 2; at + 4 <= bytes.size();) {
        if (bytes[at] != 0xFF) return 1;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xDA || marker == 0xD9) return 1;  // the pixels start: no Exif before them
        const std::size_t length = be(bytes, at + 2, 2);
        const std::size_t data = at + 4;
        if (marker == 0xE1 && length >= 16 && data + length - 2 <= bytes.size() &&
            std::memcmp(&bytes[data], "Exif\0\0", 6) == 0) {
            const auto tiff = bytes.subspan(data + 6, length - 8);
            const bool little = tiff[0] == 'I';
            const auto read = [&](std::size_t offset, int size) {
                return little ? le(tiff, offset, size) : be(tiff, offset, size);
            };
            const std::size_t directory = read(4, 4);
            const std::size_t entries = read(directory, 2);
            for (std::size_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= tiff.size();
                 ++i) {
                const std::size_t entry = directory + 2 + 12 * i;
                if (read(entry, 2) == 0x0112) {
                    const int orientation = static_cast<int>(read(entry + 8, 2));
                    return orientation >= 1 && orientation <= 8 ? orientation : 1;
                }
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

}  // namespace

void readJpegHeader(Bytes bytes, PictureDescription& description) {
    description.size = frameSize(bytes);
    description.orientation = orientationOf(bytes);
    description.canBeTransparent = false;
}

}  // namespace kromatex::formats
