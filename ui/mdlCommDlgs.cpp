/*
 * Runs the system's open and save dialogs through one function that returns the chosen path, with
 * two short callers that supply the program's filters. showFileDialog fills the record with
 * pointers to its own local strings, which stay alive until the dialog closes. For saving it also
 * passes a SaveDialog in lCustData; saveDialogHook stores that pointer when the dialog starts,
 * then uses it to change the name's extension with the type and to turn away refused paths.
 */
#include "mdlCommDlgs.h"

#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kromatex::ui::mdlCommDlgs {

namespace {

// The initial name: 254 blanks, which the dialog shows as an empty name.
constexpr std::size_t kBlanks = 254;
// Room for a path of any length the system allows, with its terminator.
constexpr DWORD kBufferSize = 32768;

std::wstring blankBuffer() {
    std::wstring buffer(kBlanks, L' ');
    buffer.resize(kBufferSize - 1, L'\0');  // the terminator comes with the string
    return buffer;
}

std::wstring trimmedBlanks(std::wstring_view text) {
    const std::size_t first = text.find_first_not_of(L' ');
    // A text of blanks alone is no name; going on would pass npos to substr, which throws.
    if (first == std::wstring_view::npos) return {};
    return std::wstring(text.substr(first, text.find_last_not_of(L' ') - first + 1));
}

// The extension each filter pair's pattern names (".png" of "*.png"), empty for a pattern of
// several or of any extension.
std::vector<std::wstring> extensionsOf(std::wstring_view filter) {
    std::vector<std::wstring> extensions;
    // Each round takes one description and one pattern. For "html file", NUL, "*.html", NUL, the
    // description ends at 9 and the pattern at 16, which gives 6 characters, and the next pair
    // starts at 17. A last pattern without its NUL ends with the filter.
    for (std::size_t at = 0; at < filter.size();) {
        const std::size_t description = filter.find(L'\0', at);
        if (description == std::wstring_view::npos) break;
        const std::size_t end = std::min(filter.find(L'\0', description + 1), filter.size());
        const std::wstring_view pattern = filter.substr(description + 1, end - description - 1);
        const bool single = pattern.starts_with(L"*.") &&
                            pattern.find_first_of(L";*?", 2) == std::wstring_view::npos;
        // A pattern without a single extension still gets an entry, so that entry n - 1 belongs to
        // filter index n.
        extensions.push_back(single ? std::wstring(pattern.substr(1)) : std::wstring());
        at = end + 1;
    }
    return extensions;
}

// What the save dialog is told beside its record.
struct SaveDialog {
    std::wstring_view filter;
    // Both members refer to the caller's objects, which must outlive the dialog.
    const PathRefusal& refusal;
};

// The save dialog's hook: a new type gives the name in the box its extension, where the name ends
// in the extension of one of the types; a path refused keeps the dialog open, and says why.
UINT_PTR CALLBACK saveDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) noexcept {
    if (message == WM_INITDIALOG) {
        // Until this is stored the pointer reads as null, and the test below lets such messages
        // pass.
        SetWindowLongPtrW(child, GWLP_USERDATA,
                          reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
        return 0;
    }
    const auto* dialog =
        reinterpret_cast<const SaveDialog*>(GetWindowLongPtrW(child, GWLP_USERDATA));
    if (message != WM_NOTIFY || !dialog) return 0;
    try {
        const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
        // An Explorer-style hook receives a child of the dialog; the name box and the CDM_
        // messages belong to the parent.
        const HWND box = GetParent(child);
        if (notice->hdr.code == CDN_TYPECHANGE) {
            const std::vector<std::wstring> extensions = extensionsOf(dialog->filter);
            const DWORD type = notice->lpOFN->nFilterIndex;
            wchar_t name[kBufferSize]{};
            // The type counts from 1. A type without one extension, or a name that cannot be read,
            // leaves the box as it is.
            if (type == 0 || type > extensions.size() || extensions[type - 1].empty() ||
                SendMessageW(box, CDM_GETSPEC, kBufferSize, reinterpret_cast<LPARAM>(name)) <= 0)
                return 0;
            const std::wstring typed(name);
            const std::size_t dot = typed.find_last_of(L'.');
            // With the PNG type picked, "page.html" becomes "page.png", while "notes.v2" stays,
            // since ".v2" belongs to no type. Case does not matter.
            const bool ofAType =
                dot != std::wstring::npos &&
                std::any_of(extensions.begin(), extensions.end(), [&](const std::wstring& known) {
                    return !known.empty() && _wcsicmp(typed.c_str() + dot, known.c_str()) == 0;
                });
            if (!ofAType) return 0;
            const std::wstring renamed = typed.substr(0, dot) + extensions[type - 1];
            // The name box is a combo box in some dialog layouts and a plain edit box in others.
            const int nameBox = GetDlgItem(box, cmb13) ? cmb13 : edt1;
            SendMessageW(box, CDM_SETCONTROLTEXT, nameBox,
                         reinterpret_cast<LPARAM>(renamed.c_str()));
        }
        if (notice->hdr.code == CDN_FILEOK && dialog->refusal) {
            const std::wstring why = dialog->refusal(notice->lpOFN->lpstrFile);
            if (why.empty()) return 0;
            wchar_t title[128]{};
            GetWindowTextW(box, title, 128);
            MessageBoxW(box, why.c_str(), title, MB_OK | MB_ICONWARNING);
            // Both are needed to keep the dialog open: the nonzero message result and the nonzero
            // return.
            SetWindowLongPtrW(child, DWLP_MSGRESULT, 1);
            return 1;
        }
    } catch (...) {  // nothing crosses into the system
    }
    return 0;
}

}  // namespace

