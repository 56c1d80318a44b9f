/*
 * Writes and checks a mark, kept in a PNG text chunk or a WebP XMP packet, that can carry a digest
 * of the picture data. Reading finds the mark, parses its text with readMarkText and, for a digest
 * mark, walks the file's chunks to compute the digest anew and compare. File bytes come through a
 * ReadAt callback, so large data is read in pieces. The mark's own chunk stays outside the digest,
 * so a WebP can be written with a zero digest first and completed in place by writeWebpDigest.
 */
#include "PageMark.h"

#include "ByteReading.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace kromatex::formats {

namespace {

constexpr std::string_view kKeyword = "Software";
constexpr std::string_view kPlainText = "kromatex";
// The digest mark's text: "kromatex page " and the digest in 16 hexadecimal digits.
constexpr std::string_view kDigestText = "kromatex page ";
constexpr std::size_t kDigits = 16;

// PNG's checksum (ISO 3309), over a chunk's type and data.
std::uint32_t crcOf(std::string_view bytes) {
    // Built once, on the first call: each entry is the checksum step for one byte value, worked
    // out bit by bit from the lowest.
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

// Pads with zeros to 16 digits, so each digest gives a mark of the same length; writeWebpDigest
// can overwrite a mark in place because of that.
std::string hexadecimal(std::uint64_t digest) {
    char digits[kDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(digest));
    return digits;
}

std::optional<std::uint64_t> digestOf(std::string_view digits) {
    // Exactly 16 lowercase digits, as hexadecimal writes them: at 4 bits each they fill the 64-bit
    // value without overflow.
    if (digits.size() != kDigits ||
        digits.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : digits)
        value =
            value << 4 | static_cast<std::uint64_t>(digit <= '9' ? digit - '0' : digit - 'a' + 10);
    return value;
}

// The packet before and after the tool's name; the name is "kromatex" (pages written before the
// digest) or the digest text.
constexpr std::string_view kPacketStart =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
    "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"";
constexpr std::string_view kPacketEnd = "\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>";

PageMarkRead readMarkText(std::string_view text) {
    if (text == kPlainText) return {PageMarkRead::Kind::Plain, 0};
    if (!text.starts_with(kDigestText)) return {};
    const auto digest = digestOf(text.substr(kDigestText.size()));
    return digest ? PageMarkRead{PageMarkRead::Kind::Digest, *digest} : PageMarkRead{};
}

// Walks a RIFF or PNG file's chunks from `at`, each told to `visit` with its type and where its
// data lies; false where a chunk runs past the end of the file.
template <typename Visit>
bool walkChunks(const ReadAt& read, std::uint64_t size, std::uint64_t at, bool png, Visit visit) {
    while (at < size) {
        const std::vector<std::uint8_t> header = read(at, 8);
        if (header.size() < 8) return false;
        // PNG puts a big-endian length before the type, RIFF the type before a little-endian
        // length.
        const std::uint64_t length = png ? be(header, 0, 4) : le(header, 4, 4);
        const std::string_view type(reinterpret_cast<const char*>(header.data()) + (png ? 4 : 0),
                                    4);
        // A PNG chunk ends with a 4-byte checksum, a RIFF chunk of odd length with a pad byte: 5
        // bytes of data in a chunk at 12 put the next RIFF chunk at 12 + 8 + 5 + 1 = 26.
        const std::uint64_t next = at + 8 + length + (png ? 4 : length & 1);
        // The last RIFF chunk may lack its pad byte, so the next position may pass the end by one
        // there. Checking before the visit keeps the data told to the visitor inside the file's
        // size.
        if (next > size + (png ? 0 : length & 1)) return false;
        visit(type, at, length);
        if (png && type == "IEND") return true;
        at = next;
    }
    return true;
}

// Adds `length` bytes from `at` to the digest, in pieces.
void addBytes(PageDigest& digest, const ReadAt& read, std::uint64_t at, std::uint64_t length) {
    constexpr std::uint64_t kPiece = 1 << 20;
    for (std::uint64_t done = 0; done < length;) {
        const std::vector<std::uint8_t> piece =
            read(at + done, static_cast<std::size_t>(std::min(kPiece, length - done)));
        // An empty read ends the loop, which could not advance otherwise; a short one is followed
        // by another from where it stopped.
        if (piece.empty()) return;
        digest.add(piece);
        done += piece.size();
    }
}

// Where a WebP's XMP chunk's data lies, and its length; none without one.
std::optional<std::pair<std::uint64_t, std::uint64_t>> webpPacketPlace(const ReadAt& read,
                                                                       std::uint64_t size) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> place;
    walkChunks(read, size, 12, false,
               [&](std::string_view type, std::uint64_t at, std::uint64_t length) {
                   // The first XMP chunk counts; the 8 steps over its type and length.
                   if (type == "XMP " && !place) place = std::pair{at + 8, length};
               });
    return place;
}

}  // namespace

