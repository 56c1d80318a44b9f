/*
 * Looks for the orientation tag in the first directory of Exif's TIFF structure, in either byte
 * order, and falls back to 1.
 */
#include "HeaderReaders.h"

namespace kromatex::formats {

int exifOrientation(Bytes tiff) {
    if (tiff.size() < 8 || (tiff[0] != 'I' && tiff[0] != 'M')) return 1;
    const bool little = tiff[0] == 'I';
    const auto read = [&](std::size_t offset, int size) {
        return little ? le(tiff, offset, size) : be(tiff, offset, size);
    };
    const std::size_t directory = read(4, 4);
    const std::size_t entries = read(directory, 2);
    // The count is not relied on: an entry's 12 bytes must lie whole within the data, or the
    // search ends.
    for (std::size_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (read(entry, 2) == 0x0112) {
            // Browsers honour the tag as Exif defines it, one SHORT, and no other.
            constexpr std::uint32_t kShort = 3;
            if (read(entry + 2, 2) != kShort || read(entry + 4, 4) != 1) return 1;
            // A single SHORT fills the first two of the four value bytes.
            const int orientation = static_cast<int>(read(entry + 8, 2));
            return orientation >= 1 && orientation <= 8 ? orientation : 1;
        }
    }
    return 1;
}

}  // namespace kromatex::formats
