#include "HeaderReaders.h"

#include <algorithm>

namespace kromatex::formats {

// The canvas size, whether it is animated (its frames and loop count), its colour profile and its
// Exif orientation, from the chunks of its RIFF container.
void readWebpHeader(Bytes bytes, PictureDescription& description) {
    const std::uint64_t end =
        std::min<std::uint64_t>(bytes.size(), 8 + std::uint64_t{le(bytes, 4, 4)});
    std::size_t frames = 0;
    for (std::uint64_t at = 12; at + 8 <= end;) {
        const std::string_view type(reinterpret_cast<const char*>(&bytes[at]), 4);
        const std::uint64_t length = le(bytes, at + 4, 4);
        if (at + 8 + length > end) break;
        const Bytes data =
            bytes.subspan(static_cast<std::size_t>(at + 8), static_cast<std::size_t>(length));
        if (type == "VP8X" && data.size() >= 10) {
            description.animated = (data[0] & 0x02) != 0;
            description.size =
                PixelSize{std::int64_t{le(data, 4, 3)} + 1, std::int64_t{le(data, 7, 3)} + 1};
        }
        // A simple file's one image: lossy, after its frame tag and start code; or lossless.
        if (type == "VP8 " && data.size() >= 10 && !description.size)
            description.size = PixelSize{le(data, 6, 2) & 0x3FFF, le(data, 8, 2) & 0x3FFF};
        if (type == "VP8L") description.lossless = true;
        if (type == "VP8L" && data.size() >= 5 && data[0] == 0x2F && !description.size) {
            const std::uint32_t bits = le(data, 1, 4);
            description.size =
                PixelSize{std::int64_t{bits & 0x3FFF} + 1, std::int64_t{(bits >> 14) & 0x3FFF} + 1};
        }
        // An animation: its loop count (the times it plays, 0 for ever) and each frame's chunk.
        if (type == "ANIM" && data.size() >= 6)
            description.plays = static_cast<int>(le(data, 4, 2));
        if (type == "ANMF") ++frames;
        if (type == "ICCP")
            description.profile = EmbeddedProfile{{data.begin(), data.end()}, false};
        if (type == "EXIF")  // some writers keep JPEG's "Exif" prefix
            description.orientation = exifOrientation(
                startsWith(data, std::string_view("Exif\0\0", 6)) ? data.subspan(6) : data);
        at += 8 + length + (length & 1);
    }
    if (description.animated) description.frameCount = std::max<std::size_t>(frames, 1);
}

}  // namespace kromatex::formats