std::vector<std::uint8_t> pageMarkChunk(std::uint64_t digest) {
    const std::string typed =
        "tEXt" + std::string(kKeyword) + '\0' + std::string(kDigestText) + hexadecimal(digest);
    // Its length, its type and data, its checksum: made at its size, where growing it from empty
    // makes GCC 12 warn of a write out of bounds that cannot happen.
    std::vector<std::uint8_t> chunk(4 + typed.size() + 4);
    const auto put = [&chunk](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i)
            chunk[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    // The length field counts the data without the type, while the checksum covers both: the typed
    // text is 4 + 8 + 1 + 14 + 16 = 43 bytes, so the length is 39 and the whole chunk 51.
    put(0, static_cast<std::uint32_t>(typed.size() - 4));
    std::copy(typed.begin(), typed.end(), chunk.begin() + 4);
    put(4 + typed.size(), crcOf(typed));
    return chunk;
}

PageMarkRead readPngMark(std::string_view textChunkData) {
    const std::size_t nul = textChunkData.find('\0');
    if (nul == std::string_view::npos || textChunkData.substr(0, nul) != kKeyword) return {};
    return readMarkText(textChunkData.substr(nul + 1));
}

std::string webpPageMark(std::uint64_t digest) {
    return std::string(kPacketStart) + std::string(kDigestText) + hexadecimal(digest) +
           std::string(kPacketEnd);
}

PageMarkRead readWebpMark(std::span<const std::uint8_t> xmpChunkData) {
    const std::string_view packet(reinterpret_cast<const char*>(xmpChunkData.data()),
                                  xmpChunkData.size());
    // The size check refuses a packet whose start and end overlap, where the subtraction below
    // would wrap.
    if (!packet.starts_with(kPacketStart) || !packet.ends_with(kPacketEnd) ||
        packet.size() < kPacketStart.size() + kPacketEnd.size())
        return {};
    return readMarkText(packet.substr(kPacketStart.size(),
                                      packet.size() - kPacketStart.size() - kPacketEnd.size()));
}

ReadAt readerOf(std::span<const std::uint8_t> bytes) {
    // Holds the span, not a copy, so the bytes must outlive the reader. A read past the end gives
    // nothing, one across it gives what is left.
    return [bytes](std::uint64_t offset, std::size_t size) {
        if (offset >= bytes.size()) return std::vector<std::uint8_t>();
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        return std::vector<std::uint8_t>(
            from, from + static_cast<std::ptrdiff_t>(
                             std::min<std::uint64_t>(size, bytes.size() - offset)));
    };
}

std::optional<std::uint64_t> pageDataDigest(bool webp, const ReadAt& read, std::uint64_t size) {
    PageDigest digest;
    const bool whole = walkChunks(
        read, size, webp ? 12 : 8, !webp,
        [&](std::string_view type, std::uint64_t at, std::uint64_t length) {
            // PNG adds just the data of its IDAT chunks; WebP adds each picture chunk's type and
            // length too, hence the 8 more bytes.
            if (!webp && type == "IDAT") addBytes(digest, read, at + 8, length);
            if (webp && (type == "ANMF" || type == "VP8 " || type == "VP8L" || type == "ALPH"))
                addBytes(digest, read, at, 8 + length);
        });
    return whole ? std::optional(digest.value()) : std::nullopt;
}

PageMarkRead verifiedPageMark(bool webp, const ReadAt& read, std::uint64_t size) {
    PageMarkRead mark;
    if (webp) {
        const auto place = webpPacketPlace(read, size);
        constexpr std::uint64_t kLongestPacket = 1024;
        if (!place || place->second > kLongestPacket) return {};
        mark = readWebpMark(read(place->first, static_cast<std::size_t>(place->second)));
    } else {
        // The text chunk is looked for at this one place; 64 bytes are enough for the 51 that
        // pageMarkChunk makes.
        const std::vector<std::uint8_t> chunk = read(kPngHeaderBytes, 64);
        const std::uint64_t length = be(chunk, 0, 4);
        if (chunk.size() < 8 || std::memcmp(&chunk[4], "tEXt", 4) != 0 || 8 + length > chunk.size())
            return {};
        mark = readPngMark(std::string_view(reinterpret_cast<const char*>(&chunk[8]),
                                            static_cast<std::size_t>(length)));
    }
    // A file whose chunks cannot be walked gives no digest, which compares unequal to any value,
    // so its digest mark is refused too.
    if (mark.kind == PageMarkRead::Kind::Digest && pageDataDigest(webp, read, size) != mark.digest)
        return {};
    return mark;
}

bool writeWebpDigest(std::vector<std::uint8_t>& file) {
    const ReadAt read = readerOf(file);
    const auto place = webpPacketPlace(read, file.size());
    const std::optional<std::uint64_t> digest = pageDataDigest(true, read, file.size());
    const std::string placeholder = webpPageMark(0);
    // Only an untouched placeholder is overwritten; the lengths are compared first so that memcmp
    // stays inside the chunk.
    if (!place || !digest || place->second != placeholder.size() ||
        std::memcmp(&file[place->first], placeholder.data(), placeholder.size()) != 0)
        return false;
    const std::string mark = webpPageMark(*digest);
    std::memcpy(&file[place->first], mark.data(), mark.size());
    return true;
}

}  // namespace kromatex::formats
