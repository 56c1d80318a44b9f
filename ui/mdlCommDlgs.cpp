/*
 * Shows the system's open and save dialogs. Both requests go through showFileDialog, which lends
 * the dialog a fixed buffer for the path and returns the choice without surrounding blanks.
 * Cancelling and failing look the same to the caller.
 */
#include "mdlCommDlgs.h"

#include <commdlg.h>

#include <cmath>

namespace kromatex::ui::mdlCommDlgs {

namespace {

constexpr DWORD kBufferSize = 255;  // 254 characters and the terminator

std::wstring blankBuffer() {
    return std::wstring(kBufferSize - 1, L' ');  // the terminator comes with the string
}

std::wstring trimmedBlanks(std::wstring_view text) {
    const std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos) return {};
    // For two blanks, "ab" and a blank, first is 2 and the last is 3, so 2 characters are kept.
    return std::wstring(text.substr(first, text.find_last_not_of(L' ') - first + 1));
}

}  // namespace

std::wstring showFileDialog(HWND owner, short kind, std::wstring_view title,
                            std::wstring_view filter, std::wstring_view initialDir, double flags,
                            std::wstring defaultExt, std::wstring_view fileName,
                            DWORD filterIndex) {
    std::wstring file = blankBuffer(), fileTitle = blankBuffer();
    if (!fileName.empty() && fileName.size() < kBufferSize) {
        file.assign(fileName);
        // Assigning shrank the string, so it grows back to the 254 characters the dialog may fill;
        // the NULs end the suggestion right after the name.
        file.resize(kBufferSize - 1, L'\0');
    }
    // The filter's copy keeps its inner NULs, and its own terminator adds the second NUL that ends
    // the list.
    const std::wstring filterText(filter), initialDirText(initialDir), titleText(title);
    OPENFILENAMEW record{};
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    record.hwndOwner = owner;
    record.hInstance = GetModuleHandleW(nullptr);
    record.lpstrFilter = filterText.c_str();
    record.nFilterIndex = filterIndex;
    record.lpstrFile = file.data();
    record.nMaxFile = kBufferSize;
    record.lpstrFileTitle = fileTitle.data();
    record.nMaxFileTitle = kBufferSize;
    record.lpstrInitialDir = initialDirText.c_str();
    record.lpstrTitle = titleText.c_str();
    // By way of a signed integer a negative number keeps its bits: -1 becomes 0xFFFFFFFF.
    record.Flags = static_cast<DWORD>(static_cast<std::int32_t>(std::nearbyint(flags)));
    record.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    const BOOL chosen = kind == 1 ? GetOpenFileNameW(&record) : GetSaveFileNameW(&record);
    if (!chosen) return {};
    // Cut at the first NUL, then trimmed, so nothing left in the buffer behind the path is
    // returned.
    return trimmedBlanks(std::wstring_view(file.c_str()));
}

std::wstring browseForPicture(HWND owner, const std::wstring& folder) {
    return showFileDialog(owner, 1, L"browse for img..", kPictureFilter, folder, 0x00081804, L"",
                          {}, kEveryPictureFilter);
}

std::wstring askForPagePath(HWND owner, const std::wstring& folder, const std::wstring& fileName) {
    using namespace std::string_view_literals;
    return showFileDialog(owner, 0, L"make html", L"html file\0*.html\0PNG picture\0*.png\0"sv,
                          folder, 0x00081806, L"html", fileName);
}

}  // namespace kromatex::ui::mdlCommDlgs
