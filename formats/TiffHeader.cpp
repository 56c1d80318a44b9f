#include "HeaderReaders.h"

#include <vector>

namespace kromatex::formats {

// The first image's width and length tags, and whether the strips (or tiles) its offsets and
// byte counts name lie inside the file: a TIFF cut short names data past its end.
void readTiffHeader(Bytes bytes, PictureDescription& description) {
    const bool little = bytes[0] == 'I';
    const auto read = [&](std::uint64_t at, int size) {
        return little ? le(bytes, at, size) : be(bytes, at, size);
    };
    // The values of an entry of SHORT or LONG type: inside the entry when they fit in four bytes,
    // else where it points. A count that cannot fit in the file gives none.
    const auto valuesOf = [&](std::uint64_t entry) {
        const std::uint32_t type = read(entry + 2, 2), count = read(entry + 4, 4);
        const int size = type == 3 ? 2 : 4;
        std::vector<std::uint64_t> values;
        if ((type != 3 && type != 4) || std::uint64_t{count} * size > bytes.size()) return values;
        const std::uint64_t at = std::uint64_t{count} * size <= 4 ? entry + 8 : read(entry + 8, 4);
        for (std::uint32_t i = 0; i < count; ++i) values.push_back(read(at + i * size, size));
        return values;
    };
    const std::size_t directory = read(4, 4);
    const std::size_t entries = read(directory, 2);
    if (directory < 8 || entries == 0 || directory + 2 + 12 * entries > bytes.size()) {
        description.problem =
            "the picture is damaged or cut short (its directory is not within the file)";
        return;
    }
    std::optional<std::int64_t> width, height;
    std::vector<std::uint64_t> offsets, counts;
    for (std::size_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        const std::uint32_t tag = read(entry, 2), type = read(entry + 2, 2);
        const std::int64_t value = type == 3 ? read(entry + 8, 2) : read(entry + 8, 4);
        if (tag == 256) width = value;
        if (tag == 257) height = value;
        if (tag == 274 && value >= 1 && value <= 8)
            description.orientation = static_cast<int>(value);
        if (tag == 273 || tag == 324) offsets = valuesOf(entry);  // strip or tile offsets
        if (tag == 279 || tag == 325) counts = valuesOf(entry);   // their byte counts
    }
    if (width && height) description.size = PixelSize{*width, *height};
    for (std::size_t i = 0; i < offsets.size() && i < counts.size(); ++i)
        if (offsets[i] > bytes.size() || counts[i] > bytes.size() - offsets[i]) {
            description.problem =
                "the picture is damaged or cut short (its image data runs past "
                "the end of the file)";
            return;
        }
}

}  // namespace kromatex::formats
