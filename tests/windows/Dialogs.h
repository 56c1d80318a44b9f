#pragma once

#include "Driving.h"

#include <windows.h>

#include <dlgs.h>

#include <string>

namespace kromatex::testing {

// The dialog box of this process with the given caption, if one is shown.
inline HWND findDialog(const wchar_t* caption) {
    for (HWND w = FindWindowW(L"#32770", caption); w;
         w = FindWindowExW(nullptr, w, L"#32770", caption)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// Answers the dialog with `caption` once it shows: `answer` gets its window; retried until then.
inline void whenDialogShows(const wchar_t* caption, std::function<void(HWND)> answer,
                            int triesLeft = 100) {
    after(50, [caption, answer = std::move(answer), triesLeft]() mutable {
        if (const HWND dialog = findDialog(caption))
            answer(dialog);
        else if (triesLeft > 0)
            whenDialogShows(caption, std::move(answer), triesLeft - 1);
    });
}

// Types a name into a file dialog and presses its OK button, as the user would.
inline void chooseFile(HWND dialog, const std::wstring& name) {
    HWND nameBox = GetDlgItem(dialog, cmb13);
    if (!nameBox) nameBox = GetDlgItem(dialog, edt1);
    SetWindowTextW(nameBox, name.c_str());
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

inline void cancel(HWND dialog) {
    SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
}

// The text of a message box, read before pressing its OK button.
inline std::wstring readAndClose(HWND box) {
    wchar_t text[2048]{};
    GetDlgItemTextW(box, 0xFFFF, text, 2048);
    SendMessageW(box, WM_COMMAND, IDOK, 0);
    return text;
}

}  // namespace kromatex::testing
