/*
 * Reads a whole text file, brings it to UTF-8 with CR LF line breaks and refuses what does not
 * decode exactly. The check is a round trip: the text is decoded, encoded again and compared, so
 * whatever the decoder had to replace shows as a difference. Exit code 1 goes with a file that
 * cannot be opened, 2 with one that is refused.
 */
#include "TextFile.h"

#include "PathNames.h"
#include "Utf16.h"
#include "Utf8.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kromatex::cli {

namespace {

constexpr const wchar_t* kNeither = L"is neither UTF-8 nor UTF-16 with a byte-order mark";

}  // namespace

TextFile readTextFile(const std::wstring& path) {
    // A device would read as an empty text, or wait at the console.
    if (win::namesADevice(path)) return {std::nullopt, L"is a device, not a file", 2};
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return {std::nullopt, L"the file cannot be read", 1};
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bool littleEndian = bytes.starts_with("\xFF\xFE"),
               bigEndian = bytes.starts_with("\xFE\xFF");
    if (littleEndian || bigEndian) {
        if (bytes.size() % 2 != 0) return {std::nullopt, L"the UTF-16 text is cut short", 2};
        std::u16string units;
        // Starts after the two bytes of the mark. The bytes 41 00 make 0x0041 in little-endian
        // order and 0x4100 in big-endian.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]),
                       second = static_cast<unsigned char>(bytes[i + 1]);
            units +=
                static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second);
        }
        const std::u32string points = decodeUtf16(std::u16string_view(units));
        std::u16string again;
        for (const char32_t point : points) appendUtf16(again, point);
        if (again != units) return {std::nullopt, kNeither, 2};  // a lone surrogate
        bytes = encodeUtf8(points);
    } else {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        if (encodeUtf8(decodeUtf8(bytes)) != bytes) return {std::nullopt, kNeither, 2};
    }
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            // Steps over the LF of a CR LF pair, so that the pair gives one break and not two.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text += "\r\n";
        } else {
            text += bytes[i];
        }
    }
    return {text, {}, 0};
}

}  // namespace kromatex::cli
