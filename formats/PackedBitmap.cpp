/*
 * Builds a 14-byte file header from the bitmap header's own fields and puts the packed bytes
 * unchanged behind it, once the header, masks and colours are known to fit.
 */
#include "PackedBitmap.h"

#include "ByteReading.h"

namespace kromatex::formats {

std::optional<std::vector<std::uint8_t>> bitmapFileOfPackedBitmap(
    std::span<const std::uint8_t> packed) {
    if (packed.size() < 40) return std::nullopt;
    const std::uint32_t header = le(packed, 0, 4), compression = le(packed, 16, 4),
                        used = le(packed, 32, 4), bits = le(packed, 14, 2);
    // After the header: the masks of a bitfields bitmap with the short header, and the colours.
    const std::uint32_t masks =
        header == 40 && (compression == 3 || compression == 6) ? (compression == 3 ? 12 : 16) : 0;
    // A colour count of 0 means a full table up to 8 bits: 256 colours at 8 bits, so behind a
    // 40-byte header the pixels begin at 14 + 40 + 1024 = 1078.
    const std::uint64_t colours = used ? used : bits <= 8 ? std::uint64_t{1} << bits : 0;
    const std::uint64_t offset = 14 + std::uint64_t{header} + masks + 4 * colours;
    // The last test keeps the 32-bit file size from wrapping.
    if (header < 40 || offset > 14 + packed.size() || packed.size() > 0xFFFFFFFFu - 14)
        return std::nullopt;
    std::vector<std::uint8_t> file(14);
    const auto put = [&file](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(14 + packed.size()));
    put(10, static_cast<std::uint32_t>(offset));
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

}  // namespace kromatex::formats
