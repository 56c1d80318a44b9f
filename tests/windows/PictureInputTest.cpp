// Pictures come the ways Windows hands them over: named on the command line, pasted from the
// clipboard (the real one), or as a path in the quotes of "Copy as path".
#include "CliRunner.h"
#include "Driving.h"
#include "Fixtures.h"
#include "MainWindow.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace kromatex::testing {
namespace {

using ui::MainWindow;

// Puts each format's memory on the clipboard in place of what was there.
void putOnClipboard(const std::vector<std::pair<UINT, std::vector<std::uint8_t>>>& formats) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    for (const auto& [format, bytes] : formats) {
        const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, std::max<std::size_t>(bytes.size(), 1));
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
        if (!SetClipboardData(format, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

std::vector<std::uint8_t> textBytes(const std::wstring& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
    return {bytes, bytes + (text.size() + 1) * sizeof(wchar_t)};
}

// Ctrl+V as the keyboard gives it to the control that has the focus.
void pressCtrlV(HWND focus) {
    SetFocus(focus);
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    PostMessageW(focus, WM_KEYDOWN, 'V', 1);
    PostMessageW(focus, WM_KEYUP, 'V', 0xC0000001);
    pump();
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

class PictureInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(window.create());
        ShowWindow(window.hwnd(), SW_SHOW);
        pump();
    }
    HWND control(int id) const { return window.control(id); }
    std::wstring pathBox() const { return ui::windowText(control(MainWindow::txtPathBmp)); }

    ScratchFolder folder;
    MainWindow window;
};

// Ctrl+V anywhere but in the message box takes, in this order, a file copied in Explorer, a
// picture's data ("PNG", then a DIB), or text that names a file; picture data is decoded as any
// file is, and the path box says what is shown.
TEST_F(PictureInputTest, PastingTakesACopiedFilePictureDataOrAPath) {
    const std::wstring copied = folder.write(L"copied.bmp", bitmapFile(quarters(6, 4))).wstring();
    const std::vector<std::uint8_t> bitmap = bitmapFile(quarters(5, 3));
    const std::vector<std::uint8_t> dib(bitmap.begin() + 14, bitmap.end());
    const HWND button = control(MainWindow::cmdPreview);
    const UINT png = RegisterClipboardFormatW(L"PNG");
    const auto files = [&](const std::vector<std::wstring>& names) {
        const HDROP drop = dropOf(names);
        const std::vector<std::uint8_t> bytes(
            static_cast<std::uint8_t*>(GlobalLock(drop)),
            static_cast<std::uint8_t*>(GlobalLock(drop)) + GlobalSize(drop));
        GlobalUnlock(drop);
        GlobalUnlock(drop);
        GlobalFree(drop);
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<std::pair<UINT, std::vector<std::uint8_t>>> clipboard;
        int width;
        std::wstring shown;
    } cases[] = {
        {"a file copied in Explorer (a folder first)",
         {{CF_HDROP, files({folder.path().wstring(), copied})}, {png, pngFile(quarters(7, 2))}},
         6,
         copied},
        {"PNG data", {{png, pngFile(quarters(7, 2))}, {CF_DIB, dib}}, 7, L"(pasted picture 7 x 2)"},
        {"a DIB", {{CF_DIB, dib}}, 5, L"(pasted picture 5 x 3)"},
        {"a path in quotes", {{CF_UNICODETEXT, textBytes(L"\"" + copied + L"\"\r\n")}}, 6, copied},
    };
    for (const auto& c : cases) {
        setText(control(MainWindow::txtPathBmp), L"");
        putOnClipboard(c.clipboard);
        pressCtrlV(button);
        EXPECT_EQ(window.picTable().width(), c.width) << c.what;
        EXPECT_EQ(pathBox(), c.shown) << c.what;
        EXPECT_EQ(window.pictureWasPasted(), c.shown.starts_with(L"(pasted")) << c.what;
        EXPECT_TRUE(IsWindowEnabled(button)) << c.what << ": the enabling rule applies";
        EXPECT_TRUE(window.loadProblem().empty()) << c.what;
    }
    EXPECT_EQ(window.picTable().point(0, 0), 0x0000FF) << "the pasted bitmap's colours";

    // In the message box, Ctrl+V is the box's own; with nothing to paste, a balloon says so.
    putOnClipboard({{CF_UNICODETEXT, textBytes(L"hello")}});
    setText(control(MainWindow::txtPathBmp), copied);
    pressCtrlV(control(MainWindow::txtMsg));
    EXPECT_EQ(pathBox(), copied) << "the message box pastes for itself";
    putOnClipboard({});
    pressCtrlV(button);
    ASSERT_TRUE(window.balloon().isShown());
    EXPECT_NE(window.balloon().text().find(L"no picture"), std::wstring::npos)
        << ui::windowText(control(MainWindow::txtPathBmp));
    EXPECT_EQ(window.picTable().width(), 6) << "nothing changes";
}

// A path in the quotes of "Copy as path", typed or pasted into the path box, names the file
// inside them: the picture loads, and the page is of it.
TEST_F(PictureInputTest, AQuotedPathNamesTheFileInside) {
    const std::wstring picture =
        folder.write(L"with space.bmp", bitmapFile(quarters(6, 4))).wstring();
    setText(control(MainWindow::txtPathBmp), L"\"" + picture + L"\"");
    EXPECT_EQ(window.picTable().width(), 6);
    EXPECT_EQ(window.pathNamed(), picture);
    window.tellWhichPicture();
    EXPECT_FALSE(window.balloon().isShown()) << "the path box names the picture shown";
}

// The pictures a program is started with: the first is loaded as if typed, and of more a balloon
// says that one picture at a time is taken; the real program with its command line, plain and
// quoted.
TEST_F(PictureInputTest, PicturesOnTheCommandLineAreLoadedAtStart) {
    const std::wstring first = folder.write(L"first one.bmp", bitmapFile(quarters(6, 4))).wstring();
    const std::wstring second = folder.write(L"second.bmp", bitmapFile(quarters(9, 3))).wstring();
    window.openPictures({first, second});
    pump();
    EXPECT_EQ(pathBox(), first);
    EXPECT_EQ(window.picTable().width(), 6);
    ASSERT_TRUE(window.balloon().isShown());
    EXPECT_NE(window.balloon().text().find(L"one picture at a time"), std::wstring::npos);

    const std::filesystem::path program = programFile(L"kromatex.exe");
    // Explorer quotes the path of Open with and Send to; one without spaces may come plain.
    const std::pair<std::wstring, std::wstring> starts[] = {{L"\"" + first + L"\"", first},
                                                            {second, second}};
    for (const auto& [argument, expected] : starts) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::wstring commandLine = L"\"" + program.wstring() + L"\" " + argument;
        ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process));
        const win::UniqueHandle processHandle(process.hProcess), thread(process.hThread);
        HWND main = nullptr;
        for (int i = 0; i < 200 && !main; ++i, Sleep(50))
            for (HWND w = FindWindowW(L"frmKROMATEX", nullptr); w;
                 w = FindWindowExW(nullptr, w, L"frmKROMATEX", nullptr)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == process.dwProcessId) main = w;
            }
        ASSERT_TRUE(main) << "the program shows its main window";
        const HWND box = GetDlgItem(main, MainWindow::txtPathBmp);
        std::wstring shown;
        for (int i = 0; i < 200 && shown != expected; ++i, Sleep(50)) {
            wchar_t text[MAX_PATH]{};
            SendMessageW(box, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(text));
            shown = text;
        }
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, MainWindow::cmdPreview)))
            << "the enabling rule applies";
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    }
}

}  // namespace
}  // namespace kromatex::testing
