#include "HtmlText.h"

#include "Utf8.h"

#include <algorithm>
#include <cstdint>

namespace kromatex {

std::string htmlCharacter(char32_t c) {
    switch (c) {
        case U'&':
            return "&amp;";
        case U'<':
            return "&lt;";
        case U'>':
            return "&gt;";
        default:
            break;
    }
    if (c < 0x21 || c == 0x7F) return "&nbsp;";
    if (c < 0x7F) return std::string(1, static_cast<char>(c));
    const bool representable = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    return numericReference(representable ? c : kReplacementCharacter);
}

std::string numericReference(char32_t c) {
    return "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
}

std::string asciiText(std::string_view utf8) {
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (std::all_of(utf8.begin(), utf8.end(), ascii)) return std::string(utf8);
    std::string text;
    text.reserve(utf8.size() + utf8.size() / 2);
    for (const char32_t c : decodeUtf8(utf8)) {
        if (c < 0x80)
            text += static_cast<char>(c);
        else
            text += numericReference(c);
    }
    return text;
}

}  // namespace kromatex
