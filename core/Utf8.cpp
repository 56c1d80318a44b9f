/*
 * Converts between UTF-8 bytes and code points, putting U+FFFD in place of whatever is invalid, so
 * neither direction reports failure. Decoding takes a length from the lead byte, gathers the
 * continuation bytes, then checks the resulting value. Encoding appends one code point at a time.
 */
#include "Utf8.h"

namespace kromatex {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
    std::u32string codePoints;
    codePoints.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Length 0 marks a continuation byte standing where a lead should be.
        std::size_t length = lead < 0x80    ? 1
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 0;
        char32_t value = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
        // The length check must come before the loop, which would otherwise read past the end of
        // the text.
        bool valid = length != 0 && lead < 0xF5 && at + length <= text.size();
        for (std::size_t i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            valid = isContinuation(next);
            value = (value << 6) | (next & 0x3F);
        }
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms: C0 80 yields 0, below the 0x80 that two bytes must reach.
        valid = valid && value >= kSmallest[length] && value <= 0x10FFFF &&
                !(value >= 0xD800 && value <= 0xDFFF);
        codePoints.push_back(valid ? value : kReplacementCharacter);
        // After an error only one byte is skipped, so a valid character behind it survives: E2 82
        // 41 gives two U+FFFD, then 'A'.
        at += valid ? length : 1;
    }
    return codePoints;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = kReplacementCharacter;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    // One byte per code point is exact for ASCII; other text makes the string grow.
    out.reserve(text.size());
    for (const char32_t c : text) appendUtf8(out, c);
    return out;
}

}  // namespace kromatex
