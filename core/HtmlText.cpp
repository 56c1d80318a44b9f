/*
 * Turns characters and texts into ASCII for the page, and reads a colour attribute into a colour
 * value. Both text paths write what lies beyond ASCII through numericReference; only htmlCharacter
 * also escapes markup, so a text given to asciiText keeps its tags.
 */
#include "HtmlText.h"

#include "Utf8.h"

#include <algorithm>
#include <cstdint>

namespace kromatex {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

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
    // A run of plain spaces normally collapses in HTML, so the space (0x20) is replaced along with
    // the control characters.
    if (c < 0x21 || c == 0x7F) return "&nbsp;";
    if (c < 0x7F) return std::string(1, static_cast<char>(c));
    // Surrogates and values past 0x10FFFF are no characters; the replacement character's reference
    // keeps their cell filled.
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

std::optional<ColorValue> colorOfAttribute(std::string_view attribute) {
    if (attribute.size() != 7 || attribute[0] != '#') return std::nullopt;
    ColorValue color = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const int high = hexDigit(attribute[1 + 2 * channel]);
        const int low = hexDigit(attribute[2 + 2 * channel]);
        if (high < 0 || low < 0) return std::nullopt;
        // Red comes first in the text but lies in the lowest bits: "#FF8000" gives 0x0080FF.
        color |= (high * 16 + low) << (8 * channel);
    }
    return color;
}

}  // namespace kromatex
