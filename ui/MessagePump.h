#pragma once

#include <windows.h>

#include <functional>

namespace kromatex::ui {

// Dispatches one message, letting the active window's keyboard interface (Tab, Enter, Esc) see
// it first.
void dispatchMessage(MSG& message);

// Dispatches the messages waiting now; false once the program is to end (the quit message is
// put back for the outermost loop).
bool pumpPendingMessages();

// Dispatches messages until `done` answers true (true) or the program is to end (false).
bool runMessagesUntil(const std::function<bool()>& done);

// The program's main loop; returns the exit code.
int runMessageLoop();

}  // namespace kromatex::ui
