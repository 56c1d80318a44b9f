/*
 * Finds the program's own file and folder and the user's known folders. Failure is told by an
 * empty string, except that programFolder falls back to the current folder.
 */
#include "Folders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

namespace kromatex::win {

std::wstring programFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the returned length equals the buffer's size, so
        // only a smaller length is a whole path; otherwise the buffer doubles, 260 to 520 and so
        // on.
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

std::wstring programFolder() {
    const std::wstring path = programFile();
    // An empty path from programFile has no separator either, and so also ends as ".".
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

namespace {

std::wstring knownFolder(REFKNOWNFOLDERID folder) {
    struct TaskMemFree {
        void operator()(wchar_t* memory) const noexcept { CoTaskMemFree(memory); }
    };
    wchar_t* found = nullptr;
    const HRESULT result = SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &found);
    const std::unique_ptr<wchar_t, TaskMemFree> path(found);  // freed whatever the result
    return SUCCEEDED(result) && path ? std::wstring(path.get()) : std::wstring();
}

}  // namespace

std::wstring localAppDataFolder() {
    return knownFolder(FOLDERID_LocalAppData);
}

std::wstring picturesFolder() {
    return knownFolder(FOLDERID_Pictures);
}

}  // namespace kromatex::win
