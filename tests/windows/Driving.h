#pragma once

#include "MainWindow.h"
#include "MessagePump.h"

#include <windows.h>

#include <shlobj.h>

#include <cstring>
#include <vector>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kromatex::testing {

// Whether a window of this thread is loading a picture.
inline bool aPictureLoads() {
    bool loads = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            if (GetPropW(window, ui::kLoadingProperty)) *reinterpret_cast<bool*>(found) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&loads));
    return loads;
}

// Lets the windows handle what is waiting, as the program's own loop would, and waits for the
// pictures being loaded to arrive (20 s at the most: a load that never ends fails the test that
// looks at it).
inline void pump() {
    for (int i = 0; i < 3; ++i) ui::pumpPendingMessages();
    const DWORD deadline = GetTickCount() + 20000;
    while (aPictureLoads() && GetTickCount() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        ui::pumpPendingMessages();
    }
}

// Types text into a control, one character at a time, as the keyboard would.
inline void type(HWND control, std::wstring_view text) {
    for (const wchar_t c : text) {
        PostMessageW(control, WM_CHAR, c, 1);
        pump();
    }
}

// A key press and release to the focused control, through the program's message loop.
inline void press(UINT key) {
    const HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    pump();
}

// Puts text on the clipboard and pastes it into a control, as Ctrl+V does.
inline bool paste(HWND control, const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (!memory) return CloseClipboard(), false;
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!placed) GlobalFree(memory);
    CloseClipboard();
    SendMessageW(control, EM_SETSEL, 0, -1);
    SendMessageW(control, WM_PASTE, 0, 0);
    return placed;
}

// The files as Explorer hands them over, in a drop or on the clipboard (CF_HDROP).
inline HDROP dropOf(const std::vector<std::wstring>& files) {
    std::wstring names;
    for (const std::wstring& file : files) names += file + L'\0';
    names += L'\0';
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

inline void setText(HWND control, const std::wstring& text) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    pump();
}

inline RECT clientRectOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Runs `action` once from a timer, inside whatever message loop runs `delayMs` from now: the way
// a test acts while a modal window or dialog waits for the user.
inline std::map<UINT_PTR, std::function<void()>>& timerActions() {
    static std::map<UINT_PTR, std::function<void()>> actions;
    return actions;
}

inline void after(UINT delayMs, std::function<void()> action) {
    const UINT_PTR id = SetTimer(nullptr, 0, delayMs, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        auto found = timerActions().find(timer);
        if (found == timerActions().end()) return;
        const std::function<void()> run = std::move(found->second);
        timerActions().erase(found);
        run();
    });
    timerActions()[id] = std::move(action);
}

// Runs `action` at the next dispatch of this thread's messages, whoever pumps them: posted now,
// it acts at the first moment the program lets the windows run, whatever the machine's speed.
inline void atNextPump(std::function<void()> action) {
    static std::map<WPARAM, std::function<void()>> actions;
    static WPARAM posted = 0;
    static const HWND receiver = [] {
        WNDCLASSW actionClass{};
        actionClass.lpszClassName = L"kromatex test actions";
        actionClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) -> LRESULT {
            if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
            auto found = actions.find(wParam);
            if (found == actions.end()) return 0;
            const std::function<void()> run = std::move(found->second);
            actions.erase(found);
            run();
            return 0;
        };
        RegisterClassW(&actionClass);
        return CreateWindowExW(0, actionClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, nullptr, nullptr);
    }();
    actions[++posted] = std::move(action);
    PostMessageW(receiver, WM_APP, posted, 0);
}

// Drops the actions still waiting, so that none acts in a later test.
inline void dropTimerActions() {
    for (const auto& [id, action] : timerActions()) KillTimer(nullptr, id);
    timerActions().clear();
}

}  // namespace kromatex::testing
