#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A PNG page of ours carries a text chunk of its own, and a WebP page an XMP packet that names the
// program as its maker, so that it can be told apart from a picture of the user's: a page may
// replace a page, never a picture.
namespace kromatex::formats {

constexpr std::string_view kPageMarkKeyword = "Software";
constexpr std::string_view kPageMarkText = "kromatex";

// Where the mark goes: after the signature and the header chunk (IHDR), which every PNG begins
// with, 33 bytes in all.
constexpr std::size_t kPngHeaderBytes = 33;

// The tEXt chunk of the mark, with its length and checksum.
std::vector<std::uint8_t> pageMarkChunk();

// Whether a tEXt chunk's data is the mark.
bool isPageMark(std::string_view textChunkData);

// The XMP packet of a WebP page, its "XMP " chunk's data.
constexpr std::string_view kWebpPageMark =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
    "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"kromatex\"/>"
    "</rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>";

// Whether an XMP chunk's data is the mark: exactly its packet.
inline bool isWebpPageMark(std::span<const std::uint8_t> xmpChunkData) {
    return std::string_view(reinterpret_cast<const char*>(xmpChunkData.data()),
                            xmpChunkData.size()) == kWebpPageMark;
}

}  // namespace kromatex::formats
