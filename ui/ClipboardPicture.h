#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kromatex::ui {

// What Ctrl+V finds on the clipboard, in the order it is looked for: a file copied in Explorer
// (the first picture of the list, by its name's extension), picture data (the registered "PNG"
// format, then CF_DIBV5, then CF_DIB, as a bitmap file's bytes), or text that names a file (in the
// quotes of "Copy as path" or not). The bytes are untrusted like any file's: only the decoder
// process reads them. Unreadable: the clipboard cannot be had now; Damaged: a bitmap on it is not
// whole.
struct ClipboardPicture {
    enum Kind { Nothing, File, Data, Unreadable, Damaged } kind = Nothing;
    std::wstring path;
    std::vector<std::uint8_t> bytes;
};

ClipboardPicture pictureOnClipboard(HWND owner);

}  // namespace kromatex::ui
