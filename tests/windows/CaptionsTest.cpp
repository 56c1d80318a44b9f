// Every label, button and check box shows its whole caption in its own font, at whatever dpi the
// system runs the program (the Windows tests run once at 96 and once at 144 dpi).
#include "Layout.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "SettingsWindow.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kromatex::testing {
namespace {

struct Measured {
    std::wstring caption;
    std::wstring face;  // the font the system chose for the control's font
    int textWidth;
    int clientWidth;
};

std::vector<Measured> captionsOf(HWND window) {
    std::vector<Measured> measured;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t kind[32]{};
        GetClassNameW(child, kind, 32);
        const std::wstring caption = ui::windowText(child);
        if (caption.empty() || (_wcsicmp(kind, L"Static") != 0 && _wcsicmp(kind, L"Button") != 0))
            continue;
        const HDC dc = GetDC(child);
        const HGDIOBJ previous =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(child, WM_GETFONT, 0, 0)));
        SIZE extent{};
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
        wchar_t face[LF_FACESIZE]{};
        GetTextFaceW(dc, LF_FACESIZE, face);
        SelectObject(dc, previous);
        ReleaseDC(child, dc);
        RECT client{};
        GetClientRect(child, &client);
        // A check box's caption stands right of its box, a gap of about a quarter of the box.
        const bool checkBox = (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
        const int box = checkBox ? GetSystemMetricsForDpi(SM_CXMENUCHECK, ui::dpiOf(child)) : 0;
        measured.push_back({caption, face, extent.cx + box + box / 4, client.right});
    }
    return measured;
}

TEST(Captions, EveryLabelAndButtonShowsItsWholeCaption) {
    ui::MainWindow main;
    ASSERT_TRUE(main.create());
    const HWND windows[] = {main.hwnd(), main.frmAdvanced().hwnd(), main.frmProgress().hwnd()};
    std::size_t count = 0;
    for (const HWND window : windows)
        for (const Measured& m : captionsOf(window)) {
            ++count;
            EXPECT_LE(m.textWidth, m.clientWidth)
                << ::testing::PrintToString(m.caption) << " in " << ::testing::PrintToString(m.face)
                << " at " << ui::dpiOf(window) << " dpi";
            std::printf("%3u dpi  %-10ls %-16ls %3d of %3d pixels\n", ui::dpiOf(window),
                        m.caption.c_str(), m.face.c_str(), m.textWidth, m.clientWidth);
        }
    EXPECT_EQ(count, 19u) << "the main window's 6, the settings window's 12 and \"halt\"";
}

}  // namespace
}  // namespace kromatex::testing
