/*
 * Fetches and dispatches the thread's messages for the main loop and for the nested loops that
 * wait or catch up during work. All three loops go through dispatchMessage, so shortcuts and
 * dialog keys work the same in each. A nested loop that meets the quit message posts it again, so
 * the loops around it end too.
 */
#include "MessagePump.h"

namespace kromatex::ui {

void dispatchMessage(MSG& message) {
    // Alt is ruled out because AltGr reports as Ctrl+Alt and types characters on many keyboards.
    const bool control = message.message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) &&
                         !(GetKeyState(VK_MENU) & 0x8000);
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const UINT key = !control                         ? 0
                     : message.wParam == 'V'          ? kPasteKey
                     : message.wParam == 'C' && shift ? kCopyPageKey
                                                      : 0;
    // Sent, not posted, because the answer decides whether the key goes any further.
    if (key && message.hwnd &&
        SendMessageW(GetAncestor(message.hwnd, GA_ROOT), key,
                     reinterpret_cast<WPARAM>(message.hwnd), 0))
        return;
    const HWND active = GetActiveWindow();
    if (active && IsDialogMessageW(active, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool pumpPendingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        dispatchMessage(message);
    }
    return true;
}

bool runMessagesUntil(const std::function<bool()>& done) {
    while (!done()) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // 0 means WM_QUIT, whose exit code is passed on; -1 is a failure and ends the program with
        // code 1.
        if (got == 0 || got == -1) {
            PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 1);
            return false;
        }
        dispatchMessage(message);
    }
    return true;
}

int runMessageLoop() {
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) return 1;
        dispatchMessage(message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace kromatex::ui
