#pragma once

#include "Utf16.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace kromatex::win {

inline std::string toUtf8(std::wstring_view text) {
    return utf8FromUtf16(text);
}
inline std::wstring fromUtf8(std::string_view text) {
    return utf16FromUtf8<wchar_t>(text);
}
inline std::u32string codePoints(std::wstring_view text) {
    return decodeUtf16(text);
}

// The system's words for an error code, without the trailing line break.
std::wstring systemMessage(DWORD error);
std::wstring systemMessage(HRESULT result);

// Words from elsewhere (a library, another process) as one line: each run of line breaks, tabs
// and other control characters one space, none at either end.
std::wstring oneLine(std::wstring_view text);

// What failed and the system's words for why: "ResumeThread: Access denied.", with the error the
// last call left unless another is named.
std::wstring failedCall(std::wstring_view what, DWORD error = GetLastError());

}  // namespace kromatex::win
