/*
 * Converts text between UTF-8, UTF-16 and code points, and fetches window texts and system error
 * messages as strings. Both UTF-8 directions go through code points, so surrogate pairs are joined
 * in codePoints and split in appendUtf16.
 */
#include "Text.h"

#include "Utf8.h"

#include <cwchar>

namespace kromatex::ui {

std::string toUtf8(std::wstring_view text) {
    return encodeUtf8(codePoints(text));
}

void appendUtf16(std::wstring& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<wchar_t>(codePoint);
    } else {
        // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
        // 0x200, give 0xDE00.
        out += static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
        out += static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    }
}

std::wstring fromUtf8(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (const char32_t c : decodeUtf8(text)) appendUtf16(wide, c);
    return wide;
}

std::u32string codePoints(std::wstring_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char32_t unit = text[at];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
            // The ++at consumes the low half as well, so the loop does not meet it again as a lone
            // surrogate.
            points += 0x10000 + ((unit - 0xD800) << 10) + (text[++at] - 0xDC00);
        } else {
            points += (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacementCharacter : unit;
        }
    }
    return points;
}

std::wstring windowText(HWND window) {
    // One more than the length, for the terminating null that GetWindowTextW writes; the resize
    // then cuts the text to the characters really copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring systemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence LocalFree below; on failure it stays null, which
    // LocalFree accepts. Inserts are ignored because no arguments are supplied for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message =
        length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

std::wstring systemMessage(HRESULT result) {
    std::wstring message = systemMessage(static_cast<DWORD>(result));
    // The prefix marks the fallback of the other overload, whose decimal number is replaced by
    // hex: "error 0x80040200" instead of "error 2147746304".
    if (message.starts_with(L"error ")) {
        wchar_t code[16];
        swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
        message = L"error " + std::wstring(code);
    }
    return message;
}

}  // namespace kromatex::ui
