#pragma once

#include "Utf8.h"

#include <string>
#include <string_view>

// UTF-16 texts in whichever 16-bit character type the platform uses (char16_t, or wchar_t on
// Windows).
namespace kromatex {

template <typename Char>
concept Utf16Unit = sizeof(Char) == 2;

// Appends one code point: a surrogate pair beyond the basic plane, U+FFFD for a non-character.
template <Utf16Unit Char>
void appendUtf16(std::basic_string<Char>& out, char32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = kReplacementCharacter;
    if (codePoint < 0x10000) {
        out += static_cast<Char>(codePoint);
    } else {
        out += static_cast<Char>(0xD800 + ((codePoint - 0x10000) >> 10));
        out += static_cast<Char>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    }
}

// Code points of a UTF-16 text: a surrogate pair is one, a lone surrogate becomes U+FFFD.
template <Utf16Unit Char>
std::u32string decodeUtf16(std::basic_string_view<Char> text) {
    std::u32string points;
    points.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char32_t unit = static_cast<char16_t>(text[at]);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const char32_t next = at + 1 < text.size() ? static_cast<char16_t>(text[at + 1]) : 0;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            points += 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            ++at;
        } else {
            points += (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacementCharacter : unit;
        }
    }
    return points;
}

template <Utf16Unit Char>
std::basic_string<Char> utf16FromUtf8(std::string_view text) {
    std::basic_string<Char> out;
    out.reserve(text.size());
    for (const char32_t c : decodeUtf8(text)) appendUtf16(out, c);
    return out;
}

template <Utf16Unit Char>
std::string utf8FromUtf16(std::basic_string_view<Char> text) {
    return encodeUtf8(decodeUtf16(text));
}

}  // namespace kromatex
