#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A PNG page of ours carries a text chunk of its own, so that it can be told apart from a picture
// of the user's: a page may replace a page, never a picture.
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

}  // namespace kromatex::formats
