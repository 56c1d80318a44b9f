/*
 * Turns a text file of either use into UTF-8 with CR LF line breaks, or into a phrase saying why
 * it cannot and an exit code. The reader first tells devices, missing files and folders apart,
 * then takes in a bounded number of bytes. These become code points, which must encode back to the
 * same bytes to count as text. Only then is a message cut to its limit of characters and are the
 * line breaks rewritten.
 */
#include "TextFile.h"

#include "PathNames.h"
#include "Utf16.h"
#include "Utf8.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <variant>

namespace kromatex::cli {

namespace {

// Written to follow the file's name and a colon, which the caller puts before it.
constexpr const wchar_t* kNeither = L"is neither UTF-8 nor UTF-16 with a byte-order mark";

// The longest sequence of bytes a character takes, in UTF-8 and in UTF-16.
constexpr std::size_t kMostBytesACharacter = 4;

// The end of the last whole UTF-8 sequence of a text that was cut short.
std::size_t wholeUtf8(std::string_view bytes) {
    // Three bytes back are enough: a sequence of four that lacks its end has at most three bytes
    // here. With E2 82 at the end, the lead E2 is found at back = 2 and wants 3 bytes, so both are
    // dropped; with E2 82 AC it is found at back = 3 and nothing is.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    // An empty text, or one ending in three continuation bytes: nothing is dropped, and the check
    // in codePointsOf judges the bytes.
    return bytes.size();
}

// The code points of the file's bytes, or why they are no text. `cut`: the bytes end where the
// reading stopped, perhaps inside a character.
std::variant<std::u32string, const wchar_t*> codePointsOf(std::string bytes, bool cut) {
    const bool littleEndian = bytes.starts_with("\xFF\xFE"),
               bigEndian = bytes.starts_with("\xFE\xFF");
    std::u32string points;
    if (littleEndian || bigEndian) {
        if (cut) bytes.resize(bytes.size() & ~std::size_t{1});
        if (bytes.size() % 2 != 0) return L"the UTF-16 text is cut short";
        std::u16string units;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]),
                       second = static_cast<unsigned char>(bytes[i + 1]);
            units +=
                static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second);
        }
        // The cut may have parted a surrogate pair. Its first half left alone would fail the
        // comparison below and have a good file refused.
        if (cut && !units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00)
            units.pop_back();
        points = decodeUtf16(std::u16string_view(units));
        std::u16string again;
        for (const char32_t point : points) appendUtf16(again, point);
        if (again != units) return kNeither;  // a lone surrogate
    } else {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes = bytes.substr(3);
        if (cut) bytes = bytes.substr(0, wholeUtf8(bytes));
        points = decodeUtf8(bytes);
        if (encodeUtf8(points) != bytes) return kNeither;
    }
    // Plain English in UTF-16 without a mark is also valid UTF-8 (A is 41 00), so the comparison
    // above lets it through and only its NULs give it away.
    if (points.find(U'\0') != std::u32string::npos)
        return L"holds NUL characters, as UTF-16 without its byte-order mark does: save it as "
               L"UTF-8, or as UTF-16 with its mark";
    return points;
}

}  // namespace

TextFile readTextFile(const std::wstring& path, TextUse use) {
    // A device would read as an empty text, or wait at the console.
    if (win::namesADevice(path)) return {std::nullopt, L"is a device, not a file", 2};
    const DWORD attributes = GetFileAttributesW(win::openablePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES &&
        (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
        return {std::nullopt, L"no such file", 1};
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {std::nullopt, L"is a folder, not a text file", 1};
    std::ifstream in(std::filesystem::path(win::openablePath(path)), std::ios::binary);
    if (!in) return {std::nullopt, L"the file cannot be read", 1};
    // One byte more than may be used tells whether there is more.
    const std::size_t most = use == TextUse::Message
                                 ? kMostMessageCharacters * kMostBytesACharacter + 3
                                 : kMostHeaderBytes;
    std::string bytes(most + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets the stream's fail and end bits, which is the usual case
    // here; only bad() means a failed read.
    if (in.bad()) return {std::nullopt, L"the file cannot be read", 1};
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    const bool longer = bytes.size() > most;
    if (longer && use == TextUse::HeaderOrFooter)
        return {std::nullopt,
                L"is larger than a header or footer may be (" +
                    std::to_wstring(kMostHeaderBytes >> 20) + L" MiB)",
                2};
    if (longer) bytes.resize(most);
    auto decoded = codePointsOf(std::move(bytes), longer);
    if (const auto* problem = std::get_if<const wchar_t*>(&decoded))
        return {std::nullopt, *problem, 2};
    std::u32string& points = std::get<std::u32string>(decoded);
    const bool cut = use == TextUse::Message && (longer || points.size() > kMostMessageCharacters);
    // This only ever shortens: a file over the byte limit still gives at least this many
    // characters when each takes four bytes, as the limit's 3 extra bytes make up for UTF-8's
    // mark.
    if (cut) points.resize(kMostMessageCharacters);
    std::u32string text;
    text.reserve(points.size());
    // CR LF, a lone CR and a lone LF each become one CR LF. This comes after the cut, so the added
    // characters do not count against the message's limit.
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i] == U'\r' || points[i] == U'\n') {
            if (points[i] == U'\r' && i + 1 < points.size() && points[i + 1] == U'\n') ++i;
            text.push_back(U'\r');
            text.push_back(U'\n');
        } else {
            text += points[i];
        }
    }
    return {encodeUtf8(text), {}, 0, cut};
}

}  // namespace kromatex::cli
