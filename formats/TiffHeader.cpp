#include "HeaderReaders.h"

namespace kromatex::formats {

// The first image's width and length tags.
void readTiffHeader(Bytes bytes, PictureDescription& description) {
    const bool little = bytes[0] == 'I';
    const auto read = [&](std::size_t at, int size) {
        return little ? le(bytes, at, size) : be(bytes, at, size);
    };
    const std::size_t directory = read(4, 4);
    const std::size_t entries = read(directory, 2);
    std::optional<std::int64_t> width, height;
    for (std::size_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        const std::uint32_t tag = read(entry, 2), type = read(entry + 2, 2);
        const std::int64_t value = type == 3 ? read(entry + 8, 2) : read(entry + 8, 4);
        if (tag == 256) width = value;
        if (tag == 257) height = value;
    }
    if (width && height) description.size = PixelSize{*width, *height};
}

}  // namespace kromatex::formats
