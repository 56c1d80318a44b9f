/*
 * Checks the progress window's design size, its fill for a given percentage, how it ends and where
 * it appears. The first test only creates the window and drives chgProgress directly. The others
 * call show, which creates and shows it without a prior create, then end it through the button,
 * Esc or unload. Each test builds its own window, so no state passes between them.
 */
#include "ProgressWindow.h"

#include "Driving.h"

#include <gtest/gtest.h>

namespace kromatex::testing {
namespace {

using ui::ProgressWindow;

TEST(ProgressWindow, LayoutAndFillFollowThePercentage) {
    ProgressWindow window;
    ASSERT_TRUE(window.create());
    EXPECT_FALSE(window.isVisible()) << "created hidden";
    RECT client{};
    GetClientRect(window.hwnd(), &client);
    EXPECT_EQ(client.right, 135);
    EXPECT_EQ(client.bottom, 44);
    const LONG_PTR style = GetWindowLongPtrW(window.hwnd(), GWL_STYLE);
    // WS_CAPTION is two bits, one of which is WS_BORDER, so the whole mask is compared: a plain
    // border passes and only both bits together fail.
    EXPECT_NE(style & WS_CAPTION, WS_CAPTION) << "no title bar";
    EXPECT_TRUE(GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW)
        << "no taskbar button";
    EXPECT_EQ(window.fillWidth(), 3.0f) << "the design width until the first report";
    const RECT halt = clientRectOf(window.control(ProgressWindow::frmHalt));
    EXPECT_EQ(halt.left, 44);
    EXPECT_EQ(halt.top, 6);
    EXPECT_EQ(halt.right - halt.left, 57);

    RECT inner{};
    GetClientRect(window.control(ProgressWindow::progressbar), &inner);
    const float width = static_cast<float>(inner.right);
    // With a width of 0 the expected fills would all be 0 and prove nothing.
    ASSERT_GT(width, 0);
    // The fill is width * percent / 100, so a bar 120 wide gives 60 at 50 percent. Negative
    // reports stop at 0, but those above 100 are not capped: 150 gives 180.
    const struct {
        int percent;
        float fill;
    } cases[] = {{0, 0},          {-5, 0}, {50, width / 2}, {100, width}, {150, 1.5f * width},
                 {1, width / 100}};
    for (const auto& c : cases) {
        window.chgProgress(c.percent);
        EXPECT_FLOAT_EQ(window.fillWidth(), c.fill) << c.percent;
    }
}

TEST(ProgressWindow, HaltAndEscUnloadTheWindowForGood) {
    for (const bool byEscape : {false, true}) {
        ProgressWindow window;
        window.show(nullptr, nullptr);
        window.chgProgress(70);
        pump();
        ASSERT_TRUE(window.isVisible());
        if (byEscape) {
            // Esc arrives while the button, a child control, has the focus.
            SetFocus(window.control(ProgressWindow::frmHalt));
            press(VK_ESCAPE);
        } else {
            SendMessageW(window.control(ProgressWindow::frmHalt), BM_CLICK, 0, 0);
        }
        pump();
        EXPECT_FALSE(window.isVisible()) << "unloaded";
        EXPECT_EQ(window.fillWidth(), 3.0f) << "its controls as designed again";
        window.chgProgress(40);
        EXPECT_FALSE(window.isVisible()) << "reports do not bring it back";
    }
}

TEST(ProgressWindow, ShowsCentredOverItsOwner) {
    ProgressWindow window;
    const HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300,
                                       nullptr, nullptr, nullptr, nullptr);
    window.show(owner, owner);
    RECT placed{};
    GetWindowRect(window.hwnd(), &placed);
    // The owner's centre is 100 + 400 / 2 = 300 across and 100 + 300 / 2 = 250 down. The tolerance
    // of 1 covers the half pixel that integer division drops for an odd size.
    EXPECT_NEAR((placed.left + placed.right) / 2, 300, 1);
    EXPECT_NEAR((placed.top + placed.bottom) / 2, 250, 1);
    EXPECT_EQ(GetWindow(window.hwnd(), GW_OWNER), owner);
    // Destroying an owner also destroys the windows it owns, so the progress window is unloaded
    // first.
    window.unload();
    DestroyWindow(owner);
}

}  // namespace
}  // namespace kromatex::testing
