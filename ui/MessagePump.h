#pragma once

#include <windows.h>

#include <functional>

namespace kromatex::ui {

// Sent to a window of the program with the control that has the focus (wParam) when Ctrl+V is
// pressed in it: answered TRUE where the window took the paste, FALSE where the control's own
// paste is meant.
constexpr UINT kPasteKey = WM_APP + 0x40;
// The same for Ctrl+Shift+C, the key of "Copy page": TRUE where the window took it.
constexpr UINT kCopyPageKey = WM_APP + 0x41;

// Dispatches one message, letting the window that holds the focus see Ctrl+V and Ctrl+Shift+C
// first (kPasteKey, kCopyPageKey) and the active window's keyboard interface (Tab, Enter, Esc)
// see it then.
void dispatchMessage(MSG& message);

// Dispatches the messages waiting now; false once the program is to end (the quit message is
// put back for the outermost loop).
bool pumpPendingMessages();

// Dispatches messages until `done` answers true (true) or the program is to end (false).
bool runMessagesUntil(const std::function<bool()>& done);

// The program's main loop; returns the exit code.
int runMessageLoop();

}  // namespace kromatex::ui
