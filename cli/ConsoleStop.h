#pragma once

#include <windows.h>

namespace kromatex::cli {

// What Ctrl+C, Ctrl+Break and closing the console do: they set the stop, and nothing else
// happens on the handler's thread. The run looks at the stop: the decode under way ends, a page
// being written is dropped, no further picture starts; the program then says "stopped" and ends
// with 1. The system's handler takes no context, so one instance serves the process.
class ConsoleStop {
  public:
    // Installs the handler: first thing, so that no stop goes unseen.
    ConsoleStop();
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    bool requested() const;
    // Set by a stop (manual reset): for the waits of a decode.
    HANDLE event() const;

  private:
    static BOOL WINAPI onEvent(DWORD event) noexcept;
};

}  // namespace kromatex::cli
