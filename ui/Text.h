#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kromatex::ui {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
// Appends one code point as UTF-16: a surrogate pair beyond the basic plane.
void appendUtf16(std::wstring& out, char32_t codePoint);
// Code points of a UTF-16 text: a surrogate pair is one, a lone surrogate becomes U+FFFD.
std::u32string codePoints(std::wstring_view text);

std::wstring windowText(HWND window);

// The system's words for an error code, without the trailing line break.
std::wstring systemMessage(DWORD error);
std::wstring systemMessage(HRESULT result);

}  // namespace kromatex::ui
