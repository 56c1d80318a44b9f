/*
 * Asks Windows for the running program's full path, doubling the buffer until the path fits, and
 * drops the file name.
 */
#include "ProgramFolder.h"

#include <windows.h>

namespace kromatex::ui {

std::wstring programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L".";
        // A path cut short reports the whole buffer size as its length.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/"));
}

}  // namespace kromatex::ui
