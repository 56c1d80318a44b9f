/*
 * Drives a real settings window with messages and key presses and checks its layout, focus, edited
 * values and ways of closing. The fixture creates the window against a second top-level window;
 * tests then either read its controls while it is hidden or queue steps that run inside its modal
 * loop. Closing only hides the window, so text and check boxes carry over from one showing to the
 * next within a test, and the later steps of the longer tests rely on the state the earlier ones
 * left.
 */
#include "SettingsWindow.h"

#include "Driving.h"
#include "SystemText.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace kromatex::testing {
namespace {

using ui::SettingsWindow;

class SettingsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Passed to create() as the window that modality acts on: a test expects it disabled
        // during showModal() and enabled again afterwards.
        blocked = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                  nullptr, nullptr, nullptr);
        // A fatal failure here keeps the test body from running against a window that was never
        // created.
        ASSERT_TRUE(window.create(blocked));
    }
    // Runs before the fixture's members are destroyed, so `window` still exists when this handle
    // goes.
    void TearDown() override { DestroyWindow(blocked); }
    HWND control(int id) const { return window.control(id); }
    // Shows the window modally and runs `whileShown` inside its loop, then presses "Ok".
    void showAnd(const std::function<void()>& whileShown) {
        bool ran = false;
        // Queued before showModal(), which does not return until the window is closed. Capturing
        // by reference is sound because this frame waits in showModal() meanwhile.
        after(30, [&] {
            whileShown();
            // Sent even when a fatal assertion fails in `whileShown`, since that returns from the
            // inner function only; without the click the modal loop would go on.
            SendMessageW(control(SettingsWindow::cmdOk), BM_CLICK, 0, 0);
            ran = true;
        });
        EXPECT_TRUE(window.showModal());
        // Catches a showModal() that returned without the queued checks having run.
        EXPECT_TRUE(ran);
    }

    SettingsWindow window;
    HWND blocked = nullptr;
};

TEST_F(SettingsWindowTest, StartsWithTheDefaultsAndItsLayout) {
    const ConversionSettings defaults = ConversionSettings::defaults();
    const ConversionSettings settings = window.settings();
    EXPECT_EQ(settings.header, defaults.header);
    EXPECT_EQ(settings.footer, defaults.footer);
    EXPECT_EQ(settings.bgcolor, "#000000");
    EXPECT_FALSE(window.isVisible());
    RECT client{};
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    GetClientRect(window.hwnd(), &client);
    EXPECT_EQ(client.right, 465);
    EXPECT_EQ(client.bottom, 275) << "the designed 262, and a row for \"compact\"";
    EXPECT_EQ(ui::windowText(window.hwnd()), L"advanced");
    EXPECT_FALSE(GetWindowLongPtrW(window.hwnd(), GWL_STYLE) & WS_SYSMENU) << "no close box";
    const RECT ok = clientRectOf(control(SettingsWindow::cmdOk));
    EXPECT_EQ(ok.left, 374);
    EXPECT_EQ(ok.top, 226);
    LOGFONTW font{};
    GetObjectW(
        reinterpret_cast<HFONT>(SendMessageW(control(SettingsWindow::txtHeader), WM_GETFONT, 0, 0)),
        sizeof font, &font);
    // The face name is the one the font was requested with, so the comparison does not depend on
    // which font the system substitutes.
    EXPECT_STREQ(font.lfFaceName, L"Courier New");
    for (const int label :
         {SettingsWindow::Label1, SettingsWindow::Label2, SettingsWindow::Label3}) {
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control(label), WM_GETFONT, 0, 0)),
                   sizeof font, &font);
        EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    }
}

TEST_F(SettingsWindowTest, ShownModallyWithFocusInTheHeaderAndTabOrder) {
    showAnd([&] {
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(IsWindowEnabled(blocked));
        // GetFocus() sees only the calling thread's focus, so this has to run on the window's own
        // thread, as the queued callback does.
        EXPECT_EQ(GetFocus(), control(SettingsWindow::txtHeader));
        // Focus starts in the header, so the list begins with the stop after it; the last entry is
        // the header again, which shows that Tab wraps round.
        const int order[] = {
            SettingsWindow::txtFooter, SettingsWindow::cmdOk,      SettingsWindow::txtBgcolor,
            SettingsWindow::txtWidth,  SettingsWindow::txtHeight,  SettingsWindow::chkFill,
            SettingsWindow::chkBold,   SettingsWindow::chkAnimate, SettingsWindow::chkCompact,
            SettingsWindow::chkMail,   SettingsWindow::txtHeader};
        for (const int id : order) {
            press(VK_TAB);
            EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
        }
    });
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(IsWindowEnabled(blocked));
}

