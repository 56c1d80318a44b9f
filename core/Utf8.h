#pragma once

#include <string>
#include <string_view>

namespace kromatex {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Code points of a UTF-8 text; a malformed sequence becomes U+FFFD.
std::u32string decodeUtf8(std::string_view text);

void appendUtf8(std::string& out, char32_t codePoint);

std::string encodeUtf8(std::u32string_view text);

}  // namespace kromatex
