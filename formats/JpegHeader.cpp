#include "HeaderReaders.h"

#include <vector>

namespace kromatex::formats {

namespace {

// The first start-of-frame marker holds the size, and says whether the pixels come in several
// scans (progressive), which the decoder holds whole until the last.
std::optional<PixelSize> frameSize(Bytes bytes, bool& progressive) {
    for (std::size_t at = 2; at + 9 < bytes.size();) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            progressive = (marker & 3) == 2;  // SOF2, SOF6, SOF10, SOF14
            return PixelSize{be(bytes, at + 7, 2), be(bytes, at + 5, 2)};
        }
        at += 2 + be(bytes, at + 2, 2);
    }
    return std::nullopt;
}

// The Exif orientation, and the ICC profile that APP2 segments carry in numbered chunks (kept
// only when every chunk is there).
void readSegments(Bytes bytes, PictureDescription& description) {
    constexpr std::string_view kIcc{"ICC_PROFILE\0", 12};
    std::vector<std::vector<std::uint8_t>> chunks;
    bool exifSeen = false;
    for (std::size_t at = 2; at + 4 <= bytes.size();) {
        if (bytes[at] != 0xFF) break;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;  // the pixels start: no segment after them
        const std::size_t length = be(bytes, at + 2, 2);
        const std::size_t data = at + 4;
        // A length under 2 would wrap around in the subtraction for the subspan.
        if (length < 2 || data + length - 2 > bytes.size()) break;
        const Bytes segment = bytes.subspan(data, length - 2);
        if (marker == 0xE1 && !exifSeen && startsWith(segment, std::string_view("Exif\0\0", 6))) {
            exifSeen = true;
            description.orientation = exifOrientation(segment.subspan(6));
        }
        if (marker == 0xE2 && segment.size() > kIcc.size() + 2 && startsWith(segment, kIcc)) {
            const std::size_t number = segment[12], count = segment[13];
            if (chunks.empty() && count > 0) chunks.resize(count);
            // The first chunk fixes the count; chunks that disagree are ignored, and a repeated
            // number replaces the earlier bytes.
            if (number >= 1 && number <= chunks.size() && count == chunks.size())
                chunks[number - 1].assign(segment.begin() + 14, segment.end());
        }
        at += 2 + length;
    }
    if (chunks.empty()) return;
    EmbeddedProfile profile;
    for (const auto& chunk : chunks) {
        // A stored chunk holds at least one byte, so an empty one is a gap, and the whole profile
        // is dropped.
        if (chunk.empty()) return;
        profile.bytes.insert(profile.bytes.end(), chunk.begin(), chunk.end());
    }
    description.profile = std::move(profile);
}

}  // namespace

void readJpegHeader(Bytes bytes, PictureDescription& description) {
    description.size = frameSize(bytes, description.progressive);
    readSegments(bytes, description);
    description.canBeTransparent = false;
}

}  // namespace kromatex::formats
