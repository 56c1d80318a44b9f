#include "ConsoleStop.h"

#include "Handles.h"

#include <atomic>

namespace kromatex::cli {

namespace {

struct StopState {
    std::atomic<bool> requested = false;
    win::UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    win::UniqueHandle finished{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

StopState& state() {
    static StopState instance;
    return instance;
}

}  // namespace

ConsoleStop::ConsoleStop() {
    state();  // made before a stop can come
    SetConsoleCtrlHandler(onEvent, TRUE);
}

ConsoleStop::~ConsoleStop() {
    SetEvent(state().finished.get());
    SetConsoleCtrlHandler(onEvent, FALSE);
}

bool ConsoleStop::requested() const {
    return state().requested;
}

HANDLE ConsoleStop::event() const {
    return state().stop.get();
}

BOOL WINAPI ConsoleStop::onEvent(DWORD event) noexcept {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    state().requested = true;
    SetEvent(state().stop.get());
    // A closing console ends the process once its handler returns (it gives one about five
    // seconds): the run is given the time to drop what it leaves.
    if (event == CTRL_CLOSE_EVENT) WaitForSingleObject(state().finished.get(), 4000);
    return TRUE;
}

}  // namespace kromatex::cli