TEST_F(SettingsWindowTest, EditsStayAndKeysDoNotCloseTheWindow) {
    showAnd([&] {
        const HWND footer = control(SettingsWindow::txtFooter);
        SetFocus(footer);
        // Selects the whole text, so the first typed character replaces the default footer.
        SendMessageW(footer, EM_SETSEL, 0, -1);
        type(footer, L"x");
        // In the footer Enter is text: "x", Enter, "y" is read back as "x\r\ny". In the bgcolor
        // box below it leaves "red" unchanged.
        press(VK_RETURN);
        type(footer, L"y");
        SetFocus(control(SettingsWindow::txtBgcolor));
        SendMessageW(control(SettingsWindow::txtBgcolor), EM_SETSEL, 0, -1);
        type(control(SettingsWindow::txtBgcolor), L"red");
        press(VK_RETURN);
        press(VK_ESCAPE);
        EXPECT_TRUE(window.isVisible()) << "neither Enter nor Esc closes it";
    });
    EXPECT_EQ(window.settings().footer, "x\r\ny");
    EXPECT_EQ(window.settings().bgcolor, "red");
    showAnd([&] {
        EXPECT_EQ(ui::windowText(control(SettingsWindow::txtBgcolor)), L"red")
            << "shown again as edited";
    });
}

TEST_F(SettingsWindowTest, TheWidthBoxTakesDigitsAndStartsEmpty) {
    const HWND width = control(SettingsWindow::txtWidth);
    EXPECT_EQ(ui::windowText(width), L"");
    EXPECT_EQ(window.pageWidth(), 0) << "empty: one character a pixel";
    EXPECT_EQ(ui::windowText(control(SettingsWindow::Label4)), L"width:");
    const RECT place = clientRectOf(width);
    EXPECT_EQ(place.left, 184);
    EXPECT_EQ(place.top, 226);
    EXPECT_GT(place.left, clientRectOf(control(SettingsWindow::txtBgcolor)).right);
    EXPECT_LT(place.right, clientRectOf(control(SettingsWindow::cmdOk)).left);
    showAnd([&] {
        SetFocus(width);
        // The "x" is dropped and the digits around it are kept, giving "16" and a page width of
        // 16.
        type(width, L"1x6");
        EXPECT_EQ(ui::windowText(width), L"16") << "digits only";
    });
    EXPECT_EQ(window.pageWidth(), 16);
    // Set directly, not typed; a width of 0 reads the same as an empty box.
    SetWindowTextW(width, L"0");
    EXPECT_EQ(window.pageWidth(), 0);
}

