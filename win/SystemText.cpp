/*
 * Turns Windows error codes into readable text, falling back to the number where the system has no
 * words for it.
 */
#include "SystemText.h"

#include <cwchar>

namespace kromatex::win {

std::wstring systemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, which LocalFree releases below. Inserts are ignored because
    // no arguments are passed for them.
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
    // The fallback's decimal number is replaced by the hexadecimal form customary for an HRESULT.
    if (message.starts_with(L"error ")) {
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
