#include "HeaderReaders.h"

#include <algorithm>

#include <array>

namespace kromatex::formats {

PictureKind heifKindOf(Bytes bytes) {
    if (bytes.size() < 16 || !std::equal(bytes.begin() + 4, bytes.begin() + 8, "ftyp"))
        return PictureKind::Unknown;
    const std::size_t boxEnd = std::min<std::size_t>(bytes.size(), be(bytes, 0, 4));
    bool heif = false;
    // The major brand, then the compatible ones after the minor version.
    for (std::size_t at = 8; at + 4 <= boxEnd; at += at == 8 ? 8 : 4) {
        const std::string_view brand(reinterpret_cast<const char*>(&bytes[at]), 4);
        if (brand == "avif" || brand == "avis") return PictureKind::Avif;
        constexpr std::array<std::string_view, 7> kHevc = {"heic", "heix", "heim", "heis",
                                                           "hevc", "hevx", "mif1"};
        for (const std::string_view hevc : kHevc) heif = heif || brand == hevc;
    }
    return heif ? PictureKind::Heif : PictureKind::Unknown;
}

// The largest image spatial extent ("ispe") among the first boxes: the primary image's size,
// or more, for the deadline and the memory budget (the decoder finds the exact one).
void readHeifHeader(Bytes bytes, PictureDescription& description) {
    const std::size_t searched = std::min<std::size_t>(bytes.size(), 1 << 16);
    std::uint64_t most = 0;
    for (std::size_t at = 4; at + 16 <= searched; ++at) {
        if (std::memcmp(&bytes[at], "ispe", 4) != 0) continue;
        const std::uint64_t width = be(bytes, at + 8, 4), height = be(bytes, at + 12, 4);
        if (width * height > most) {  // 32 bits a side: the product fits
            most = width * height;
            description.size =
                PixelSize{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
        }
    }
}

}  // namespace kromatex::formats
