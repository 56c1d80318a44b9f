#pragma once

#include <windows.h>

#include <functional>

namespace kromatex::cli {

// What Ctrl+C, Ctrl+Break and closing the console do: while the picture loads, the program ends
// at once with 1 (no page is open yet, and the decoder process goes with the program); while the
// page is written, the run stops, its temporary file is removed, and the program ends with 1.
// The system's handler takes no context, so one instance serves the process.
class ConsoleStop {
  public:
    // Installs the handler; `say` tells the user that the program stopped.
    explicit ConsoleStop(std::function<void()> say);
    // What to say instead, from here on.
    void whenStopped(std::function<void()> say);
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    // From here on a stop ends the run rather than the program; false when one came already.
    bool beginWriting();
    bool requested() const;
    // The run is over and what it leaves is cleaned up: a waiting handler may let the program end.
    void finished();

  private:
    static BOOL WINAPI onEvent(DWORD event) noexcept;
};

}  // namespace kromatex::cli
