#pragma once

#include <windows.h>

#include <functional>
#include <iterator>
#include <string>
#include <string_view>

namespace kromatex::ui::mdlCommDlgs {

// Why a path chosen in the save dialog cannot be taken, in words the dialog shows before it
// lets the user choose again; empty where it can.
using PathRefusal = std::function<std::wstring(const std::wstring& path)>;

// Asks for a file with the system's open dialog (`kind` 1) or save dialog (any other kind);
// the chosen path, or the empty text on cancel or failure. `filter` holds pairs of description
// and pattern list, each part followed by a NUL; `fileName`, when given, is the name the dialog
// suggests; the dialog opens on the pair `filterIndex` (from 1). In the save dialog, picking
// another type gives the name in the box that type's extension, as the system's dialogs of other
// programs do, and a path that `refusal` refuses is not taken.
std::wstring showFileDialog(HWND owner, short kind, std::wstring_view title,
                            std::wstring_view filter, std::wstring_view initialDir, double flags,
                            std::wstring defaultExt, std::wstring_view fileName = {},
                            DWORD filterIndex = 1, const PathRefusal& refusal = {});

// The kinds of picture the browse dialog offers: the classic ones first, then every kind the
// program reads (which it opens on), then all files.
inline constexpr wchar_t kPictureFilterText[] =
    L"img file\0*.jpg;*.gif;*.ico;*.bmp;*.cur;*.wmf;*.jpeg\0"
    L"every picture kromatex reads\0"
    L"*.jpg;*.jpeg;*.gif;*.ico;*.bmp;*.cur;*.wmf;*.png;*.tif;*.tiff;*.emf;*.webp;*.heic;*.heif;"
    L"*.avif;*.jxl\0"
    L"All files (*.*)\0*.*\0";
constexpr std::wstring_view kPictureFilter{kPictureFilterText, std::size(kPictureFilterText) - 1};
constexpr DWORD kEveryPictureFilter = 2;

// The two requests of the program: a picture to load, the dialog open in `folder`; and where to
// save a page, in `folder`, suggesting `fileName`.
std::wstring browseForPicture(HWND owner, const std::wstring& folder);
std::wstring askForPagePath(HWND owner, const std::wstring& folder, const std::wstring& fileName,
                            const PathRefusal& refusal = {});

}  // namespace kromatex::ui::mdlCommDlgs
