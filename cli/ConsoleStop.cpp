#include "ConsoleStop.h"

#include "Handles.h"

#include <atomic>
#include <mutex>

namespace kromatex::cli {

namespace {

struct StopState {
    std::mutex stage;  // held while the program moves from loading to writing
    bool writing = false;
    std::atomic<bool> requested = false;
    std::function<void()> say;
    win::UniqueHandle finished{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

StopState& state() {
    static StopState instance;
    return instance;
}

}  // namespace

ConsoleStop::ConsoleStop(std::function<void()> say) {
    state().say = std::move(say);
    SetConsoleCtrlHandler(onEvent, TRUE);
}

ConsoleStop::~ConsoleStop() {
    finished();
    SetConsoleCtrlHandler(onEvent, FALSE);
}

void ConsoleStop::whenStopped(std::function<void()> say) {
    const std::lock_guard lock(state().stage);
    state().say = std::move(say);
}

bool ConsoleStop::beginWriting() {
    const std::lock_guard lock(state().stage);
    state().writing = true;
    return !state().requested;
}

bool ConsoleStop::requested() const {
    return state().requested;
}

void ConsoleStop::finished() {
    SetEvent(state().finished.get());
}

BOOL WINAPI ConsoleStop::onEvent(DWORD event) noexcept {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    {
        const std::lock_guard lock(state().stage);
        const bool first = !state().requested.exchange(true);
        if (!state().writing) {
            if (first && state().say) state().say();
            ExitProcess(1);
        }
    }
    // The run sees the request at its next check; the program may end once it has cleaned up
    // (a closing console gives a handler about five seconds).
    WaitForSingleObject(state().finished.get(), 4000);
    return TRUE;
}

}  // namespace kromatex::cli
