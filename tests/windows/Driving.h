#pragma once

#include "MessagePump.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kromatex::testing {

// Lets the windows handle what is waiting, as the program's own loop would.
inline void pump() {
    for (int i = 0; i < 3; ++i) ui::pumpPendingMessages();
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

// Drops the actions still waiting, so that none acts in a later test.
inline void dropTimerActions() {
    for (const auto& [id, action] : timerActions()) KillTimer(nullptr, id);
    timerActions().clear();
}

}  // namespace kromatex::testing
