/*
 * Copies a window's text into a string sized from its length.
 */
#pragma once

#include <windows.h>

#include <string>

namespace kromatex::ui {

inline std::wstring windowText(HWND window) {
    // The extra place is for the terminator GetWindowTextW writes.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace kromatex::ui