// The looks are off at first; the space bar on a check box turns its look on, as a click does.
TEST_F(SettingsWindowTest, TheLookBoxesStandBesideTheWidthAndTurnTheLooksOn) {
    EXPECT_FALSE(window.settings().fill);
    EXPECT_FALSE(window.settings().bold);
    EXPECT_FALSE(window.settings().animate);
    // Moves along with the loop: "fill" is compared with the width box, "bold" with "fill",
    // "animate" with "bold".
    RECT previous = clientRectOf(control(SettingsWindow::txtWidth));
    for (const auto& [id, caption] : {std::pair{SettingsWindow::chkFill, L"fill"},
                                      {SettingsWindow::chkBold, L"bold"},
                                      {SettingsWindow::chkAnimate, L"animate"}}) {
        EXPECT_EQ(ui::windowText(control(id)), caption);
        const RECT place = clientRectOf(control(id));
        EXPECT_GT(place.left, previous.right) << "right of what stands before it";
        // Together with the next check this asks only that the vertical ranges overlap, so
        // controls of different heights still count as one row.
        EXPECT_LT(place.top, previous.bottom);
        EXPECT_GT(place.bottom, previous.top) << "on the same row";
        previous = place;
    }
    EXPECT_LT(previous.right, clientRectOf(control(SettingsWindow::cmdOk)).left);
    // "compact" under "fill", on a row of its own within the window.
    const RECT compact = clientRectOf(control(SettingsWindow::chkCompact));
    EXPECT_EQ(ui::windowText(control(SettingsWindow::chkCompact)), L"compact");
    EXPECT_EQ(compact.left, clientRectOf(control(SettingsWindow::chkFill)).left);
    // A rectangle's bottom lies just past its last row, so equal values mean touching without
    // overlap.
    EXPECT_GE(compact.top, clientRectOf(control(SettingsWindow::cmdOk)).bottom);
    RECT client{};
    GetClientRect(window.hwnd(), &client);
    EXPECT_LE(compact.bottom, client.bottom);
    showAnd([&] {
        SetFocus(control(SettingsWindow::chkFill));
        press(VK_SPACE);
    });
    EXPECT_TRUE(window.settings().fill);
    EXPECT_FALSE(window.settings().bold);
    // "fill" is still checked from the previous showing, so this press clears it while "bold" goes
    // on.
    showAnd([&] {
        SetFocus(control(SettingsWindow::chkBold));
        press(VK_SPACE);
        SetFocus(control(SettingsWindow::chkFill));
        press(VK_SPACE);
    });
    EXPECT_FALSE(window.settings().fill);
    EXPECT_TRUE(window.settings().bold);
    showAnd([&] {
        SetFocus(control(SettingsWindow::chkAnimate));
        press(VK_SPACE);
    });
    EXPECT_TRUE(window.settings().animate);
    // Reads the box itself, because settings().compact stays false while the check comes from
    // "animate" alone.
    const auto compactChecked = [&] {
        return IsDlgButtonChecked(window.hwnd(), SettingsWindow::chkCompact) == BST_CHECKED;
    };
    // "animate" checks "compact": an animation's page is compact, a still picture's as it was.
    EXPECT_TRUE(compactChecked());
    EXPECT_FALSE(window.settings().compact);
    EXPECT_FALSE(window.settings().elements);
    // With "animate" on, clearing the box sets `elements`; checking it again by hand sets
    // `compact` instead and drops `elements`.
    showAnd([&] {
        SetFocus(control(SettingsWindow::chkCompact));
        press(VK_SPACE);
    });
    EXPECT_FALSE(window.settings().compact);
    EXPECT_TRUE(window.settings().elements) << "cleared: an animation's page of elements";
    showAnd([&] {
        SetFocus(control(SettingsWindow::chkCompact));
        press(VK_SPACE);
    });
    EXPECT_TRUE(window.settings().compact) << "checked by the user: every page compact";
    EXPECT_FALSE(window.settings().elements);
    // Clearing "animate" takes back only the "compact" it checked itself.
    showAnd([&] {
        SetFocus(control(SettingsWindow::chkAnimate));
        press(VK_SPACE);
    });
    EXPECT_TRUE(window.settings().compact);
    showAnd([&] {
        SetFocus(control(SettingsWindow::chkCompact));
        // Clears the user's own check first, with "animate" off. The next two presses turn
        // "animate" on, which checks "compact", and off again, which must clear it.
        press(VK_SPACE);
        SetFocus(control(SettingsWindow::chkAnimate));
        press(VK_SPACE);
        press(VK_SPACE);
    });
    EXPECT_FALSE(compactChecked()) << "checked by \"animate\" and taken back with it";
    EXPECT_FALSE(window.settings().animate);
}

// The bgcolor box's tip says what it colours and where the page's own background is set.
TEST_F(SettingsWindowTest, TheBgcolorBoxSaysWhatItColours) {
    ASSERT_TRUE(window.bgcolorTip());
    wchar_t text[512]{};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window.hwnd();
    // The tip's text is looked up by window and id together, the id here being the bgcolor box's
    // handle.
    tool.uId = reinterpret_cast<UINT_PTR>(control(SettingsWindow::txtBgcolor));
    tool.lpszText = text;
    // The 512 is the buffer's size in characters. If no text comes back, the zeroed buffer reads
    // as an empty string and the searches below fail.
    SendMessageW(window.bgcolorTip(), TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
    const std::wstring said = text;
    EXPECT_NE(said.find(L"where the picture is transparent"), std::wstring::npos)
        << ::testing::PrintToString(said);
    EXPECT_NE(said.find(L"body"), std::wstring::npos);
}

TEST_F(SettingsWindowTest, AltF4HidesItLikeOk) {
    // Sends the command Alt+F4 produces. showAnd() would not do here, as it presses "Ok" itself;
    // showModal() has to return true from this command alone.
    after(30, [&] { SendMessageW(window.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); });
    EXPECT_TRUE(window.showModal());
    EXPECT_TRUE(window.hwnd()) << "hidden, not destroyed";
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace kromatex::testing
