/*
 * Works on paths as text, before a file is opened: strips quotes, makes paths absolute, spots
 * device names and keeps final dots and spaces in names. The last two build on fullPath, which
 * gives an empty string on failure.
 */
#include "PathNames.h"

#include <windows.h>

namespace kromatex::win {

std::wstring unquotedPath(std::wstring_view text) {
    // A quote in between leaves the text as it is: "a" "b" is not one quoted path.
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"' &&
        text.substr(1, text.size() - 2).find(L'"') == std::wstring_view::npos)
        return std::wstring(text.substr(1, text.size() - 2));
    return std::wstring(text);
}

std::wstring fullPath(std::wstring_view path) {
    const std::wstring named(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(named.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        // When the buffer is too small, the length returned includes the final null: a
        // 300-character path asks for 301, and the next call returns 300, which fits.
        full.resize(length);
    }
}

bool namesADevice(std::wstring_view path) {
    // Windows resolves a reserved name such as NUL to \\.\NUL.
    return !path.empty() && !path.starts_with(L"\\\\") && fullPath(path).starts_with(L"\\\\.\\");
}

std::wstring openablePath(std::wstring_view path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    const std::wstring_view name =
        separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    if (name.empty() || name == L"." || name == L".." || path.starts_with(L"\\\\") ||
        (name.back() != L'.' && name.back() != L' '))
        return std::wstring(path);
    const std::wstring_view folder = separator == std::wstring_view::npos
                                         ? std::wstring_view(L".")
                                         : path.substr(0, separator + 1);
    std::wstring full = fullPath(folder);
    if (full.empty() || full.starts_with(L"\\\\")) return std::wstring(path);
    if (full.back() != L'\\') full += L'\\';
    return L"\\\\?\\" + full + std::wstring(name);
}

}  // namespace kromatex::win
