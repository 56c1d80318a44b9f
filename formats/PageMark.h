#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A PNG page of ours carries a text chunk of its own, and a WebP page an XMP packet that names the
// program as its maker, so that it can be told apart from a picture of the user's: a page may
// replace a page, never a picture. The mark holds a digest of the page's pixel data (a PNG's IDAT
// stream, a WebP's frames), so that an edit which carries the mark over does not carry its
// claim: a file whose data no longer matches its mark is the user's.
namespace kromatex::formats {

// Where the mark goes: after the signature and the header chunk (IHDR), which every PNG begins
// with, 33 bytes in all.
constexpr std::size_t kPngHeaderBytes = 33;

// FNV-1a of 64 bits: the mark guards against edits, not against someone who forges it, which no
// digest without a secret could.
class PageDigest {
  public:
    void add(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t byte : bytes) value_ = (value_ ^ byte) * 0x100000001B3ull;
    }
    std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

// What a mark says: nothing of ours, the plain mark of the pages written before the digest, or
// the digest of the page's data.
struct PageMarkRead {
    enum class Kind { None, Plain, Digest } kind = Kind::None;
    std::uint64_t digest = 0;
};

// The tEXt chunk of the mark, with its length and checksum.
std::vector<std::uint8_t> pageMarkChunk(std::uint64_t digest);

// What a tEXt chunk's data says.
PageMarkRead readPngMark(std::string_view textChunkData);

// The XMP packet of a WebP page, its "XMP " chunk's data; of one size whatever the digest, so
// that the digest can be written into a finished file.
std::string webpPageMark(std::uint64_t digest);

// What an XMP chunk's data says: exactly one of our packets, or nothing.
PageMarkRead readWebpMark(std::span<const std::uint8_t> xmpChunkData);

// Reads up to `size` bytes of a file from `offset`; fewer where the file ends first.
using ReadAt = std::function<std::vector<std::uint8_t>(std::uint64_t offset, std::size_t size)>;

// Reads bytes held in memory.
ReadAt readerOf(std::span<const std::uint8_t> bytes);

// The digest of a page's pixel data, read by its chunks' headers: a PNG's IDAT chunks' data in
// order; a WebP's frames' chunks (ANMF, VP8, VP8L, ALPH) with their headers. None where the
// chunks do not lie within the file's `size` bytes.
std::optional<std::uint64_t> pageDataDigest(bool webp, const ReadAt& read, std::uint64_t size);

// What the mark of a PNG (`webp` false) or WebP file of `size` bytes says, read by its chunks:
// a PNG's where our writer puts it, right after the header; a WebP's XMP packet wherever it
// lies. A digest that is not that of the file's data is no mark of ours: the file was changed.
PageMarkRead verifiedPageMark(bool webp, const ReadAt& read, std::uint64_t size);

// Writes the digest into a finished WebP page's packet, which the encoder was given as
// webpPageMark(0): false where the file holds no such packet.
bool writeWebpDigest(std::vector<std::uint8_t>& file);

}  // namespace kromatex::formats