std::wstring showFileDialog(HWND owner, short kind, std::wstring_view title,
                            std::wstring_view filter, std::wstring_view initialDir, double flags,
                            std::wstring defaultExt, std::wstring_view fileName, DWORD filterIndex,
                            const PathRefusal& refusal) {
    std::wstring file = blankBuffer(), fileTitle = blankBuffer();
    // A suggested name too long for the buffer is dropped, and the blanks stay.
    if (!fileName.empty() && fileName.size() < kBufferSize) {
        file.assign(fileName);
        file.resize(kBufferSize - 1, L'\0');
    }
    // A view need not end in a NUL, but the record's strings must. For the filter, the copy's
    // terminator after the last pattern's NUL makes the double NUL that ends the list.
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
    // Going through a signed integer keeps the bits of a negative value: -1 becomes 0xFFFFFFFF.
    record.Flags = static_cast<DWORD>(static_cast<std::int32_t>(std::nearbyint(flags)));
    record.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    const SaveDialog saving{filter, refusal};
    if (kind != 1) {
        // Without OFN_EXPLORER a hooked dialog takes the old style, which sends no CDN_ notices.
        record.Flags |= OFN_ENABLEHOOK | OFN_EXPLORER;
        record.lpfnHook = saveDialogHook;
        record.lCustData = reinterpret_cast<LPARAM>(&saving);
    }
    const BOOL chosen = kind == 1 ? GetOpenFileNameW(&record) : GetSaveFileNameW(&record);
    if (!chosen) return {};
    // The buffer keeps its full length, so the path is read only up to its first NUL.
    return trimmedBlanks(std::wstring_view(file.c_str()));
}

std::wstring browseForPicture(HWND owner, const std::wstring& folder) {
    return showFileDialog(owner, 1, L"browse for img..", kPictureFilter, folder, 0x00081804, L"",
                          {}, kEveryPictureFilter);
}

std::wstring askForPagePath(HWND owner, const std::wstring& folder, const std::wstring& fileName,
                            const PathRefusal& refusal) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the NULs inside the literal; converted from a plain pointer, the filter
    // would stop after "html file".
    return showFileDialog(owner, 0, L"make html",
                          L"html file\0*.html\0PNG picture\0*.png\0WebP picture\0*.webp\0"sv,
                          folder, 0x00081806, L"html", fileName, 1, refusal);
}

}  // namespace kromatex::ui::mdlCommDlgs
