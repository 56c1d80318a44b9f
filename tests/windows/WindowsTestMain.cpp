#include "DecoderService.h"
#include "Decoding.h"
#include "Driving.h"
#include "Handles.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Between tests: no timer action of one test acts in the next, and a test whose window or dialog
// waits for an answer that never comes fails within seconds instead of hanging the run.
class TestLifetimes : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override {
        watchdog_ = SetTimer(nullptr, 0, kWaitMs, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            ADD_FAILURE() << "a window or dialog waited " << kWaitMs / 1000
                          << " s for an answer that never came; it is closed";
            closeWaitingWindows();
        });
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        KillTimer(nullptr, watchdog_);
        kromatex::testing::dropTimerActions();
    }

  private:
    static constexpr UINT kWaitMs = 20000;

    static void closeWaitingWindows() {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM) -> BOOL {
                if (IsWindowVisible(window) && IsWindowEnabled(window))
                    PostMessageW(window, WM_COMMAND, IDCANCEL, 0),
                        PostMessageW(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
    }

    UINT_PTR watchdog_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The tests' decoder processes are this program, started again.
    if (kromatex::win::isDecoderProcess())
        return kromatex::win::serveDecoding(kromatex::testing::injectDecoderFaults);
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest takes the listener and deletes it at the end.
    ::testing::UnitTest::GetInstance()->listeners().Append(
        std::make_unique<TestLifetimes>().release());
    const kromatex::win::ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
}
