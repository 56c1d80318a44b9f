/*
 * Turns Windows error codes into text fit for a message. The HRESULT form first asks the DWORD
 * form for the system's words, then tries the imaging codecs' table, and last shows the code in
 * hexadecimal.
 */
#include "SystemText.h"

#include <cstdint>
#include <cwchar>

namespace kromatex::win {

std::wstring systemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in `buffer`, hence the cast; LocalFree
    // below releases it, and does nothing if the call failed and left null. Inserts such as %1
    // stay as they are, there being no arguments for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The HRESULT form recognises this fallback by its "error " prefix, so the two must change
    // together.
    std::wstring message =
        length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

namespace {

// The imaging codecs' failures that a damaged or unusual file gives, which the system has no
// words for.
const wchar_t* imagingCodecsWords(HRESULT result) {
    // HRESULT is signed and these codes have the top bit set, so they are compared as unsigned
    // numbers.
    switch (static_cast<std::uint32_t>(result)) {
        case 0x88982F07:
            return L"its kind is not one the system's decoders know";
        case 0x88982F50:
            return L"the system has no decoder for it";
        case 0x88982F51:
            return L"its size is out of range";
        case 0x88982F60:
            return L"its picture is damaged";
        case 0x88982F61:
            return L"its header is damaged";
        case 0x88982F62:
            return L"a frame is missing";
        case 0x88982F63:
            return L"its metadata's header is damaged";
        case 0x88982F70:
            return L"its data is damaged";
        case 0x88982F72:
            return L"it ends too soon";
        case 0x88982F80:
            return L"its pixel format is not supported";
        case 0x88982F8F:
            return L"a part of it has an unexpected size";
        default:
            return nullptr;
    }
}

}  // namespace

// A run of control characters becomes one space, and none at the start: "a\r\n\tb\n" gives "a b".
// Spaces already in the text are kept, except at the end.
std::wstring oneLine(std::wstring_view text) {
    std::wstring line;
    for (const wchar_t c : text) {
        const bool control = c < 0x20 || c == 0x7F;
        if (!control)
            line += c;
        else if (!line.empty() && line.back() != L' ')
            line += L' ';
    }
    while (!line.empty() && line.back() == L' ') line.pop_back();
    return line;
}

std::wstring systemMessage(HRESULT result) {
    std::wstring message = systemMessage(static_cast<DWORD>(result));
    if (message.starts_with(L"error ")) {
        if (const wchar_t* words = imagingCodecsWords(result)) return words;
        // Room enough: "0x", eight digits and the closing null take 11 of the 16.
        wchar_t code[16];
        swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
        message = L"error " + std::wstring(code);
    }
    return message;
}

std::wstring failedCall(std::wstring_view what, DWORD error) {
    return std::wstring(what) + L": " + systemMessage(error);
}

}  // namespace kromatex::win
