#include "PageMark.h"

#include <array>
#include <string>

namespace kromatex::formats {

namespace {

// PNG's checksum (ISO 3309), over a chunk's type and data.
std::uint32_t crcOf(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> made{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::string markData() {
    return std::string(kPageMarkKeyword) + '\0' + std::string(kPageMarkText);
}

}  // namespace

std::vector<std::uint8_t> pageMarkChunk() {
    const std::string typed = "tEXt" + markData();
    std::vector<std::uint8_t> chunk;
    putBigEndian(chunk, static_cast<std::uint32_t>(typed.size() - 4));
    chunk.insert(chunk.end(), typed.begin(), typed.end());
    putBigEndian(chunk, crcOf(typed));
    return chunk;
}

bool isPageMark(std::string_view textChunkData) {
    return textChunkData == markData();
}

}  // namespace kromatex::formats
