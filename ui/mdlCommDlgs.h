#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kromatex::ui::mdlCommDlgs {

// Asks for a file with the system's open dialog (`kind` 1) or save dialog (any other kind);
// the chosen path, or the empty text on cancel or failure. `filter` holds pairs of description
// and pattern list, each part followed by a NUL.
std::wstring showFileDialog(HWND owner, short kind, std::wstring_view title,
                            std::wstring_view filter, std::wstring_view initialDir, double flags,
                            std::wstring defaultExt);

// The two requests of the program: a picture to load, and where to save a page.
std::wstring browseForPicture(HWND owner);
std::wstring askForPagePath(HWND owner);

}  // namespace kromatex::ui::mdlCommDlgs
